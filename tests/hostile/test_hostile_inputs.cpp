// Hostile and damaged statements through the entry points the user reaches:
// parse_pdf, parse_statement_text and corvane-cli parse. Each file must end
// in the user's message or in no rows; a crash fails the test, a hang runs
// into ctest's time-out. Without AddressSanitizer the whole process runs
// under a 2 GB address-space limit, so unbounded memory fails too.
// Spreadsheets are in test_hostile_spreadsheets.cpp, TallyPrime's answers in
// test_hostile_tally_answers.cpp.
#include "bank_parser/bank_parser.h"
#include "bank_parser/pdf.h"
#include "hostile_fixture.h"
#include "pdf_fixtures.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

using core::Transactions;

namespace {

Outcome read_pdf(const QString& path, bool use_ocr, const std::optional<QString>& password = std::nullopt)
{
    return outcome_of([&] {
        bank_parser::PdfStatement statement = bank_parser::parse_pdf(path, use_ocr, password);
        return std::make_pair(std::move(statement.rows), statement.method());
    });
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A PDF written object by object: `pages` pages, each with `content` as its
// content stream (none when empty).
QByteArray hand_written_pdf(int pages, const QByteArray& content = {})
{
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", {}};
    QByteArray kids;
    for (int i = 0; i < pages; ++i) {
        const qsizetype page_number = objects.size() + 1;
        kids += QByteArray::number(page_number) + " 0 R ";
        QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 120] ";
        if (!content.isEmpty()) {
            page += "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> "
                    "/Contents " +
                    QByteArray::number(page_number + 1) + " 0 R ";
        }
        objects.append(page + ">>");
        if (!content.isEmpty())
            objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                           "\nendstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

bool run_qpdf(const QStringList& arguments)
{
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), arguments);
    return qpdf.waitForFinished(60000) && qpdf.exitStatus() == QProcess::NormalExit && qpdf.exitCode() == 0;
}

// Statement lines the text parsers read, repeated to `bytes`.
QString statement_text(qsizetype bytes)
{
    QString text;
    text.reserve(bytes + 200);
    text += QStringLiteral("Date Narration Debit Credit Balance\n");
    QDate day(2024, 4, 1);
    double balance = 100000.0;
    for (int i = 0; text.size() < bytes; ++i) {
        const double amount = 10.0 + (i % 97);
        const bool credit = i % 3 == 0;
        balance += credit ? amount : -amount;
        text +=
            QStringLiteral("%1 UPI/%2/PAYMENT TO SHOP %3 %4 %5\n")
                .arg(day.addDays(i / 50).toString(QStringLiteral("dd/MM/yyyy")))
                .arg(400000000000LL + i)
                .arg(credit ? QString() : QString::number(amount, 'f', 2),
                     credit ? QString::number(amount, 'f', 2) : QString(), QString::number(balance, 'f', 2));
    }
    return text;
}

} // namespace

class TestHostileInputs : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void damagedPdfs_data();
    void damagedPdfs();
    void emptyPages();
    void encryptedPdfs_data();
    void encryptedPdfs();
    void pagesThatFailToRender_data();
    void pagesThatFailToRender();
    void hugeStatementText_data();
    void hugeStatementText();
    void commandLine();

  private:
    QString file(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    pdf_fixtures::Statement m_statement = pdf_fixtures::generic_statement(2, 6);
};

void TestHostileInputs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // OCR.space is never asked: no key from the environment or a key file.
    for (const char* name :
         {"OCR_SPACE_API_KEY", "HARROWELL_OCR_SPACE_API_KEY", "PROGRAMDATA", "LOCALAPPDATA"})
        qunsetenv(name);
    QVERIFY(pdf_fixtures::write_text_pdf(file(QStringLiteral("statement.pdf")), m_statement.pages));
    QCOMPARE(read_pdf(file(QStringLiteral("statement.pdf")), false).rows.size(), m_statement.rows.size());
}

