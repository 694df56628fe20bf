// corvane-cli parse on statement PDFs, run as its own process: stdin is a
// pipe (not a terminal), TMPDIR a fresh folder that must stay empty.
#include "pdf_fixtures.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <tuple>

namespace {

struct Run
{
    int exit_code = -1;
    QJsonArray files;
    QString err;
};

} // namespace

class TestCliPdf : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanup();

    void textStatement();
    void scannedStatement();
    void passwords();
    void passwordPromptOnTerminal();
    void withoutOcr();
    void damagedFiles();
    void textCommand_data();
    void textCommand();

  private:
    Run run(const QStringList& arguments);
    // Runs corvane-cli with `arguments` as they stand: exit code, output, errors.
    std::tuple<int, QString, QString> run_command(const QStringList& arguments);
    void compare_rows(const QJsonArray& rows);
    QString file(const QString& name) const { return m_files.filePath(name); }

    QTemporaryDir m_files;
    QTemporaryDir m_temp;
    pdf_fixtures::Statement m_statement = pdf_fixtures::generic_statement(3, 8);
};

void TestCliPdf::initTestCase()
{
    QVERIFY(m_files.isValid() && m_temp.isValid());
    QVERIFY(pdf_fixtures::write_text_pdf(file(QStringLiteral("statement.pdf")), m_statement.pages));
    QVERIFY(pdf_fixtures::encrypt_pdf(file(QStringLiteral("statement.pdf")),
                                      file(QStringLiteral("locked.pdf")), QStringLiteral("Pa55 word")));
    QVERIFY(pdf_fixtures::encrypt_pdf(file(QStringLiteral("statement.pdf")),
                                      file(QStringLiteral("locked2.pdf")), QStringLiteral("Pa55 word")));
    QVERIFY(pdf_fixtures::encrypt_pdf(file(QStringLiteral("statement.pdf")),
                                      file(QStringLiteral("silent.pdf")), QString()));
    QVERIFY(pdf_fixtures::write_image_pdf(file(QStringLiteral("scanned.pdf")),
                                          pdf_fixtures::page_images(m_statement.pages, 216), 216));
}

void TestCliPdf::cleanup()
{
    QCOMPARE(QDir(m_temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

std::tuple<int, QString, QString> TestCliPdf::run_command(const QStringList& arguments)
{
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), m_temp.path());
    for (const char* name :
         {"OCR_SPACE_API_KEY", "HARROWELL_OCR_SPACE_API_KEY", "PROGRAMDATA", "LOCALAPPDATA"})
        environment.remove(QString::fromLatin1(name));
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(CORVANE_CLI), arguments);
    cli.closeWriteChannel();
    if (!cli.waitForFinished(240000) || cli.exitStatus() != QProcess::NormalExit)
        return {-1, {}, {}};
    return {cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput()),
            QString::fromUtf8(cli.readAllStandardError())};
}

Run TestCliPdf::run(const QStringList& arguments)
{
    const auto [exit_code, out, err] = run_command(QStringList{QStringLiteral("parse")} + arguments);
    Run result;
    result.exit_code = exit_code;
    result.err = err;
    result.files = QJsonDocument::fromJson(out.toUtf8()).object().value(QLatin1String("files")).toArray();
    return result;
}

