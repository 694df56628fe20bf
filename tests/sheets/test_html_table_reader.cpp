// The HTML-table reader on pages as report generators write them (tags left
// open, entities, spans, scripts), its bounds, and tab-separated and UTF-16
// text through the CSV reader.
#include "core/transaction.h"
#include "sheets/csv_reader.h"
#include "sheets/html_table_reader.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

using namespace sheets;

namespace {

// A sheet as lists of texts; a cell the page leaves empty (one a span
// covers) reads "<empty>", a cell of any other kind "<not text>".
QList<QStringList> texts(const SheetRows& rows)
{
    QList<QStringList> out;
    for (const SheetRow& row : rows) {
        QStringList cells;
        for (const SheetCell& cell : row) {
            cells.append(cell.kind == SheetCell::Kind::Empty  ? QStringLiteral("<empty>")
                         : cell.kind == SheetCell::Kind::Text ? cell.text
                                                              : QStringLiteral("<not text>"));
        }
        out.append(cells);
    }
    return out;
}

} // namespace

class TestHtmlTableReader : public QObject
{
    Q_OBJECT

  private slots:
    void pages_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QList<QStringList>>("expected");
        QTest::newRow("well-formed")
            << QByteArray("<html><body><table><tr><th>Date</th><th>Balance</th></tr>"
                          "<tr><td>01/04/2025</td><td>1,000.00</td></tr></table></body></html>")
            << QList<QStringList>{{"Date", "Balance"}, {"01/04/2025", "1,000.00"}};
        QTest::newRow("cells and rows left open, upper-case tags")
            << QByteArray("<TABLE><TR><TD>a<TD>b\n<TR><TD>c</TABLE>")
            << QList<QStringList>{{"a", "b"}, {"c"}};
        QTest::newRow("white space as a browser shows it")
            << QByteArray("<table><tr><td>\r\n  NEFT   CR\t ACME  </td><td></td><td>&nbsp;</td></tr></table>")
            << QList<QStringList>{{"NEFT CR ACME", "", ""}};
        QTest::newRow("entities")
            << QByteArray(
                   "<table><tr><td>A&amp;B &lt;x&gt; &quot;q&quot; &#8377;5 &#x20B9;6 &copy; & amp</td>"
                   "</tr></table>")
            << QList<QStringList>{{"A&B <x> \"q\" ₹5 ₹6 &copy; & amp"}};
        QTest::newRow("line breaks in a cell")
            << QByteArray("<table><tr><td>UPI/123<br>SWIGGY<br/><p>PUNE</p>x</td></tr></table>")
            << QList<QStringList>{{"UPI/123\nSWIGGY\nPUNE\nx"}};
        QTest::newRow("spans leave empty cells")
            << QByteArray("<table><tr><td colspan=\"3\">Statement</td><td>x</td></tr>"
                          "<tr><td COLSPAN=2>a</td></tr></table>")
            << QList<QStringList>{{"Statement", "<empty>", "<empty>", "x"}, {"a", "<empty>"}};
        QTest::newRow("scripts, styles and comments are no text")
            << QByteArray("<html><head><style>td { color: red } <td>no</td></style>"
                          "<script>if (a < b) document.write('<td>no</td>');</script></head>"
                          "<body><table><tr><td>yes<!-- <td>no</td> --></td></tr></table></body></html>")
            << QList<QStringList>{{"yes"}};
        QTest::newRow("text outside cells is left out, tables follow one another")
            << QByteArray("<h3>HDFC BANK</h3><table><tr><td>Account</td></tr></table>between"
                          "<table><tr><td>Date</td></tr><tr></tr></table>")
            << QList<QStringList>{{"Account"}, {"Date"}, {}};
        QTest::newRow("a stray < and a > inside an attribute")
            << QByteArray("<table><tr><td title=\"a>b\">1 < 2</td><td>x <- y</td></tr></table>")
            << QList<QStringList>{{"1 < 2", "x <- y"}};
        QTest::newRow("a cell without a row")
            << QByteArray("<table><td>a</td><td>b</td></table>") << QList<QStringList>{{"a", "b"}};
        QTest::newRow("the charset the page names")
            << QByteArray("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                          "charset=windows-1252\"></head><table><tr><td>\x80 5 caf\xE9</td></tr></table>")
            << QList<QStringList>{{"€ 5 café"}};
        QTest::newRow("a tag cut off at the end")
            << QByteArray("<table><tr><td>a</td><td title=\"x") << QList<QStringList>{{"a"}};
        QTest::newRow("no table") << QByteArray("<html><body>nothing</body></html>") << QList<QStringList>{};
    }
    void pages()
    {
        QFETCH(QByteArray, page);
        QFETCH(QList<QStringList>, expected);
        QCOMPARE(texts(parse_html_table_data(page)), expected);
    }

    void bounds()
    {
        SheetLimits limits;
        limits.max_cells = 5;
        QCOMPARE(parse_html_table_data("<table><tr><td>1<td>2<td>3<td>4<td>5</table>", limits).size(),
                 size_t(1));
        QVERIFY_THROWS_EXCEPTION(core::UserError,
                                 parse_html_table_data("<table><tr><td>1<td>2<td>3<td>4<td>5<td>6", limits));
        // A span counts every cell it covers, and no row is wider than a sheet.
        QVERIFY_THROWS_EXCEPTION(core::UserError,
                                 parse_html_table_data("<table><tr><td colspan=9>a</td></tr>", limits));
        QVERIFY_THROWS_EXCEPTION(
            core::UserError,
            parse_html_table_data("<table><tr><td colspan=16384>a</td><td>b</td></tr>", SheetLimits{}));
        limits = SheetLimits{};
        limits.max_bytes = 10;
        QVERIFY_THROWS_EXCEPTION(core::UserError, parse_html_table_data("<table><tr><td>a</td>", limits));
    }

    void tab_separated_text_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QList<QStringList>>("expected");
        QTest::newRow("tabs, commas inside fields")
            << QByteArray("Date\tNarration\tBalance\r\n01/04/2025\tNEFT, ACME\t1,00,000.00\r\n")
            << QList<QStringList>{{"Date", "Narration", "Balance"},
                                  {"01/04/2025", "NEFT, ACME", "1,00,000.00"}};
        QTest::newRow("quoted field with a tab and a line break")
            << QByteArray("a\t\"b\tc\nd\"\t\r\n") << QList<QStringList>{{"a", "b\tc\nd", ""}};
        const QString text = QStringLiteral("Date\tNarration\n05/01/2025\t₹ UPI\n");
        QStringEncoder le(QStringEncoder::Utf16LE);
        QTest::newRow("UTF-16, little-endian, with its mark")
            << QByteArray("\xFF\xFE") + QByteArray(le(text))
            << QList<QStringList>{{"Date", "Narration"}, {"05/01/2025", "₹ UPI"}};
        QStringEncoder be(QStringEncoder::Utf16BE);
        QTest::newRow("UTF-16, big-endian, with its mark")
            << QByteArray("\xFE\xFF") + QByteArray(be(text))
            << QList<QStringList>{{"Date", "Narration"}, {"05/01/2025", "₹ UPI"}};
    }
    void tab_separated_text()
    {
        QFETCH(QByteArray, data);
        QFETCH(QList<QStringList>, expected);
        QCOMPARE(texts(parse_csv_data(data, {}, u'\t')), expected);
    }

    void tab_separated_messages_name_the_kind()
    {
        try {
            parse_csv_data("a\t\"b", {}, u'\t');
            QFAIL("the text was read");
        } catch (const core::UserError& error) {
            QCOMPARE(error.message(),
                     QStringLiteral("The tab-separated file has a quoted field that is never closed "
                                    "(it opens on line 1)."));
        }
    }
};

QTEST_GUILESS_MAIN(TestHtmlTableReader)
#include "test_html_table_reader.moc"