// Damaged files, OCR off: a reason that says the file is not a readable PDF,
// or (when the damage spares the text) the rows it holds.
void TestHostileInputs::damagedPdfs_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("zero bytes") << "zero.pdf"
                                << "This file could not be read as a PDF (the file is empty).";
    QTest::newRow("not a PDF") << "notes.pdf"
                               << "This file could not be read as a PDF";
    QTest::newRow("spreadsheet named .pdf") << "sheet.pdf"
                                            << "This file could not be read as a PDF";
    QTest::newRow("truncated to a third") << "third.pdf" << QString();
    QTest::newRow("truncated header only") << "header.pdf"
                                           << "This file could not be read as a PDF";
    QTest::newRow("broken cross-reference table") << "xref.pdf" << QString();
    QTest::newRow("cross-reference table missing") << "no_xref.pdf" << QString();
}

void TestHostileInputs::damagedPdfs()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    const QByteArray whole = read_file(file(QStringLiteral("statement.pdf")));
    QByteArray data;
    if (name == u"notes.pdf") {
        data = "These are notes, not a PDF.\n";
    } else if (name == u"sheet.pdf") {
        data = "PK\x03\x04" + QByteArray(600, 'x');
    } else if (name == u"third.pdf") {
        data = whole.left(whole.size() / 3);
    } else if (name == u"header.pdf") {
        data = whole.left(9);
    } else if (name == u"xref.pdf") {
        // Every offset in the table points at the wrong place.
        data = whole;
        const qsizetype table = data.lastIndexOf("xref\n");
        QVERIFY(table > 0);
        for (qsizetype at = data.indexOf(" 00000 n", table); at > 0; at = data.indexOf(" 00000 n", at + 8))
            data.replace(at - 10, 10, "0000000003");
        const qsizetype start = data.lastIndexOf("startxref\n");
        data.replace(start + 10, data.indexOf('\n', start + 10) - start - 10, "17");
    } else if (name == u"no_xref.pdf") {
        data = whole.left(whole.lastIndexOf("xref\n")) + "%%EOF\n";
    }
    QVERIFY(write_file(file(name), data));

    const Outcome outcome = read_pdf(file(name), false);
    if (!message.isEmpty()) {
        QVERIFY2(outcome.error && outcome.error->startsWith(message),
                 qPrintable(outcome.error.value_or("no error")));
        return;
    }
    if (outcome.error) {
        QVERIFY2(outcome.error->startsWith(QLatin1String("This file could not be read as a PDF")),
                 qPrintable(*outcome.error));
        return;
    }
    // What is read is read right: never more rows than the statement has.
    QVERIFY(outcome.rows.size() <= m_statement.rows.size());
    if (name != u"third.pdf")
        QCOMPARE(outcome.rows.size(), m_statement.rows.size());
}

// 2,000 blank pages: no text and too many pages for offline OCR, even with OCR
// on; the answer is no rows, at once.
void TestHostileInputs::emptyPages()
{
    const QString path = file(QStringLiteral("blank2000.pdf"));
    QVERIFY(write_file(path, hand_written_pdf(2000)));
    for (bool use_ocr : {false, true}) {
        const Outcome outcome = read_pdf(path, use_ocr);
        QVERIFY2(!outcome.error, qPrintable(outcome.error.value_or(QString())));
        QVERIFY(outcome.rows.empty());
        QVERIFY(!outcome.method.isEmpty());
    }
}

// Locked statements go through the normal path (OCR on): a password request,
// a clear refusal of a wrong password, the rows with the right one.
void TestHostileInputs::encryptedPdfs_data()
{
    QTest::addColumn<QStringList>("qpdf_options");
    QTest::newRow("AES-256") << QStringList{QStringLiteral("256")};
    QTest::newRow("AES-128") << QStringList{QStringLiteral("128"), QStringLiteral("--use-aes=y")};
    QTest::newRow("RC4-128") << QStringList{QStringLiteral("128"), QStringLiteral("--use-aes=n")};
    QTest::newRow("RC4-40") << QStringList{QStringLiteral("40")};
}

