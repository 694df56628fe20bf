// The ruled-table finder on page geometry drawn by hand: rules and words in,
// rows of cell texts out, no PDF involved.
#include "document_text/ruled_tables.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace document_text;

namespace {

// Edges, not cells: four column edges bound three columns 70, 180 and 100 points wide, and four
// row edges bound three rows of 20 points. Loops over cells therefore stop one short of size().
// Row 0 has the smallest y, so y grows down the page.
const std::vector<double> COLUMNS{50, 120, 300, 400};
const std::vector<double> ROWS{100, 120, 140, 160};

// A word of 5-point wide characters with its baseline box at (x, y).
PageWord word_at(const QString& text, double x, double y)
{
    PageWord word;
    word.text = text;
    word.box = QRectF(x, y, 5.0 * double(text.size()), 8.0);
    // The loop runs to size() inclusive because n characters have n + 1 edges: character i lies
    // between edges i and i + 1. "ab" at x = 10 gives 10, 15, 20.
    for (qsizetype i = 0; i <= text.size(); ++i)
        word.char_edges.push_back(x + 5.0 * double(i));
    return word;
}

// Words at the top left of a cell of the COLUMNS x ROWS grid.
void put(PageGeometry& page, int row, int column, const QString& text)
{
    // The offsets keep a word clear of the rules: 3 points in from the left, and 5 down, so its
    // 8-point box in row 0 covers y 105 to 113 of 100 to 120.
    double x = COLUMNS[size_t(column)] + 3;
    for (const QString& part : text.split(QLatin1Char(' '))) {
        page.words.push_back(word_at(part, x, ROWS[size_t(row)] + 5));
        // Each part becomes a word of its own, 4 points after the one before. "NEFT ACME" in
        // column 1 puts NEFT at 123 to 143 and ACME at 147, so the space in an expected cell text
        // has to come from the finder.
        x += 5.0 * double(part.size()) + 4;
    }
}

// The end points go in unchecked, which lets the tests pass diagonal, NaN and infinite rules
// through here too.
void rule(PageGeometry& page, double x0, double y0, double x1, double y1)
{
    page.rules.emplace_back(QPointF(x0, y0), QPointF(x1, y1));
}

// Every row and column rule of the grid, optionally without its outer frame.
PageGeometry grid(bool left = true, bool right = true, bool top = true, bool bottom = true)
{
    PageGeometry page;
    for (size_t i = 0; i < ROWS.size(); ++i) {
        // Only the border rule itself is left out. The rules crossing it keep their full length,
        // so without the left border the row rules still start at x = 50, and their ends are all
        // that marks the missing edge.
        if ((i == 0 && !top) || (i + 1 == ROWS.size() && !bottom))
            continue;
        rule(page, COLUMNS.front(), ROWS[i], COLUMNS.back(), ROWS[i]);
    }
    for (size_t i = 0; i < COLUMNS.size(); ++i) {
        if ((i == 0 && !left) || (i + 1 == COLUMNS.size() && !right))
            continue;
        rule(page, COLUMNS[i], ROWS.front(), COLUMNS[i], ROWS.back());
    }
    return page;
}

void fill_cells(PageGeometry& page)
{
    put(page, 0, 0, QStringLiteral("Date"));
    put(page, 0, 1, QStringLiteral("Narration"));
    put(page, 0, 2, QStringLiteral("Balance"));
    put(page, 1, 0, QStringLiteral("01-04-2025"));
    put(page, 1, 1, QStringLiteral("NEFT ACME"));
    put(page, 1, 2, QStringLiteral("1,000.00"));
    put(page, 2, 0, QStringLiteral("02-04-2025"));
    put(page, 2, 1, QStringLiteral("UPI RAJ"));
    put(page, 2, 2, QStringLiteral("900.00"));
}

// The cell texts of fill_cells(), row by row. The two must change together, since several tests
// compare against this constant.
const TableRows FILLED{
    {QStringLiteral("Date"), QStringLiteral("Narration"), QStringLiteral("Balance")},
    {QStringLiteral("01-04-2025"), QStringLiteral("NEFT ACME"), QStringLiteral("1,000.00")},
    {QStringLiteral("02-04-2025"), QStringLiteral("UPI RAJ"), QStringLiteral("900.00")},
};

} // namespace

