#include "statement_generator.h"

#include <QDate>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace statement_generator {

namespace {

double paise(double value)
{
    return std::round(value * 100.0) / 100.0;
}

// What banks write in a narration: channels, counterparties, references.
const QStringList& debit_narrations()
{
    static const QStringList list{
        QStringLiteral("UPI/DR/412345678901/RAJ STORES/YESB/rajstores@ybl"),
        QStringLiteral("NEFT-HDFCN52025040112345-ACME TRADERS"),
        QStringLiteral("ATM WDL SBI ATM MG ROAD PUNE"),
        QStringLiteral("POS 4512XXXXXXXX1234 TOTAL ENERGIES"),
        QStringLiteral("CHQ PAID 000452 KUMAR AND SONS"),
        QStringLiteral("TO TRF SALARY STAFF"),
        QStringLiteral("SMS CHARGES QTR"),
        QStringLiteral("NACH DR LIC OF INDIA"),
        QStringLiteral("IMPS/P2A/509812345678/SHARMA TRADERS"),
        QStringLiteral("CREDIT CARD BILL PAYMENT"),
        QStringLiteral("DEBIT INTEREST ADJ"),
        QStringLiteral("GST PAYMENT CBDT"),
        QStringLiteral("ELECTRICITY BILL MSEDCL"),
    };
    return list;
}

const QStringList& credit_narrations()
{
    static const QStringList list{
        QStringLiteral("NEFT CR-SBIN0001234-BHARAT EXPORTS"),
        QStringLiteral("BY CLG CHQ 000451 GUPTA ENTERPRISES"),
        QStringLiteral("CASH DEPOSIT BY SELF"),
        QStringLiteral("INTEREST CREDIT"),
        QStringLiteral("UPI/CR/509812345678/MEHTA AND CO/ICIC"),
        QStringLiteral("DEBIT CARD REFUND AMAZON"),
        QStringLiteral("RTGS CR-UTIB0000123-PATEL INDUSTRIES"),
        QStringLiteral("IMPS CR SHAH BROTHERS"),
        QStringLiteral("BY TRANSFER FROM FD"),
        QStringLiteral("ATM WITHDRAWAL REVERSAL"),
    };
    return list;
}

const QStringList& wrapped_lines()
{
    static const QStringList list{
        QStringLiteral("PAYMENT FOR INVOICE 1123"), QStringLiteral("RENT MAY"),
        QStringLiteral("GOODS SUPPLIED"),           QStringLiteral("ADVANCE"),
        QStringLiteral("MONTHLY INSTALMENT"),
    };
    return list;
}

const QStringList& letterheads()
{
    static const QStringList list{
        QStringLiteral("THE SAHYADRI SAHAKARI CO-OPERATIVE URBAN BANK LTD"),
        QStringLiteral("SHRI MAHALAXMI CO-OP BANK LTD"),
        QStringLiteral("THE KOLHAPUR DISTRICT CENTRAL CO-OPERATIVE BANK LTD"),
        QStringLiteral("JANATA SAHAKARI BANK LTD"),
    };
    return list;
}

struct Columns
{
    QString date, narration, debit, credit, balance, marker;
    QString serial = {};
};

class Drawer
{
  public:
    explicit Drawer(quint64 seed) : m_random(seed) { m_statement.seed = seed; }

    Statement draw()
    {
        choose_shape();
        draw_rows();
        print();
        return std::move(m_statement);
    }

  private:
    int pick(int n) { return int(m_random.bounded(n)); }
    bool chance(double p) { return m_random.generateDouble() < p; }

    void choose_shape()
    {
        const int s = pick(4);
        m_statement.shape = s == 0   ? Shape::TwoColumns
                            : s == 1 ? Shape::MarkedAmount
                            : s == 2 ? Shape::RuledOcr
                                     : Shape::SignedAmount;
        const int o = pick(4);
        m_statement.opening = o == 0   ? Opening::Above
                              : o == 1 ? Opening::BroughtForward
                              : o == 2 ? Opening::SummaryAtEnd
                                       : Opening::None;
        m_statement.newest_first = chance(0.2);
        m_date_format = QStringList{QStringLiteral("dd/MM/yyyy"), QStringLiteral("dd-MM-yyyy"),
                                    QStringLiteral("dd-MMM-yyyy"), QStringLiteral("dd/MM/yy")}[pick(4)];
        m_value_date = m_statement.shape == Shape::TwoColumns && chance(0.3);
        m_minus_style = pick(2); // a leading or a trailing minus on an overdrawn balance
        // Many statements number their rows in a first column.
        m_serial = m_statement.shape != Shape::RuledOcr && chance(0.2);
        m_letterhead = letterheads()[pick(int(letterheads().size()))];
    }

