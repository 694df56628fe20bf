// Grid detection of scanned statement tables on drawn page images, and the
// reconstruction's limits (no engine run for what it must not read).
#include "document_text/internal.h"
#include "pdf_fixtures.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace document_text;

namespace {

// A white image with black horizontal lines across it at `ys`.
QImage with_rows(const QList<int>& ys, int width = 400, int height = 400)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(255);
    QPainter painter(&image);
    for (int y : ys)
        painter.fillRect(QRect(0, y, width, 2), Qt::black);
    return image;
}

QImage with_columns(const QList<int>& xs, int width = 1000, int height = 300)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(255);
    QPainter painter(&image);
    for (int x : xs)
        painter.fillRect(QRect(x, 0, 2, height), Qt::black);
    return image;
}

const QList<int> FIXED_1000{0, 96, 187, 383, 503, 599, 695, 838, 1000};

} // namespace

class TestScannedTable : public QObject
{
    Q_OBJECT

  private slots:
    void cluster_positions_data()
    {
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<int>("gap");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("one group and a single") << QList<int>{10, 11, 12, 13, 40} << 8 << QList<int>{12, 40};
        QTest::newRow("gap is inclusive") << QList<int>{10, 18, 27} << 8 << QList<int>{18, 27};
        QTest::newRow("odd group takes its middle") << QList<int>{5, 6, 7} << 10 << QList<int>{6};
        QTest::newRow("nothing") << QList<int>{} << 10 << QList<int>{};
    }
    void cluster_positions()
    {
        QFETCH(QList<int>, values);
        QFETCH(int, gap);
        QFETCH(QList<int>, expected);
        QCOMPARE(_cluster_positions(values, gap), expected);
    }

    void rows_between_lines_data()
    {
        QTest::addColumn<int>("distance");
        QTest::addColumn<bool>("row");
        QTest::newRow("24 apart") << 24 << false;
        QTest::newRow("25 apart") << 25 << true;
        QTest::newRow("95 apart") << 95 << true;
        QTest::newRow("96 apart") << 96 << false;
    }
    void rows_between_lines()
    {
        QFETCH(int, distance);
        QFETCH(bool, row);
        // Two-pixel lines: each group is represented by its second pixel row.
        const QList<std::pair<int, int>> rows = _detect_table_rows(with_rows({100, 100 + distance}));
        if (row)
            QCOMPARE(rows, (QList<std::pair<int, int>>{{101, 101 + distance}}));
        else
            QVERIFY(rows.isEmpty());
    }

    void page_without_lines_has_no_rows()
    {
        QImage blank(800, 1000, QImage::Format_Grayscale8);
        blank.fill(255);
        QVERIFY(_detect_table_rows(blank).isEmpty());
        QCOMPARE(_detect_table_columns(blank), (QList<int>{0, 76, 149, 306, 402, 479, 556, 670, 800}));
    }

    void columns_snap_to_lines()
    {
        // Lines a few pixels off the expected places: the boundaries move onto them.
        const QList<int> lines{90, 190, 380, 500, 605, 690, 840};
        const QList<int> found = _detect_table_columns(with_columns(lines));
        QCOMPARE(found, (QList<int>{0, 91, 191, 381, 501, 606, 691, 841, 1000}));
    }

    void two_boundaries_on_one_line_give_the_fixed_columns()
    {
        // 0.503 and 0.599 of the width both lie nearest the line at 550.
        const QList<int> found = _detect_table_columns(with_columns({96, 187, 383, 550, 695, 838}));
        QCOMPARE(found, FIXED_1000);
    }

    // A cell cut inside a heavy rule keeps a few pixels of it along its
    // edges; those go, the print inside stays, however close to the edge.
    void rule_rests_are_cleared_from_a_cell()
    {
        QImage cell(120, 40, QImage::Format_Grayscale8);
        cell.fill(255);
        QPainter painter(&cell);
        painter.fillRect(QRect(0, 0, 3, 40), QColor(20, 20, 20));    // left rule, 3 pixels
        painter.fillRect(QRect(3, 0, 1, 40), QColor(170, 170, 170)); // its soft fringe
        painter.fillRect(QRect(0, 38, 120, 2), QColor(40, 40, 40));  // bottom rule
        painter.fillRect(QRect(6, 8, 2, 24), Qt::black);             // a "1" near the rule
        painter.fillRect(QRect(100, 10, 14, 20), Qt::black);         // a figure at the right edge
        painter.end();

        _clear_cell_rules(cell);
        const auto grey = [&cell](int x, int y) { return int(cell.constScanLine(y)[x]); };
        for (int y = 0; y < 40; y += 3) {
            QCOMPARE(grey(0, y), 255);
            QCOMPARE(grey(3, y), 255);
        }
        for (int x = 0; x < 120; x += 7)
            QCOMPARE(grey(x, 39), 255);
        QCOMPARE(grey(6, 20), 0);
        QCOMPARE(grey(113, 20), 0);
        QCOMPARE(grey(119, 20), 255);
    }

    void too_many_pages_read_nothing()
    {
        QTemporaryDir dir;
        QImage page(200, 200, QImage::Format_RGB32);
        page.fill(Qt::white);
        QList<QImage> pages;
        for (int i = 0; i < 13; ++i)
            pages.append(page);
        const QString path = dir.filePath(QStringLiteral("thirteen.pdf"));
        QVERIFY(pdf_fixtures::write_image_pdf(path, pages, 72));
        QCOMPARE(_extract_scanned_table_text(path), QString());
    }

    void unreadable_file_reads_nothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("broken.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a pdf at all");
        file.close();
        QCOMPARE(_extract_scanned_table_text(path), QString());
    }
};

QTEST_MAIN(TestScannedTable)
#include "test_scanned_table.moc"