// Each test draws its own PageGeometry, hands it to _find_ruled_tables() and checks the tables,
// the page text or both; no state is kept between tests. QTest runs the private slots, and feeds a
// slot from the one of the same name ending in _data, once per row.
class TestRuledTables : public QObject
{
    Q_OBJECT

  private slots:
    void framed_and_open_tables_data()
    {
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("top");
        QTest::addColumn<bool>("bottom");
        QTest::newRow("full frame") << true << true << true << true;
        QTest::newRow("no left border") << false << true << true << true;
        QTest::newRow("no right border") << true << false << true << true;
        QTest::newRow("no left or right border") << false << false << true << true;
        QTest::newRow("no closing rule") << true << true << true << false;
        QTest::newRow("no top rule") << true << true << false << true;
    }
    void framed_and_open_tables()
    {
        QFETCH(bool, left);
        QFETCH(bool, right);
        QFETCH(bool, top);
        QFETCH(bool, bottom);
        PageGeometry page = grid(left, right, top, bottom);
        fill_cells(page);
        const PageTables found = _find_ruled_tables(page);
        // QCOMPARE leaves the function on a mismatch, so first() below is not reached with an
        // empty list.
        QCOMPARE(found.tables.size(), 1);
        QCOMPARE(found.tables.first(), FILLED);
    }

    void boxes_drawn_as_fills_make_the_same_table()
    {
        PageGeometry page;
        // Neighbouring boxes share their sides, so every inner edge of the grid arrives twice and
        // must still count as one rule.
        for (size_t r = 0; r + 1 < ROWS.size(); ++r)
            for (size_t c = 0; c + 1 < COLUMNS.size(); ++c)
                page.boxes.emplace_back(QPointF(COLUMNS[c], ROWS[r]), QPointF(COLUMNS[c + 1], ROWS[r + 1]));
        fill_cells(page);
        QCOMPARE(_find_ruled_tables(page).tables, QList<TableRows>{FILLED});
    }

    void rules_a_little_apart_are_one_rule()
    {
        PageGeometry page = grid();
        // Each column rule drawn in two pieces, a point off and with a gap.
        for (QLineF& line : page.rules) {
            // Equal x at both ends picks out a vertical rule. grid() adds the row rules first, so
            // the first match is the left border at x = 50.
            if (line.p1().x() == line.p2().x()) {
                const double x = line.p1().x();
                // The border becomes a piece at x = 51 from y 100 to 131 and one at 49.5 from 133
                // to 160: 1.5 points apart sideways, with a 2-point gap inside the middle row.
                line = QLineF(x + 1.0, ROWS.front(), x + 1.0, 131.0);
                page.rules.emplace_back(QPointF(x - 0.5, 133.0), QPointF(x - 0.5, ROWS.back()));
                // emplace_back may reallocate the vector being iterated, which would leave the
                // loop's iterators and `line` dangling. The loop must end here, and `line` has to
                // be assigned before the append.
                break;
            }
        }
        fill_cells(page);
        QCOMPARE(_find_ruled_tables(page).tables, QList<TableRows>{FILLED});
    }