    void draw_rows()
    {
        const int count = 3 + pick(40);
        // A third of the accounts run into overdraft for a stretch.
        const bool overdrawn = chance(0.3);
        m_opening = overdrawn ? paise(m_random.bounded(2000.0)) : paise(5000.0 + m_random.bounded(200000.0));
        double balance = m_opening;
        QDate date(2025, 1 + pick(12), 1 + pick(28));
        while (int(m_statement.rows.size()) < count) {
            if (chance(0.5))
                date = date.addDays(pick(4));
            core::Transaction row;
            row.date = date.toString(Qt::ISODate);
            // Amounts from a few rupees to lakhs, most in the thousands.
            const double amount = paise(std::pow(10.0, 0.5 + m_random.generateDouble() * 5.0));
            const bool debit = overdrawn ? chance(0.6) : chance(0.55);
            const QStringList& words = debit ? debit_narrations() : credit_narrations();
            row.narration = words[pick(int(words.size()))];
            if (chance(0.2))
                row.narration += QLatin1Char(' ') + wrapped_lines()[pick(int(wrapped_lines().size()))];
            if (debit)
                row.debit = amount;
            else
                row.credit = amount;
            // A balance of exactly nothing reads as "no balance" to a reader: banks print 0.00 rarely.
            const double next = paise(balance - row.debit + row.credit);
            if (std::fabs(next) < 0.005)
                continue;
            row.balance = balance = next;
            if (m_statement.shape == Shape::TwoColumns && chance(0.3))
                row.reference = QStringLiteral("%1").arg(100000 + pick(899999));
            m_statement.rows.push_back(row);
        }
        // Rows of one day give no order to read: such a statement is printed oldest first.
        if (m_statement.rows.front().date == m_statement.rows.back().date)
            m_statement.newest_first = false;
    }

    QString date_text(const QString& iso) const
    {
        return QDate::fromString(iso, Qt::ISODate).toString(m_date_format);
    }

    QString balance_text(double value) const
    {
        if (m_statement.shape == Shape::MarkedAmount)
            return indian_amount(std::fabs(value)) +
                   (value < 0 ? QStringLiteral(" Dr") : QStringLiteral(" Cr"));
        if (value >= 0)
            return indian_amount(value);
        return m_minus_style == 0 ? QLatin1Char('-') + indian_amount(-value)
                                  : indian_amount(-value) + QLatin1Char('-');
    }

    // One printed line of the table, laid out in the shape's columns.
    QString table_line(const Columns& c) const
    {
        if (m_serial)
            return c.serial.leftJustified(6) + table_line_without_serial(c);
        return table_line_without_serial(c);
    }

    QString table_line_without_serial(const Columns& c) const
    {
        switch (m_statement.shape) {
        case Shape::TwoColumns:
            return c.date.leftJustified(m_value_date ? 24 : 12) + c.narration.leftJustified(56) +
                   c.debit.rightJustified(16) + c.credit.rightJustified(16) + c.balance.rightJustified(18);
        case Shape::MarkedAmount:
            return c.date.leftJustified(13) + c.narration.leftJustified(56) + c.debit.rightJustified(16) +
                   QStringLiteral("   ") + c.marker.leftJustified(6) + c.balance.rightJustified(18);
        case Shape::RuledOcr:
            return QStringLiteral("| %1 | %2 | %3 | %4 | %5 |")
                .arg(c.date, c.narration, c.debit, c.credit, c.balance)
                .replace(QStringLiteral("|  |"), QStringLiteral("| |"));
        case Shape::SignedAmount:
            return c.date.leftJustified(13) + c.narration.leftJustified(56) + c.debit.rightJustified(16) +
                   c.balance.rightJustified(18);
        }
        return {};
    }

    QString heading() const
    {
        switch (m_statement.shape) {
        case Shape::TwoColumns: {
            static const QList<Columns> headings{
                {"Date", "Narration", "Withdrawal Amt.", "Deposit Amt.", "Closing Balance", {}},
                {"Txn Date", "Description", "Debit", "Credit", "Balance", {}},
                {"Date", "Particulars", "Withdrawals", "Deposits", "Balance", {}},
                {"Tran Date", "Particulars", "Debit", "Credit", "Balance", {}},
            };
            Columns h = headings[int(m_statement.seed % headings.size())];
            if (m_value_date)
                h.date = h.date.leftJustified(12) + QStringLiteral("Value Date");
            h.serial = QStringLiteral("S.No");
            return table_line(h);
        }
        case Shape::MarkedAmount:
            return table_line({"Date", "Particulars", "Amount", {}, "Balance", "Dr/Cr", "Sl"});
        case Shape::SignedAmount:
            return table_line({"Date", "Description", "Amount (INR)", {}, "Balance (INR)", {}, "#"});
        case Shape::RuledOcr:
            return m_statement.seed % 2
                       ? QStringLiteral("| Txn Date | Particulars | Dr | Cr | Bal |")
                       : QStringLiteral("| Date | Description | Withdrawal | Deposit | Balance |");
        }
        return {};
    }

