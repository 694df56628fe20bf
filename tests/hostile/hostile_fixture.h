// What the tests of hostile inputs share: the outcome of an entry point
// (rows or the user's message), files and zips written for them, a workbook
// to break, and a main() that bounds the process's memory.
#pragma once

#include "core/transaction.h"

#include <QFile>
#include <QGuiApplication>
#include <QList>
#include <QTest>

#include <sys/resource.h>
#include <zip.h>

#include <functional>
#include <optional>

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool UNDER_ASAN = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool UNDER_ASAN = true;
#else
inline constexpr bool UNDER_ASAN = false;
#endif
#else
inline constexpr bool UNDER_ASAN = false;
#endif

// What an entry point made of a file: its rows, or the message it gave.
struct Outcome
{
    core::Transactions rows;
    QString method;
    std::optional<QString> error;
    bool password_required = false;
};

inline Outcome outcome_of(const std::function<std::pair<core::Transactions, QString>()>& read)
{
    Outcome outcome;
    try {
        std::tie(outcome.rows, outcome.method) = read();
    } catch (const core::PdfPasswordRequired& error) {
        outcome.error = error.message();
        outcome.password_required = true;
    } catch (const core::UserError& error) {
        outcome.error = error.message();
    }
    return outcome;
}

inline bool write_file(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A zip of named parts; a part's data is written `repeat` times so that large
// entries never sit in memory whole.
struct Part
{
    QByteArray name;
    QByteArray data;
    int repeat = 1;
    QByteArray head = {};
    QByteArray tail = {};
};

inline bool write_zip(const QString& path, const QList<Part>& parts)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (const Part& part : parts) {
        zip_fileinfo info{};
        ok = ok && zipOpenNewFileInZip64(zip, part.name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                         Z_DEFLATED, Z_BEST_SPEED, 1) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zip, part.head.constData(), unsigned(part.head.size())) == ZIP_OK;
        for (int i = 0; ok && i < part.repeat; ++i)
            ok = zipWriteInFileInZip(zip, part.data.constData(), unsigned(part.data.size())) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zip, part.tail.constData(), unsigned(part.tail.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

inline const QByteArray RELS =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
inline const QByteArray WORKBOOK =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"Statement\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
inline const QByteArray WORKBOOK_RELS =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
inline const QByteArray SHEET_START =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<sheetData>";
inline const QByteArray SHEET_END = "</sheetData></worksheet>";
inline const QByteArray STATEMENT_ROWS =
    "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Date</t></is></c><c r=\"B1\" "
    "t=\"inlineStr\"><is><t>Narration"
    "</t></is></c><c r=\"C1\" t=\"inlineStr\"><is><t>Debit</t></is></c><c r=\"D1\" "
    "t=\"inlineStr\"><is><t>Credit"
    "</t></is></c><c r=\"E1\" t=\"inlineStr\"><is><t>Balance</t></is></c></row>"
    "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>05/01/2025</t></is></c><c r=\"B2\" "
    "t=\"inlineStr\"><is><t>"
    "NEFT IN</t></is></c><c r=\"D2\"><v>100.5</v></c><c r=\"E2\"><v>600.5</v></c></row>";

// A workbook of one sheet whose part is `sheet` as given (no part when null).
inline QList<Part> workbook(const std::optional<QByteArray>& sheet)
{
    QList<Part> parts{
        {"_rels/.rels", RELS}, {"xl/workbook.xml", WORKBOOK}, {"xl/_rels/workbook.xml.rels", WORKBOOK_RELS}};
    if (sheet)
        parts.append({"xl/worksheets/sheet1.xml", *sheet});
    return parts;
}

// A workbook whose sheet holds `rows` repeated `repeat` times.
inline QList<Part> workbook(const QByteArray& rows, int repeat)
{
    QList<Part> parts = workbook(QByteArray());
    parts.last() = {"xl/worksheets/sheet1.xml", rows, repeat, SHEET_START, SHEET_END};
    return parts;
}

// The main() of each hostile test: QTest's, with a GUI application, in a
// process of bounded memory. A reader that tried to hold a bomb whole would
// fail here instead of taking the machine. AddressSanitizer reserves
// terabytes of address space for its shadow memory, so its builds run
// without the limit.
#define HOSTILE_TEST_MAIN(TestClass)                                                                         \
    int main(int argc, char* argv[])                                                                         \
    {                                                                                                        \
        if (!UNDER_ASAN) {                                                                                   \
            const rlimit limit{2ULL << 30, 2ULL << 30};                                                      \
            setrlimit(RLIMIT_AS, &limit);                                                                    \
        }                                                                                                    \
        QGuiApplication app(argc, argv);                                                                     \
        TestClass test;                                                                                      \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
