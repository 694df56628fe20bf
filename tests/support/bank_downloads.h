// NetBanking downloads of HDFC, ICICI and SBI as the banks lay them out
// (their banner lines above the header, their header words, their footers),
// with the rows a reader must find in them, and writers of the same sheet as
// an .xlsx workbook, an Excel 97-2003 .xls, an HTML table and tab-separated
// text. A test judges each reader by the rows it wrote itself.
#pragma once

#include "sheets/xlsx_writer.h"
#include "xls_workbook.h"

#include <QDate>
#include <QFile>
#include <QStringList>
#include <variant>
#include <vector>

namespace test_support {

// A date the bank writes as a date cell in its .xls (a number with a date
// format); other kinds carry the text `shown`.
struct DownloadDate
{
    QDate date;
    QString shown;
};

using DownloadCell = std::variant<QString, double, DownloadDate>;
using DownloadRow = std::vector<DownloadCell>;

struct DownloadRowTruth
{
    QString date; // yyyy-MM-dd
    QString narration;
    QString reference;
    double debit;
    double credit;
    double balance;
};

struct BankDownload
{
    QString bank;
    std::vector<DownloadRow> rows;
    std::vector<DownloadRowTruth> truth;
};

inline std::vector<BankDownload> bank_downloads()
{
    const QString none;
    std::vector<BankDownload> downloads;

    // HDFC: text dates (dd/mm/yy), a line of asterisks under the header and
    // over the summary.
    downloads.push_back(
        {QStringLiteral("HDFC"),
         {{QStringLiteral("HDFC BANK Ltd.")},
          {QStringLiteral("Page No .:     1")},
          {QStringLiteral("Statement of accounts")},
          {QStringLiteral("M/S. ACME TRADERS"), none, none, none,
           QStringLiteral("Account No :50100123456789")},
          {},
          {"Date", "Narration", "Chq./Ref.No.", "Value Dt", "Withdrawal Amt.", "Deposit Amt.",
           "Closing Balance"},
          {"********", "********", "********", "********", "********", "********", "********"},
          {"01/04/25", "UPI-SWIGGY-SWIGGY8@YBL-YESB0YBLUPI-509112345678-PAYMENT", "0000509112345678",
           "02/04/25", 450.0, none, 49550.0},
          {"03/04/25", "NEFT CR-HDFC0000123-A&B TRADERS PVT LTD-APRIL INVOICE", "HDFCN52025040312345",
           "03/04/25", none, 25000.0, 74550.0},
          {"05/04/25", "ATW-416021XXXXXX1234-S1ANPN12-PUNE", "0000000000004567", "06/04/25", 2000.0, none,
           72550.0},
          {"07/04/25", "CHQ PAID-MICR CTS-CH-RAVI KUMAR", "000123", "07/04/25", 12345.67, none, 60204.33},
          {"********", "********", "********", "********", "********", "********", "********"},
          {QStringLiteral("STATEMENT SUMMARY  :-")}},
         {{"2025-04-01", "UPI-SWIGGY-SWIGGY8@YBL-YESB0YBLUPI-509112345678-PAYMENT", "0000509112345678", 450,
           0, 49550},
          {"2025-04-03", "NEFT CR-HDFC0000123-A&B TRADERS PVT LTD-APRIL INVOICE", "HDFCN52025040312345", 0,
           25000, 74550},
          {"2025-04-05", "ATW-416021XXXXXX1234-S1ANPN12-PUNE", "0000000000004567", 2000, 0, 72550},
          {"2025-04-07", "CHQ PAID-MICR CTS-CH-RAVI KUMAR", "000123", 12345.67, 0, 60204.33}}});

    // ICICI: the table starts in column B; a serial number column; dates as text.
    downloads.push_back(
        {QStringLiteral("ICICI"),
         {{none, QStringLiteral("DETAILED STATEMENT")},
          {none, QStringLiteral("Transactions List - ACME TRADERS (INR) - XXXXXXXX1234")},
          {},
          {none, "S No.", "Value Date", "Transaction Date", "Cheque Number", "Transaction Remarks",
           "Withdrawal Amount (INR )", "Deposit Amount (INR )", "Balance (INR )"},
          {none, 1.0, "02/04/2025", "01/04/2025", "-", "UPI/509112345678/PAYMENT/SWIGGY/YESB", 450.0, 0.0,
           49550.0},
          {none, 2.0, "03/04/2025", "03/04/2025", "-", "NEFT-ICICN52025040312-A&B TRADERS", 0.0, 25000.0,
           74550.0},
          {none, 3.0, "05/04/2025", "05/04/2025", "004567", "CLG/RAVI KUMAR/004567", 1500.5, 0.0, 73049.5},
          {},
          {none, QStringLiteral("Legends Used in Account Statement")}},
         {{"2025-04-01", "UPI/509112345678/PAYMENT/SWIGGY/YESB", "-", 450, 0, 49550},
          {"2025-04-03", "NEFT-ICICN52025040312-A&B TRADERS", "-", 0, 25000, 74550},
          {"2025-04-05", "CLG/RAVI KUMAR/004567", "004567", 1500.5, 0, 73049.5}}});

    // SBI: account details above, transaction dates as date cells.
    downloads.push_back(
        {QStringLiteral("SBI"),
         {{QStringLiteral("Account Name"), QStringLiteral(":ACME TRADERS")},
          {QStringLiteral("Address"), QStringLiteral(":12 MG ROAD PUNE")},
          {QStringLiteral("Account Number"), QStringLiteral(":_00000012345678901")},
          {QStringLiteral("IFS Code"), QStringLiteral(":SBIN0001234")},
          {QStringLiteral("Balance as on 1 Apr 2025"), QStringLiteral(":50,000.00")},
          {},
          {QStringLiteral("Account Statement from 1 Apr 2025 to 30 Apr 2025")},
          {},
          {"Txn Date", "Value Date", "Description", "Ref No./Cheque No.", "Debit", "Credit", "Balance"},
          {DownloadDate{QDate(2025, 4, 1), "1 Apr 2025"}, "1 Apr 2025",
           "TO TRANSFER-UPI/DR/509112345678/SWIGGY/YESB/swiggy8@ybl/Payment-", "TRANSFER TO 4897691162091",
           450.0, none, 49550.0},
          {DownloadDate{QDate(2025, 4, 3), "3 Apr 2025"}, "3 Apr 2025",
           "BY TRANSFER-NEFT*HDFC0000123*N0930*A&B TRADERS-", "TRANSFER FROM 3199410044308", none, 25000.0,
           74550.0},
          {DownloadDate{QDate(2025, 4, 10), "10 Apr 2025"}, "10 Apr 2025", "ATM WDL-ATM CASH 1234 PUNE-",
           none, 10000.0, none, 64550.0},
          {},
          {QStringLiteral("**This is a computer generated statement and does not require a signature.")}},
         {{"2025-04-01", "TO TRANSFER-UPI/DR/509112345678/SWIGGY/YESB/swiggy8@ybl/Payment",
           "TRANSFER TO 4897691162091", 450, 0, 49550},
          {"2025-04-03", "BY TRANSFER-NEFT*HDFC0000123*N0930*A&B TRADERS", "TRANSFER FROM 3199410044308", 0,
           25000, 74550},
          {"2025-04-10", "ATM WDL-ATM CASH 1234 PUNE", "", 10000, 0, 64550}}});
    return downloads;
}

// Numbers as the banks' text downloads print them: two decimals.
inline QString download_text(const DownloadCell& cell)
{
    if (const QString* text = std::get_if<QString>(&cell))
        return *text;
    if (const DownloadDate* date = std::get_if<DownloadDate>(&cell))
        return date->shown;
    return QString::number(std::get<double>(cell), 'f', 2);
}

// Row 1 of the writer's sheet is its bold header: the download's first line.
inline void write_download_xlsx(const QString& path, const BankDownload& download)
{
    sheets::WorkbookSheet sheet;
    sheet.name = QStringLiteral("Statement");
    for (const DownloadCell& cell : download.rows.front())
        sheet.headers.append(download_text(cell));
    for (size_t r = 1; r < download.rows.size(); ++r) {
        std::vector<sheets::WorkbookValue> row;
        for (const DownloadCell& cell : download.rows[r]) {
            if (const double* number = std::get_if<double>(&cell))
                row.emplace_back(*number);
            else
                row.emplace_back(download_text(cell));
        }
        sheet.rows.push_back(std::move(row));
    }
    sheets::write_xlsx_workbook(path, sheet);
}

inline void write_download_xls(const QString& path, const BankDownload& download)
{
    XlsRows rows;
    for (const DownloadRow& source : download.rows) {
        std::vector<XlsValue> row;
        for (const DownloadCell& cell : source) {
            if (const double* number = std::get_if<double>(&cell))
                row.emplace_back(*number);
            else if (const DownloadDate* date = std::get_if<DownloadDate>(&cell))
                row.emplace_back(XlsFormatted{double(QDate(1899, 12, 30).daysTo(date->date)), "d mmm yyyy"});
            else if (std::get<QString>(cell).isEmpty())
                row.emplace_back(std::monostate{});
            else
                row.emplace_back(std::get<QString>(cell));
        }
        rows.push_back(std::move(row));
    }
    write_xls_workbook(path, rows);
}

// As NetBanking sites serve it: a page of one table, header cells as <th>,
// the narration's "&" as an entity, an empty cell as &nbsp;.
inline QByteArray download_html(const BankDownload& download)
{
    QString html = QStringLiteral(
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n<html><head>"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
        "<style>td { mso-number-format:\"\\@\"; }</style></head>\r\n<body><table border=\"1\">\r\n");
    for (const DownloadRow& row : download.rows) {
        html += QStringLiteral("<tr>");
        for (const DownloadCell& cell : row) {
            QString text = download_text(cell).toHtmlEscaped();
            html += QStringLiteral("<td>%1</td>").arg(text.isEmpty() ? QStringLiteral("&nbsp;") : text);
        }
        html += QStringLiteral("</tr>\r\n");
    }
    html += QStringLiteral("</table></body></html>\r\n");
    return html.toUtf8();
}

inline QByteArray download_tab_separated(const BankDownload& download)
{
    QStringList lines;
    for (const DownloadRow& row : download.rows) {
        QStringList cells;
        for (const DownloadCell& cell : row)
            cells.append(download_text(cell));
        lines.append(cells.join(QLatin1Char('\t')));
    }
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

inline void write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace test_support