    QStringList row_lines(const core::Transaction& row)
    {
        QString first = row.narration;
        QString wrapped;
        for (const QString& tail : wrapped_lines()) {
            if (first.endsWith(QLatin1Char(' ') + tail)) {
                first.chop(tail.size() + 1);
                wrapped = tail;
            }
        }
        Columns c;
        c.serial = QString::number(++m_serial_number);
        c.date = date_text(row.date);
        if (m_value_date)
            c.date = c.date.leftJustified(12) + c.date;
        c.narration = row.reference.isEmpty() ? first : first.leftJustified(40) + row.reference;
        const double amount = row.debit > 0 ? row.debit : row.credit;
        if (m_statement.shape == Shape::MarkedAmount) {
            c.debit = indian_amount(amount);
            c.marker = row.debit > 0 ? QStringLiteral("Dr") : QStringLiteral("Cr");
        } else if (m_statement.shape == Shape::SignedAmount) {
            c.debit = row.debit > 0 ? QLatin1Char('-') + indian_amount(amount) : indian_amount(amount);
        } else {
            c.debit = row.debit > 0 ? indian_amount(row.debit) : QString();
            c.credit = row.credit > 0 ? indian_amount(row.credit) : QString();
        }
        c.balance = balance_text(row.balance);
        QStringList lines{table_line(c)};
        if (!wrapped.isEmpty()) {
            if (m_statement.shape == Shape::RuledOcr)
                lines << QStringLiteral("| | %1 | | | |").arg(wrapped);
            else
                lines << QString((m_serial ? 6 : 0) + (m_value_date                             ? 24
                                                       : m_statement.shape == Shape::TwoColumns ? 12
                                                                                                : 13),
                                 QLatin1Char(' ')) +
                             wrapped;
        }
        return lines;
    }

