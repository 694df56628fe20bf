// The review document without any window: every command undone and redone,
// statements of several months imported in any order, a missing month, the
// positions observers are told when rows move, and the autosave round trip.
#include "statement_document/review_helpers.h"

#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

using core::Transaction;
using core::Transactions;
using statement_document::ImportedFile;
using statement_document::ReviewState;
using statement_document::StatementDocument;

namespace {

// A month of a savings account as banks print it: salary in, then UPI,
// NEFT and card spends, every balance following from `opening`.
Transactions month(int month_number, double opening)
{
    const QStringList narrations = {
        QStringLiteral("NEFT CR-HDFC0000123-ACME TRADERS PVT LTD-SALARY"),
        QStringLiteral("UPI/DR/412345678901/SHARMA ELEC/okaxis"),
        QStringLiteral("POS TOTAL ENERGIES BANGALORE"),
        QStringLiteral("DEBIT CARD REFUND AMAZON"),
        QStringLiteral("ATM WDL SBI MG ROAD"),
    };
    Transactions rows;
    double balance = opening;
    for (int i = 0; i < narrations.size(); ++i) {
        Transaction row;
        row.date = QDate(2025, month_number, 3 + 5 * i).toString(Qt::ISODate);
        row.narration = narrations[i];
        if (i == 0 || i == 3)
            row.credit = i == 0 ? 52000.0 : 1499.0;
        else
            row.debit = 1000.0 * i + 0.5;
        balance += row.credit - row.debit;
        row.balance = balance;
        row.source = QStringLiteral("PDF text");
        rows.push_back(row);
    }
    return rows;
}

double closing(const Transactions& rows)
{
    return rows.back().balance;
}

QStringList narrations(const StatementDocument& document)
{
    QStringList texts;
    for (const Transaction& row : document.rows())
        texts.append(row.narration);
    return texts;
}

QStringList dates(const StatementDocument& document)
{
    QStringList texts;
    for (const Transaction& row : document.rows())
        texts.append(row.date);
    return texts;
}

bool same_state(const ReviewState& a, const ReviewState& b)
{
    if (a.rows.size() != b.rows.size() || a.files != b.files || a.file_names != b.file_names ||
        a.unread.size() != b.unread.size())
        return false;
    for (size_t i = 0; i < a.rows.size(); ++i) {
        const Transaction& x = a.rows[i];
        const Transaction& y = b.rows[i];
        if (x.date != y.date || x.narration != y.narration || x.debit != y.debit || x.credit != y.credit ||
            x.balance != y.balance || x.ledger != y.ledger || x.ledger_from != y.ledger_from)
            return false;
    }
    return true;
}

// Imports April, May and June as three files.
void import_quarter(StatementDocument& document)
{
    const Transactions april = month(4, 10000.0);
    const Transactions may = month(5, closing(april));
    const Transactions june = month(6, closing(may));
    document.import_files({{QStringLiteral("apr.pdf"), april}});
    document.import_files({{QStringLiteral("may.pdf"), may}, {QStringLiteral("jun.pdf"), june}});
}

} // namespace

class TestStatementDocument : public QObject
{
    Q_OBJECT

  private slots:
    void everyCommandUndoesAndRedoes_data();
    void everyCommandUndoesAndRedoes();
    void periodsInAnyOrderGiveNoMismatch();
    void missingMonthIsOneWarning();
    void observersFollowTheirRows();
    void editOfDateKeepsRowInItsStatement();
    void unchangedRowsAreNoStep();
    void unsavedUntilPostedOrExported();
    void autosaveRoundTrip();
};

void TestStatementDocument::everyCommandUndoesAndRedoes_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("rows_after");
    QTest::newRow("import") << "import" << 20;
    QTest::newRow("add row") << "add" << 16;
    QTest::newRow("edit row") << "edit" << 15;
    QTest::newRow("delete rows") << "delete" << 13;
    QTest::newRow("clear") << "clear" << 0;
    QTest::newRow("ledgers") << "ledgers" << 15;
}