void TestHostileInputs::encryptedPdfs()
{
    QFETCH(QStringList, qpdf_options);
    const QString locked = file(QStringLiteral("locked-%1.pdf").arg(QTest::currentDataTag()));
    const QString cut = file(QStringLiteral("locked-cut-%1.pdf").arg(QTest::currentDataTag()));
    QVERIFY(run_qpdf(QStringList{QStringLiteral("--allow-weak-crypto"), QStringLiteral("--encrypt"),
                                 QStringLiteral("s3cret pass"), QStringLiteral("owner-secret")} +
                     qpdf_options +
                     QStringList{QStringLiteral("--"), file(QStringLiteral("statement.pdf")), locked}));

    const Outcome without = read_pdf(locked, true);
    QVERIFY2(without.password_required,
             qPrintable(without.error.value_or(QStringLiteral("read without a password"))));
    QVERIFY(!without.error->isEmpty());

    const Outcome wrong = read_pdf(locked, true, QStringLiteral("wrong"));
    QVERIFY(wrong.error && !wrong.error->isEmpty());

    const Outcome right = read_pdf(locked, true, QStringLiteral("s3cret pass"));
    QVERIFY2(!right.error, qPrintable(right.error.value_or(QString())));
    QCOMPARE(right.rows.size(), m_statement.rows.size());
    QVERIFY2(right.method.endsWith(QLatin1String("(password-unlocked)")), qPrintable(right.method));

    // Locked and cut short: a message, never a crash or a copy left behind.
    const QByteArray bytes = read_file(locked);
    QVERIFY(write_file(cut, bytes.left(bytes.size() / 2)));
    const Outcome damaged = read_pdf(cut, false, QStringLiteral("s3cret pass"));
    QVERIFY(damaged.error || damaged.rows.size() <= m_statement.rows.size());
    if (damaged.error)
        QVERIFY(!damaged.error->isEmpty());
}

// Pages with no text layer that cannot be drawn as asked (OCR on): a page too
// large to render, and a page whose drawing is garbage. Each ends in a
// message or in no rows.
void TestHostileInputs::pagesThatFailToRender_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("page too large to render") << "huge.pdf"
                                              << "Page 1 of this PDF is too large to render for OCR.";
    QTest::newRow("content stream of garbage") << "garbage.pdf" << QString();
    QTest::newRow("image that does not decode") << "image.pdf" << QString();
}

void TestHostileInputs::pagesThatFailToRender()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    const QString path = file(name);
    if (name == u"huge.pdf") {
        QVERIFY(pdf_fixtures::write_blank_pdf(path, 14400, 14400));
    } else if (name == u"garbage.pdf") {
        QVERIFY(
            write_file(path, hand_written_pdf(1, "q 1 0 0 1 0 0 cm ]] BT (unclosed Tj /F9 7 Tf 99999 9 re f* "
                                                 "<<>> Do sh /Nothing gs Q Q Q ET ET")));
    } else {
        // An inline image whose data is far shorter than its size says.
        QVERIFY(
            write_file(path, hand_written_pdf(1, "q 300 0 0 120 0 0 cm BI /W 4000 /H 4000 /BPC 8 /CS /RGB "
                                                 "/F /DCT ID \xFF\xD8\xFF\x00\x01\x02 EI Q")));
    }
    const Outcome outcome = read_pdf(path, true);
    if (!message.isEmpty()) {
        QCOMPARE(outcome.error.value_or(QStringLiteral("no error")), message);
        return;
    }
    if (outcome.error)
        QVERIFY(!outcome.error->isEmpty());
    else
        QVERIFY(outcome.rows.empty());
}