    void print()
    {
        QStringList out;
        const core::Transactions& rows = m_statement.rows;
        double debits = 0.0, credits = 0.0;
        int debit_count = 0, credit_count = 0;
        for (const core::Transaction& row : rows) {
            debits += row.debit;
            credits += row.credit;
            debit_count += row.debit > 0;
            credit_count += row.credit > 0;
        }
        const double closing = rows.empty() ? m_opening : rows.back().balance;
        const QDate from = QDate::fromString(rows.front().date, Qt::ISODate);
        const QDate to = QDate::fromString(rows.back().date, Qt::ISODate);

        // A NetBanking page printed from a browser carries the print time on top.
        if (chance(0.1))
            out << QStringLiteral("%1, %2:%3                     Account Statement")
                       .arg(to.addDays(3).toString(QStringLiteral("dd/MM/yyyy")))
                       .arg(9 + pick(10), 2, 10, QLatin1Char('0'))
                       .arg(pick(60), 2, 10, QLatin1Char('0'));
        auto letterhead = [&] {
            if (m_statement.shape == Shape::RuledOcr)
                out << QStringLiteral("| %1 |").arg(m_letterhead);
            else
                out << m_letterhead;
            out << QStringLiteral("Statement of Account for A/c No. 0012003%1 from %2 to %3")
                       .arg(100 + pick(900))
                       .arg(from.toString(QStringLiteral("dd/MM/yyyy")),
                            to.toString(QStringLiteral("dd/MM/yyyy")));
        };
        letterhead();
        out << QStringLiteral("Account Name : M/S GUPTA ENTERPRISES")
            << QStringLiteral("Branch : Kothrud, Pune") << QString();
        if (m_statement.opening == Opening::Above)
            out << QStringLiteral("Opening Balance : %1").arg(balance_text(m_opening)) << QString();
        out << heading();
        auto brought_forward = [&] {
            Columns c;
            c.date = date_text(rows.front().date);
            if (m_value_date)
                c.date = c.date.leftJustified(12) + c.date;
            c.narration = QStringLiteral("B/F");
            c.balance = balance_text(m_opening);
            out << table_line(c);
        };
        // The balance brought forward stands before the oldest row.
        if (m_statement.opening == Opening::BroughtForward && !m_statement.newest_first)
            brought_forward();

        QList<core::Transaction> printed(rows.begin(), rows.end());
        if (m_statement.newest_first)
            std::reverse(printed.begin(), printed.end());
        const int per_page = 12 + pick(20);
        int page = 1;
        for (qsizetype i = 0; i < printed.size(); ++i) {
            if (i > 0 && i % per_page == 0) {
                out << QString() << QStringLiteral("Page %1").arg(page++) << QString();
                if (chance(0.5))
                    letterhead();
                out << heading();
            }
            out << row_lines(printed[i]);
        }

        if (m_statement.opening == Opening::BroughtForward && m_statement.newest_first)
            brought_forward();
        m_statement.totals_printed = false;
        if (chance(0.4)) {
            Columns c;
            c.narration = QStringLiteral("Total");
            c.debit = indian_amount(paise(debits));
            c.credit = indian_amount(paise(credits));
            if (m_statement.shape == Shape::TwoColumns || m_statement.shape == Shape::RuledOcr)
                out << table_line(c);
            else
                out << QStringLiteral("Total Debits : %1      Total Credits : %2").arg(c.debit, c.credit);
            m_statement.totals_printed = true;
        }
        if (chance(0.15))
            out << QString() << QStringLiteral("Available Balance: %1 (INR)").arg(balance_text(closing));
        const core::Transaction& oldest = rows.front();
        const bool any_minus =
            std::any_of(rows.begin(), rows.end(), [](const auto& r) { return r.debit > 0; });
        m_statement.oldest_side_printed =
            m_statement.opening != Opening::None || m_statement.totals_printed ||
            m_statement.shape != Shape::SignedAmount || oldest.debit > 0 || any_minus;
        if (m_statement.opening == Opening::SummaryAtEnd) {
            out << QString() << QStringLiteral("STATEMENT SUMMARY :-")
                << QStringLiteral("Opening Balance      Dr Count     Cr Count          Debits         "
                                  "Credits    Closing Bal")
                << QStringLiteral("%1%2%3%4%5%6")
                       .arg(balance_text(m_opening).leftJustified(21))
                       .arg(debit_count, -13)
                       .arg(credit_count, -13)
                       .arg(indian_amount(paise(debits)).rightJustified(10))
                       .arg(indian_amount(paise(credits)).rightJustified(16))
                       .arg(balance_text(closing).rightJustified(15));
            m_statement.totals_printed = true;
        } else if (chance(0.5)) {
            out << QString() << QStringLiteral("Closing Balance : %1").arg(balance_text(closing));
        }
        // Other sections of the same document, after the table.
        if (chance(0.1)) {
            out << QString() << QStringLiteral("LOAN DETAILS")
                << QStringLiteral("Sanction Date    Limit       EMI        Tenure   Instalments Paid")
                << QStringLiteral("%1   24000.00    4189.00    6M       16")
                       .arg(from.addYears(-4).toString(QStringLiteral("dd-MM-yyyy")));
        }
        out << QString()
            << QStringLiteral("This is a computer generated statement and does not require signature.");
        m_statement.text = out.join(QLatin1Char('\n'));
    }

    QRandomGenerator m_random;
    Statement m_statement;
    QString m_date_format;
    QString m_letterhead;
    bool m_value_date = false;
    bool m_serial = false;
    int m_serial_number = 0;
    int m_minus_style = 0;
    double m_opening = 0.0;
};

} // namespace

QString indian_amount(double value)
{
    const qint64 total = qRound64(std::fabs(value) * 100.0);
    QString whole = QString::number(total / 100);
    // The last three digits, then groups of two: 1,23,45,678.
    if (whole.size() > 3) {
        QString grouped = whole.right(3);
        whole.chop(3);
        while (whole.size() > 2) {
            grouped.prepend(whole.right(2) + QLatin1Char(','));
            whole.chop(2);
        }
        whole = whole + QLatin1Char(',') + grouped;
    }
    return (value < 0 ? QStringLiteral("-") : QString()) + whole + QLatin1Char('.') +
           QStringLiteral("%1").arg(total % 100, 2, 10, QLatin1Char('0'));
}

QString Statement::description() const
{
    static const char* shapes[] = {"two columns", "marked amount", "ruled OCR", "signed amount"};
    static const char* openings[] = {"opening above", "B/F line", "opening in the summary", "no opening"};
    return QStringLiteral("seed %1 (%2, %3%4%5)")
        .arg(seed)
        .arg(QLatin1String(shapes[int(shape)]), QLatin1String(openings[int(opening)]),
             newest_first ? QStringLiteral(", newest first") : QString(),
             totals_printed ? QStringLiteral(", totals printed") : QString());
}

Statement generate(quint64 seed)
{
    return Drawer(seed).draw();
}

} // namespace statement_generator