void TestStatementDocument::everyCommandUndoesAndRedoes()
{
    QFETCH(QString, command);
    QFETCH(int, rows_after);
    StatementDocument document;
    import_quarter(document);
    QCOMPARE(document.undo_stack()->count(), 2);
    const ReviewState before = document.state();

    if (command == QLatin1String("import")) {
        QCOMPARE(document.import_files({{QStringLiteral("jul.pdf"), month(7, closing(before.rows))}}), 5);
    } else if (command == QLatin1String("add")) {
        Transaction row;
        row.date = QStringLiteral("2025-05-09");
        row.narration = QStringLiteral("CASH DEPOSIT BY SELF");
        row.credit = 500.0;
        document.add_row(row);
    } else if (command == QLatin1String("edit")) {
        Transaction row = document.rows()[6];
        row.narration = QStringLiteral("UPI/DR/412345678901/SHARMA ELECTRICALS/okaxis");
        QVERIFY(document.edit_row(6, row));
    } else if (command == QLatin1String("delete")) {
        QCOMPARE(document.delete_rows({3, 9, 3}), 2);
    } else if (command == QLatin1String("clear")) {
        document.clear();
    } else {
        Transactions rows = document.rows();
        rows[1].ledger = QStringLiteral("Sharma Electricals");
        rows[1].ledger_from = core::LedgerFrom::User;
        QVERIFY(document.change_rows(QStringLiteral("Set ledger"), rows));
    }
    QCOMPARE(int(document.rows().size()), rows_after);
    QCOMPARE(int(document.row_files().size()), rows_after);
    QCOMPARE(document.undo_stack()->count(), 3);
    const ReviewState after = document.state();
    QVERIFY(!same_state(before, after));

    document.undo_stack()->undo();
    QVERIFY(same_state(document.state(), before));
    QVERIFY(document.balance_warnings().isEmpty());
    document.undo_stack()->redo();
    QVERIFY(same_state(document.state(), after));
    // Back to before the imports, and forward again.
    document.undo_stack()->setIndex(0);
    QVERIFY(document.rows().empty());
    document.undo_stack()->setIndex(3);
    QVERIFY(same_state(document.state(), after));
}

void TestStatementDocument::periodsInAnyOrderGiveNoMismatch()
{
    const Transactions april = month(4, 10000.0);
    const Transactions may = month(5, closing(april));
    const Transactions june = month(6, closing(may));
    // June first, then April and May; June printed newest first.
    Transactions june_newest_first(june.rbegin(), june.rend());
    StatementDocument document;
    document.import_files({{QStringLiteral("jun.pdf"), june_newest_first}});
    document.import_files({{QStringLiteral("apr.xlsx"), april}});
    document.import_files({{QStringLiteral("may.pdf"), may}});
    QCOMPARE(int(document.rows().size()), 15);
    QVERIFY(document.balance_warnings().isEmpty());
    QVERIFY(document.period_gaps().isEmpty());
    QStringList sorted = dates(document);
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(dates(document), sorted);
    QCOMPARE(document.file_names(), (QStringList{"jun.pdf", "apr.xlsx", "may.pdf"}));
    QCOMPARE(document.row_files().front(), 1);
    QCOMPARE(document.row_files().back(), 0);
}

void TestStatementDocument::missingMonthIsOneWarning()
{
    const Transactions april = month(4, 10000.0);
    const Transactions may = month(5, closing(april));
    const Transactions june = month(6, closing(may));
    StatementDocument document;
    document.import_files({{QStringLiteral("jun.pdf"), june}, {QStringLiteral("apr.pdf"), april}});
    // No row is red: each file's balances follow within the file.
    QVERIFY(document.balance_warnings().isEmpty());
    QCOMPARE(document.period_gaps().size(), 1);
    QVERIFY2(document.period_gaps().front().startsWith(QStringLiteral("Gap between apr.pdf")),
             qPrintable(document.period_gaps().front()));
    QVERIFY(document.period_gaps().front().contains(QStringLiteral("jun.pdf")));

    // The missing month imported later closes the gap.
    document.import_files({{QStringLiteral("may.pdf"), may}});
    QVERIFY(document.period_gaps().isEmpty());
    document.undo_stack()->undo();
    QCOMPARE(document.period_gaps().size(), 1);
}

void TestStatementDocument::observersFollowTheirRows()
{
    StatementDocument document;
    const Transactions june = month(6, 20000.0);
    document.import_files({{QStringLiteral("jun.pdf"), june}});
    QSignalSpy moved(&document, &StatementDocument::rows_moved);
    QSignalSpy reset(&document, &StatementDocument::rows_reset);
    QSignalSpy changed(&document, &StatementDocument::changed);

    // May goes in front of June: every June row moves down by five.
    document.import_files({{QStringLiteral("may.pdf"), month(5, 10000.0)}});
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.takeFirst().at(0).value<std::vector<int>>(), (std::vector<int>{5, 6, 7, 8, 9}));

    // A row typed by hand for 9 June goes after June's row of the 8th.
    Transaction row;
    row.date = QStringLiteral("2025-06-09");
    row.narration = QStringLiteral("CHQ DEP 000123 CLEARING");
    row.credit = 250.0;
    QCOMPARE(document.add_row(row), 7);
    const std::vector<int> after_add = moved.takeFirst().at(0).value<std::vector<int>>();
    QCOMPARE(int(after_add.size()), 10);
    QCOMPARE(after_add[6], 6);
    QCOMPARE(after_add[7], 8);
    QCOMPARE(document.rows()[7].narration, QStringLiteral("CHQ DEP 000123 CLEARING"));
    QCOMPARE(document.file_names().size(), 2);
    QCOMPARE(document.row_files()[7], 0); // June's file

    document.delete_rows({0, 7});
    const std::vector<int> after_delete = moved.takeFirst().at(0).value<std::vector<int>>();
    QCOMPARE(after_delete[0], -1);
    QCOMPARE(after_delete[1], 0);
    QCOMPARE(after_delete[7], -1);
    QCOMPARE(after_delete[8], 6);

    QVERIFY(reset.isEmpty());
    document.undo_stack()->undo();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(changed.count(), 4);
}