    void spanning_header_and_cell_of_two_lines()
    {
        PageGeometry page;
        // Header row: "Amounts" spans the two right columns (no rule between them there).
        for (double y : ROWS)
            rule(page, COLUMNS.front(), y, COLUMNS.back(), y);
        rule(page, COLUMNS[0], ROWS.front(), COLUMNS[0], ROWS.back());
        rule(page, COLUMNS[1], ROWS.front(), COLUMNS[1], ROWS.back());
        // Starting at the second row edge leaves the header without a divider at x = 300. The
        // spanning text is expected in the first column it covers, with an empty string in the
        // next, so that each row keeps three cells.
        rule(page, COLUMNS[2], ROWS[1], COLUMNS[2], ROWS.back());
        rule(page, COLUMNS[3], ROWS.front(), COLUMNS[3], ROWS.back());
        put(page, 0, 0, QStringLiteral("Date"));
        put(page, 0, 1, QStringLiteral("Amounts"));
        put(page, 1, 0, QStringLiteral("01-04-2025"));
        put(page, 1, 1, QStringLiteral("500.00"));
        put(page, 1, 2, QStringLiteral("1,500.00"));
        // Row 3 is 20 points high: a narration of two lines 9 points apart.
        page.words.push_back(word_at(QStringLiteral("NEFT"), COLUMNS[0] + 3, ROWS[2] + 1));
        // The boxes cover y 141 to 149 and 150 to 158, so they do not overlap and count as two
        // lines, joined by a newline in the cell.
        page.words.push_back(word_at(QStringLiteral("ACME"), COLUMNS[0] + 3, ROWS[2] + 10));
        put(page, 2, 2, QStringLiteral("2,000.00"));
        const TableRows expected{
            {QStringLiteral("Date"), QStringLiteral("Amounts"), QString()},
            {QStringLiteral("01-04-2025"), QStringLiteral("500.00"), QStringLiteral("1,500.00")},
            {QStringLiteral("NEFT\nACME"), QString(), QStringLiteral("2,000.00")},
        };
        QCOMPARE(_find_ruled_tables(page).tables, QList<TableRows>{expected});
    }

    void a_word_across_a_column_rule_is_cut_at_it()
    {
        PageGeometry page = grid();
        // "ACME1,000.00" glued by the text layer: "ACME" ends at 297, the amount starts at 302.
        PageWord glued = word_at(QStringLiteral("ACME1,000.00"), 277.0, ROWS[1] + 5);
        // Shifting edges 4 and up moves the "1" to 302 but also stretches the "E" to 292 to 302,
        // across the rule at 300. The cut must still fall after the "E".
        for (size_t i = 4; i < glued.char_edges.size(); ++i)
            glued.char_edges[i] += 5.0;
        // The box has to follow the shifted edges; its right side moves from 337 to 342.
        glued.box.setRight(glued.char_edges.back());
        page.words.push_back(glued);
        const PageTables found = _find_ruled_tables(page);
        QCOMPARE(found.tables.size(), 1);
        QCOMPARE(found.tables.first().at(1).at(1), QStringLiteral("ACME"));
        QCOMPARE(found.tables.first().at(1).at(2), QStringLiteral("1,000.00"));
        // The cut applies to the cells only; the page text keeps the word whole.
        QCOMPARE(found.text, QStringLiteral("ACME1,000.00"));
    }

    void two_tables_top_to_bottom_and_the_page_text()
    {
        PageGeometry page = grid();
        fill_cells(page);
        // A second table of two cells below the first, drawn first.
        PageGeometry below;
        rule(below, 50, 300, 200, 300);
        rule(below, 50, 320, 200, 320);
        rule(below, 50, 300, 50, 320);
        rule(below, 120, 300, 120, 320);
        rule(below, 200, 300, 200, 320);
        // Putting the lower table's rules in front makes the input order the reverse of the page
        // order, so the result has to be ordered by position.
        page.rules.insert(page.rules.begin(), below.rules.begin(), below.rules.end());
        page.words.push_back(word_at(QStringLiteral("Total"), 53, 305));
        page.words.push_back(word_at(QStringLiteral("1,900.00"), 123, 305));
        page.words.push_back(word_at(QStringLiteral("Opening"), 50, 60));
        // One point lower than "Opening", yet expected on the same line of text. Both words lie
        // above the grid and belong to no table.
        page.words.push_back(word_at(QStringLiteral("1,000.00"), 100, 61));
        const PageTables found = _find_ruled_tables(page);
        QCOMPARE(found.tables.size(), 2);
        QCOMPARE(found.tables.at(0), FILLED);
        // The extra parentheses are needed because the preprocessor would take the comma inside
        // the braces as an argument separator.
        QCOMPARE(found.tables.at(1), (TableRows{{QStringLiteral("Total"), QStringLiteral("1,900.00")}}));
        QVERIFY(found.text.startsWith(QStringLiteral("Opening 1,000.00\nDate Narration Balance\n")));
        QVERIFY(found.text.endsWith(QStringLiteral("\nTotal 1,900.00")));
    }