// 20 MB of statement text: every line a row, or one line with no break at all.
void TestHostileInputs::hugeStatementText_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("20 MB of rows") << "rows";
    QTest::newRow("20 MB on one line") << "line";
    QTest::newRow("20 MB of digits and separators") << "digits";
}

void TestHostileInputs::hugeStatementText()
{
    QFETCH(QString, kind);
    const qsizetype size = 20 << 20;
    QString text;
    if (kind == u"rows") {
        text = statement_text(size);
    } else if (kind == u"line") {
        text = statement_text(size).replace(QLatin1Char('\n'), QLatin1Char(' '));
    } else {
        text = QStringLiteral("05/01/2025 1,234.56 Cr 7/8/9 -12.5 ").repeated(size / 36);
    }
    QString layout;
    const Transactions rows = bank_parser::parse_statement_text(text, QStringLiteral("huge.txt"), &layout);
    if (kind == u"rows") {
        QVERIFY(rows.size() > 100000);
        QCOMPARE(rows.front().date, QStringLiteral("2024-04-01"));
    }
    for (const auto& row : rows)
        QVERIFY(row.debit >= 0 && row.credit >= 0);
}

// The command line on a few of the same files: one JSON answer naming each
// file's reason, exit status 1, nothing on the way.
void TestHostileInputs::commandLine()
{
    const QString text = file(QStringLiteral("big.txt"));
    QVERIFY(write_file(text, statement_text(20 << 20).toUtf8()));
    QVERIFY(write_file(file(QStringLiteral("cli-zero.pdf")), {}));
    QVERIFY(
        write_file(file(QStringLiteral("cli-unclosed.csv")), "Date,Narration,Debit,Credit,Balance\n\"x\n"));
    QVERIFY(write_zip(file(QStringLiteral("cli-bomb.xlsx")), workbook(QByteArray(1 << 20, ' '), 210)));
    const QStringList names{QStringLiteral("cli-zero.pdf"), QStringLiteral("cli-unclosed.csv"),
                            QStringLiteral("cli-bomb.xlsx"), QStringLiteral("blank2000.pdf"),
                            QStringLiteral("big.txt")};
    if (!QFileInfo::exists(file(QStringLiteral("blank2000.pdf"))))
        QVERIFY(write_file(file(QStringLiteral("blank2000.pdf")), hand_written_pdf(2000)));

    QProcess cli;
    QStringList arguments{QStringLiteral("parse"), QStringLiteral("--no-ocr")};
    for (const QString& name : names)
        arguments.append(file(name));
    cli.start(QStringLiteral(CORVANE_CLI), arguments);
    cli.closeWriteChannel();
    QVERIFY(cli.waitForFinished(-1));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 1);
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    const QJsonArray files =
        QJsonDocument::fromJson(cli.readAllStandardOutput()).object().value(QLatin1String("files")).toArray();
    QCOMPARE(files.size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QJsonObject one = files.at(i).toObject();
        const QJsonValue error = one.value(QLatin1String("error"));
        if (i < 3) {
            QVERIFY2(error.isString() && !error.toString().isEmpty(), qPrintable(names[i]));
            QVERIFY2(err.contains(file(names[i]) + QLatin1String(": ") + error.toString()), qPrintable(err));
        } else if (i == 3) {
            // 2,000 blank pages read quickly, and no row from them is the file's error.
            QCOMPARE(error.toString(),
                     QStringLiteral("No transaction row could be read from this PDF (PDF text)."));
        } else {
            QVERIFY2(error.isNull(), qPrintable(error.toString()));
        }
    }
    QVERIFY(files.at(3).toObject().value(QLatin1String("rows")).toArray().isEmpty());
    QVERIFY(files.at(4).toObject().value(QLatin1String("rows")).toArray().size() > 100000);
}

HOSTILE_TEST_MAIN(TestHostileInputs)

#include "test_hostile_inputs.moc"