void TestStatementDocument::editOfDateKeepsRowInItsStatement()
{
    StatementDocument document;
    const Transactions april = month(4, 10000.0);
    document.import_files(
        {{QStringLiteral("apr.pdf"), april}, {QStringLiteral("may.pdf"), month(5, closing(april))}});
    // A misread date in May's statement: corrected to a day of April, the row
    // stays in May's file, where its balance follows.
    Transaction row = document.rows()[7];
    row.date = QStringLiteral("2025-04-30");
    QVERIFY(document.edit_row(7, row));
    QCOMPARE(document.row_files()[7], 1);
    QCOMPARE(document.rows()[7].narration, row.narration);
    QVERIFY(document.balance_warnings().isEmpty());
    QVERIFY(!document.edit_row(15, row));
    QVERIFY(!document.edit_row(-1, row));
    QCOMPARE(document.undo_stack()->count(), 2);
}

void TestStatementDocument::unchangedRowsAreNoStep()
{
    StatementDocument document;
    document.import_files({{QStringLiteral("apr.pdf"), month(4, 10000.0)}});
    QVERIFY(!document.change_rows(QStringLiteral("Choose ledgers"), document.rows()));
    QVERIFY(!document.change_rows(QStringLiteral("Choose ledgers"), {}));
    QCOMPARE(document.delete_rows({-1, 99}), 0);
    QCOMPARE(document.import_files({{QStringLiteral("empty.pdf"), {}}}), 0);
    QCOMPARE(document.undo_stack()->count(), 1);

    // Rows a sheet could not read are kept among the findings even so.
    core::SkippedRow unread;
    unread.row_index = 2;
    unread.where = QStringLiteral("may.xlsx, row 4");
    unread.reason = QStringLiteral("no amount");
    QCOMPARE(document.import_files({}, {unread}), 0);
    QCOMPARE(int(document.unread_rows().size()), 1);
    QCOMPARE(document.unread_rows().front().row_index, 7);
}

void TestStatementDocument::unsavedUntilPostedOrExported()
{
    StatementDocument document;
    QVERIFY(!document.has_unsaved_rows());
    import_quarter(document);
    QVERIFY(document.has_unsaved_rows());
    document.mark_saved();
    QVERIFY(!document.has_unsaved_rows());
    document.delete_rows({0});
    QVERIFY(document.has_unsaved_rows());
    document.clear();
    QVERIFY(!document.has_unsaved_rows());
    // Undoing Clear brings back rows that were never posted.
    document.undo_stack()->undo();
    QCOMPARE(int(document.rows().size()), 14);
    QVERIFY(document.has_unsaved_rows());
}

void TestStatementDocument::autosaveRoundTrip()
{
    StatementDocument document;
    import_quarter(document);
    Transactions rows = document.rows();
    rows[2].ledger = QStringLiteral("Fuel Expenses");
    rows[2].ledger_from = core::LedgerFrom::Rule;
    document.change_rows(QStringLiteral("Choose ledgers"), rows);
    Transaction typed;
    typed.date = QStringLiteral("2025-07-01");
    typed.narration = QStringLiteral("BANK CHARGES Q1 INCL GST");
    typed.debit = 59.0;
    typed.balance = closing(document.rows()) - 59.0;
    document.add_row(typed);

    const QByteArray bytes = statement_document::_review_json(
        document.saved({{QStringLiteral("company"), QStringLiteral("Sharma & Co")}}));
    const std::optional<statement_document::SavedReview> read = statement_document::_read_review(bytes);
    QVERIFY(read);
    QCOMPARE(read->settings.value(QStringLiteral("company")), QStringLiteral("Sharma & Co"));

    StatementDocument restored;
    QSignalSpy reset(&restored, &StatementDocument::rows_reset);
    restored.restore(*read);
    QCOMPARE(reset.count(), 1);
    QVERIFY(same_state(restored.state(), document.state()));
    QCOMPARE(narrations(restored), narrations(document));
    QCOMPARE(restored.rows()[2].ledger_from, core::LedgerFrom::Rule);
    QVERIFY(restored.has_unsaved_rows());
    QVERIFY(restored.balance_warnings().isEmpty());
    // A restored review starts its own history.
    QCOMPARE(restored.undo_stack()->count(), 0);
}

QTEST_GUILESS_MAIN(TestStatementDocument)
#include "test_statement_document.moc"