void TestCliPdf::compare_rows(const QJsonArray& rows)
{
    QCOMPARE(rows.size(), qsizetype(m_statement.rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows[i].toObject();
        const core::Transaction& expected = m_statement.rows[size_t(i)];
        const QString where = QStringLiteral("row %1").arg(i);
        QVERIFY2(row.value(QLatin1String("date")).toString() == expected.date, qPrintable(where));
        QVERIFY2(row.value(QLatin1String("debit")).toDouble() == expected.debit, qPrintable(where));
        QVERIFY2(row.value(QLatin1String("credit")).toDouble() == expected.credit, qPrintable(where));
        QVERIFY2(row.value(QLatin1String("balance")).toDouble() == expected.balance, qPrintable(where));
    }
}

void TestCliPdf::textStatement()
{
    const Run result = run({file(QStringLiteral("statement.pdf"))});
    QCOMPARE(result.exit_code, 0);
    const QJsonObject statement = result.files.at(0).toObject();
    QCOMPARE(statement.value(QLatin1String("method")).toString(), QStringLiteral("PDF text"));
    QCOMPARE(statement.value(QLatin1String("layout")).toString(), QStringLiteral("_parse_generic"));
    QVERIFY(statement.value(QLatin1String("error")).isNull());
    compare_rows(statement.value(QLatin1String("rows")).toArray());
}

void TestCliPdf::scannedStatement()
{
    const Run result = run({file(QStringLiteral("scanned.pdf"))});
    QCOMPARE(result.exit_code, 0);
    const QJsonObject statement = result.files.at(0).toObject();
    QCOMPARE(statement.value(QLatin1String("method")).toString(), QStringLiteral("OCR"));
    compare_rows(statement.value(QLatin1String("rows")).toArray());
}

void TestCliPdf::passwords()
{
    const QString secret = QStringLiteral("Pa55 word");
    const Run unlocked = run({QStringLiteral("--password"), secret, file(QStringLiteral("locked.pdf")),
                              file(QStringLiteral("locked2.pdf"))});
    QCOMPARE(unlocked.exit_code, 0);
    for (const QJsonValue& statement : unlocked.files) {
        QCOMPARE(statement.toObject().value(QLatin1String("method")).toString(),
                 QStringLiteral("PDF text (password-unlocked)"));
        compare_rows(statement.toObject().value(QLatin1String("rows")).toArray());
    }

    const Run silent = run({file(QStringLiteral("silent.pdf"))});
    QCOMPARE(silent.exit_code, 0);
    QCOMPARE(silent.files.at(0).toObject().value(QLatin1String("method")).toString(),
             QStringLiteral("PDF text (auto-unlocked)"));

    // Not a terminal: no prompt, the file fails and the next one is still read.
    const Run missing = run({file(QStringLiteral("locked.pdf")), file(QStringLiteral("statement.pdf"))});
    QCOMPARE(missing.exit_code, 1);
    const QJsonObject failed = missing.files.at(0).toObject();
    QCOMPARE(failed.value(QLatin1String("error")).toString(),
             QStringLiteral("This PDF is protected with an opening password."));
    QVERIFY(failed.value(QLatin1String("method")).isNull());
    QCOMPARE(missing.files.at(1).toObject().value(QLatin1String("method")).toString(),
             QStringLiteral("PDF text"));
    QVERIFY(!missing.err.contains(QLatin1String("Password for")));

    const Run wrong = run({QStringLiteral("--password=nope"), file(QStringLiteral("locked.pdf"))});
    QCOMPARE(wrong.exit_code, 1);
    QCOMPARE(wrong.files.at(0).toObject().value(QLatin1String("error")).toString(),
             QStringLiteral("Incorrect PDF password. Please check the password and try again."));
    for (const Run* r : {&unlocked, &wrong})
        QVERIFY(!r->err.contains(secret) && !r->err.contains(QLatin1String("nope")));
}

void TestCliPdf::passwordPromptOnTerminal()
{
    // script(1) gives the program a terminal and types what we send it.
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        QSKIP("script(1) is not installed");
    QProcess terminal;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), m_temp.path());
    terminal.setProcessEnvironment(environment);
    const QString command = QStringLiteral("'%1' parse '%2'")
                                .arg(QStringLiteral(CORVANE_CLI), file(QStringLiteral("locked.pdf")));
    terminal.start(script, {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")});
    QVERIFY(terminal.waitForStarted());
    QByteArray output;
    QTRY_VERIFY_WITH_TIMEOUT(
        (output += terminal.readAllStandardOutput()).contains("Password for locked.pdf: ") ||
            terminal.state() == QProcess::NotRunning,
        30000);
    terminal.write("Pa55 word\n");
    QVERIFY(terminal.waitForFinished(60000));
    output += terminal.readAllStandardOutput();
    QCOMPARE(terminal.exitCode(), 0);
    QVERIFY(!output.contains("Pa55")); // typed without echo
    const QJsonObject statement = QJsonDocument::fromJson(output.mid(output.indexOf('{')))
                                      .object()
                                      .value(QLatin1String("files"))
                                      .toArray()
                                      .at(0)
                                      .toObject();
    QCOMPARE(statement.value(QLatin1String("method")).toString(),
             QStringLiteral("PDF text (password-unlocked)"));
}

void TestCliPdf::withoutOcr()
{
    const Run result = run({QStringLiteral("--no-ocr"), file(QStringLiteral("scanned.pdf"))});
    // A PDF from which no row was read is that file's error, never an empty success.
    QCOMPARE(result.exit_code, 1);
    const QJsonObject statement = result.files.at(0).toObject();
    QCOMPARE(statement.value(QLatin1String("method")).toString(), QStringLiteral("PDF text"));
    QVERIFY(statement.value(QLatin1String("layout")).isNull());
    QCOMPARE(statement.value(QLatin1String("rows")).toArray().size(), 0);
    QCOMPARE(statement.value(QLatin1String("error")).toString(),
             QStringLiteral("No transaction row could be read from this PDF (PDF text)."));

    // Progress goes to standard error, named by file.
    const QStringList blank{QString()};
    const QString four = file(QStringLiteral("scan4.pdf"));
    QVERIFY(
        pdf_fixtures::write_image_pdf(four, pdf_fixtures::page_images({blank, blank, blank, blank}, 40), 40));
    const Run progress = run({four});
    // Over the page limit and nothing read: the file's error says why and how to read it.
    QCOMPARE(progress.exit_code, 1);
    QCOMPARE(progress.files.at(0).toObject().value(QLatin1String("method")).toString(),
             QStringLiteral("Scanned Dark PDF Not Accepting"));
    QCOMPARE(
        progress.files.at(0).toObject().value(QLatin1String("error")).toString(),
        QStringLiteral("No row was read: the scan has more than 3 pages, the offline OCR limit. Read it with "
                       "--max-ocr-pages N (or HARROWELL_MAX_OCR_PAGES=N), N at least its page count."));
    QVERIFY2(progress.err.contains(QLatin1String("scan4.pdf: Offline OCR finished. OCR.space API using.\n")),
             qPrintable(progress.err));
    // With the limit raised the pages go to offline OCR; blank pages give no row, still an error.
    const Run raised = run({QStringLiteral("--max-ocr-pages"), QStringLiteral("4"), four});
    QCOMPARE(raised.exit_code, 1);
    QVERIFY(!raised.files.at(0)
                 .toObject()
                 .value(QLatin1String("method"))
                 .toString()
                 .contains(QLatin1String("Not Accepting")));
    QVERIFY(!raised.files.at(0)
                 .toObject()
                 .value(QLatin1String("error"))
                 .toString()
                 .contains(QLatin1String("offline OCR limit")));
    // Each page is reported as OCR reaches it.
    for (const char* line : {"scan4.pdf: OCR page 1 of 4\n", "scan4.pdf: OCR page 4 of 4\n"})
        QVERIFY2(raised.err.contains(QLatin1String(line)), qPrintable(raised.err));
    QCOMPARE(run({QStringLiteral("--max-ocr-pages"), QStringLiteral("many"), four}).exit_code, 2);
    // A PDF without a single page.
    const QString empty = file(QStringLiteral("no-pages.pdf"));
    QCOMPARE(QProcess::execute(QStringLiteral("qpdf"), {QStringLiteral("--empty"), empty}), 0);
    const Run none = run({empty});
    QCOMPARE(none.exit_code, 1);
    QCOMPARE(none.files.at(0).toObject().value(QLatin1String("error")).toString(),
             QStringLiteral("This PDF has no pages."));
}

void TestCliPdf::damagedFiles()
{
    QFile(file(QStringLiteral("zero.pdf"))).open(QIODevice::WriteOnly);
    QFile text(file(QStringLiteral("notes.pdf")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("These are notes, not a PDF.\n");
    text.close();
    QFile whole(file(QStringLiteral("statement.pdf")));
    QVERIFY(whole.open(QIODevice::ReadOnly));
    QFile cut(file(QStringLiteral("truncated.pdf")));
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write(whole.readAll().left(whole.size() / 3));
    cut.close();
    QVERIFY(pdf_fixtures::write_blank_pdf(file(QStringLiteral("huge.pdf")), 14400, 14400));
    // A locked damaged file must not leave its decrypted copy behind either.
    QFile locked(file(QStringLiteral("locked.pdf")));
    QVERIFY(locked.open(QIODevice::ReadOnly));
    QFile locked_cut(file(QStringLiteral("locked_truncated.pdf")));
    QVERIFY(locked_cut.open(QIODevice::WriteOnly));
    locked_cut.write(locked.readAll().left(locked.size() / 2));
    locked_cut.close();

    const QStringList names{QStringLiteral("zero.pdf"),
                            QStringLiteral("notes.pdf"),
                            QStringLiteral("truncated.pdf"),
                            QStringLiteral("huge.pdf"),
                            QStringLiteral("locked_truncated.pdf"),
                            QStringLiteral("statement.pdf")};
    QStringList arguments{QStringLiteral("--password"), QStringLiteral("Pa55 word")};
    for (const QString& name : names)
        arguments.append(file(name));
    const Run result = run(arguments);
    QCOMPARE(result.exit_code, 1);
    QCOMPARE(result.files.size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QJsonObject one = result.files.at(i).toObject();
        const QString error = one.value(QLatin1String("error")).toString();
        if (names[i] == QLatin1String("statement.pdf")) {
            QVERIFY(one.value(QLatin1String("error")).isNull());
            continue;
        }
        // A damaged file is either read for what it holds or named with a clear reason.
        if (!one.value(QLatin1String("error")).isNull())
            QVERIFY2(result.err.contains(file(names[i]) + QLatin1String(": ") + error),
                     qPrintable(result.err));
        if (names[i] == QLatin1String("zero.pdf") || names[i] == QLatin1String("notes.pdf"))
            QVERIFY2(error.startsWith(QLatin1String("This file could not be read as a PDF")),
                     qPrintable(error));
        if (names[i] == QLatin1String("huge.pdf"))
            QCOMPARE(error, QStringLiteral("Page 1 of this PDF is too large to render for OCR."));
    }
}

void TestCliPdf::textCommand_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("method");  // on standard error; empty: none
    QTest::addColumn<QString>("printed"); // a line of the text on standard output; empty: no text

    const QString row_line = QStringLiteral("02-01-2025");
    QTest::newRow("text layer") << QStringList{QStringLiteral("statement.pdf")} << 0 << "PDF text"
                                << row_line;
    QTest::newRow("scan read by OCR") << QStringList{QStringLiteral("scanned.pdf")} << 0 << "OCR" << row_line;
    QTest::newRow("text layer read by OCR")
        << QStringList{QStringLiteral("--ocr"), QStringLiteral("statement.pdf")} << 0 << "OCR" << row_line;
    QTest::newRow("scan without OCR")
        << QStringList{QStringLiteral("--no-ocr"), QStringLiteral("scanned.pdf")} << 0 << "PDF text"
        << QString();
    QTest::newRow("password") << QStringList{QStringLiteral("--password"), QStringLiteral("Pa55 word"),
                                             QStringLiteral("locked.pdf")}
                              << 0 << "PDF text (password-unlocked)" << row_line;
    QTest::newRow("password needed") << QStringList{QStringLiteral("locked.pdf")} << 1 << QString()
                                     << QString();
    QTest::newRow("not a PDF") << QStringList{QStringLiteral("statement.txt")} << 1 << QString() << QString();
    QTest::newRow("both OCR options")
        << QStringList{QStringLiteral("--ocr"), QStringLiteral("--no-ocr"), QStringLiteral("statement.pdf")}
        << 2 << QString() << QString();
    QTest::newRow("two files") << QStringList{QStringLiteral("statement.pdf"), QStringLiteral("scanned.pdf")}
                               << 2 << QString() << QString();
}

void TestCliPdf::textCommand()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, method);
    QFETCH(QString, printed);
    QStringList command{QStringLiteral("text")};
    for (const QString& argument : arguments)
        command.append(argument.endsWith(QLatin1String(".pdf")) || argument.endsWith(QLatin1String(".txt"))
                           ? file(argument)
                           : argument);
    const auto [exit_code, out, err] = run_command(command);
    QTEST(exit_code, "exit_code");
    if (!method.isEmpty())
        QVERIFY2(err.endsWith(QStringLiteral(": method: %1\n").arg(method)), qPrintable(err));
    else
        QVERIFY(!err.contains(QLatin1String("method:")));
    if (printed.isEmpty()) {
        QVERIFY(out.trimmed().isEmpty());
    } else {
        QVERIFY2(out.contains(printed), qPrintable(out));
        QVERIFY(out.contains(QLatin1String("25,100.00")));
    }
}

QTEST_MAIN(TestCliPdf)
#include "test_cli_pdf.moc"
