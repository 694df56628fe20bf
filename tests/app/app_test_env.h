// A private world for window tests: application folder, home, settings and
// key locations in a temporary folder, no OpenAI key and no keychain.
#pragma once

#include "app/bank_to_tally_app.h"
#include "app/transaction_model.h"
#include "fake_prompts.h"
#include "support/rows.h"

#include <QAbstractItemView>
#include <QDir>
#include <QItemSelectionModel>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

class AppTestEnv
{
  public:
    AppTestEnv()
    {
        root.setAutoRemove(true);
        qputenv("CORVANE_APP_DIR", QFile::encodeName(app_dir()));
        qputenv("HOME", QFile::encodeName(root.filePath(QStringLiteral("home"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
        qputenv("PROGRAMDATA", QFile::encodeName(root.filePath(QStringLiteral("programdata"))));
        qputenv("TMPDIR", QFile::encodeName(root.filePath(QStringLiteral("tmp"))));
        qputenv("CORVANE_NO_KEYCHAIN", "1");
        qunsetenv("OPENAI_API_KEY");
        qunsetenv("OCR_SPACE_API_KEY");
        for (const char* dir : {"app", "home", "config", "programdata", "tmp", "files"})
            QDir().mkpath(root.filePath(QString::fromLatin1(dir)));
    }
    QString app_dir() const { return root.filePath(QStringLiteral("app")); }
    QString file(const QString& name) const { return root.filePath(QStringLiteral("files/") + name); }
    // Forget the settings and presets of the previous test.
    void reset() const
    {
        QSettings(QStringLiteral("Corvane"), QStringLiteral("Corvane PDF to Tally")).clear();
        QFile::remove(QDir(app_dir()).filePath(QStringLiteral("narration_items.json")));
        QFile::remove(QDir(app_dir()).filePath(QStringLiteral("review_autosave.json")));
        QFile::remove(QDir(app_dir()).filePath(QStringLiteral("purchase_autosave.json")));
    }

    QTemporaryDir root;
};

// A window with fake prompts; `prompts` stays owned by the window.
struct TestWindow
{
    // `yes_no` answers the questions the window asks as it starts (the
    // restore of an unfinished review).
    explicit TestWindow(QList<bool> yes_no = {})
    {
        auto fake = std::make_unique<FakePrompts>();
        fake->yes_no_answers = std::move(yes_no);
        prompts = fake.get();
        window = std::make_unique<app::BankToTallyApp>(std::move(fake));
    }
    app::BankToTallyApp* operator->() const { return window.get(); }
    app::BankToTallyApp& operator*() const { return *window; }

    // Selects grid rows by position.
    void select(const QList<int>& rows) const
    {
        QItemSelectionModel* selection = window->grid()->selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(window->model()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    FakePrompts* prompts = nullptr;
    std::unique_ptr<app::BankToTallyApp> window;
};

// Rows whose balances follow one from the other: an opening credit, then
// debits of 10, 20, 30...
inline core::Transactions balanced_rows(int count)
{
    core::Transactions rows;
    double balance = 0.0;
    for (int i = 0; i < count; ++i) {
        const double credit = i == 0 ? 100000.0 : 0.0;
        const double debit = i == 0 ? 0.0 : 10.0 * i;
        balance += credit - debit;
        core::Transaction row = make_row(QDate(2025, 1, 1).addDays(i / 3).toString(Qt::ISODate), debit,
                                         credit, balance, 0.0, QStringLiteral("Row %1").arg(i));
        row.source = QStringLiteral("statement.pdf");
        rows.push_back(row);
    }
    return rows;
}