    void pages_without_tables_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("no rules") << 0;
        QTest::newRow("underlines only") << 1;
        QTest::newRow("one box round the page") << 2;
        QTest::newRow("diagonal and broken numbers") << 3;
        QTest::newRow("more rules than a statement has") << 4;
    }
    void pages_without_tables()
    {
        QFETCH(int, kind);
        PageGeometry page;
        put(page, 1, 1, QStringLiteral("NEFT ACME"));
        const double nan = std::numeric_limits<double>::quiet_NaN();
        switch (kind) {
        case 1:
            rule(page, 50, 130, 200, 130);
            rule(page, 50, 150, 200, 150);
            break;
        case 2:
            // A single box closes just one cell, which must not be reported as a table.
            page.boxes.emplace_back(QPointF(10, 10), QPointF(585, 830));
            break;
        case 3:
            rule(page, 50, 100, 200, 300);
            rule(page, nan, 100, 200, 100);
            rule(page, 50, nan, 50, 300);
            rule(page, 50, 100, std::numeric_limits<double>::infinity(), 100);
            break;
        case 4:
            // The inclusive bound draws one rule more than the limit with the horizontals alone;
            // the two verticals below cross the first of them.
            for (int i = 0; i <= RULED_TABLE_MAX_RULES; ++i)
                rule(page, 50, 100 + i * 0.01, 400, 100 + i * 0.01);
            rule(page, 60, 90, 60, 200);
            rule(page, 90, 90, 90, 200);
            break;
        default:
            break;
        }
        const PageTables found = _find_ruled_tables(page);
        QVERIFY(found.tables.isEmpty());
        // Finding no table, or giving up on the rules, must not lose the words: the page text is
        // expected in every case.
        QCOMPARE(found.text, QStringLiteral("NEFT ACME"));
    }

    void a_dense_grid_is_read_whole()
    {
        // 60 rows of 8 columns: every cell found, every word placed.
        PageGeometry page;
        const int rows = 60;
        for (int r = 0; r <= rows; ++r)
            rule(page, 20, 50 + r * 12.0, 580, 50 + r * 12.0);
        for (int c = 0; c <= 8; ++c)
            rule(page, 20 + c * 70.0, 50, 20 + c * 70.0, 50 + rows * 12.0);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < 8; ++c)
                page.words.push_back(word_at(QString::number(r * 8 + c), 23 + c * 70.0, 52 + r * 12.0));
        const PageTables found = _find_ruled_tables(page);
        QCOMPARE(found.tables.size(), 1);
        QCOMPARE(found.tables.first().size(), rows);
        QCOMPARE(found.tables.first().last().size(), 8);
        // Cells are numbered r * 8 + c, so the last one holds 59 * 8 + 7 = 479; a lost or shifted
        // row or column would show here.
        QCOMPARE(found.tables.first().last().last(), QString::number(rows * 8 - 1));
    }
};

// The guiless main creates a QCoreApplication, enough here because the geometry types need no
// display.
QTEST_GUILESS_MAIN(TestRuledTables)
#include "test_ruled_tables.moc"
