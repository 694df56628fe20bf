// Saving and reading the program's own files: a full disk keeps the last
// good copy, a link is replaced rather than written through, a damaged file
// is kept aside, and an outsized one is refused before it is read.
#include "core/whole_file.h"
#include "support/full_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write_plain(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestWholeFile : public QObject
{
    Q_OBJECT

  private slots:
    void fullDiskKeepsThePreviousCopy_data();
    void fullDiskKeepsThePreviousCopy();
    void linkIsReplacedNotFollowed();
    void outsizedFileIsRefusedBeforeReading();
    void damagedFileIsKeptAside();
};

void TestWholeFile::fullDiskKeepsThePreviousCopy_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("in_parts");
    // Small enough to sit in the write buffer: the disk says no only at the flush.
    QTest::newRow("buffered") << 1000 << false;
    QTest::newRow("written at once") << 200000 << false;
    QTest::newRow("in parts") << 200000 << true;
}

void TestWholeFile::fullDiskKeepsThePreviousCopy()
{
#ifndef CORVANE_HAS_FULL_DISK
    QSKIP("no file size limit to stand in for a full disk here");
#else
    QFETCH(int, size);
    QFETCH(bool, in_parts);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("books.json"));
    const QByteArray previous(5000, 'a');
    QVERIFY(write_plain(path, previous));
    QString error;
    bool saved = true;
    {
        FullDisk disk(100);
        if (in_parts) {
            core::WholeFileSave file(path);
            for (int i = 0; i < size / 1000; ++i)
                file.write(QByteArray(1000, 'b'));
            saved = file.commit(&error);
        } else {
            saved = core::save_whole_file(path, QByteArray(size, 'b'), &error);
        }
    }
    QVERIFY(!saved);
    QVERIFY2(error.contains(QLatin1String("previous copy is kept")), qPrintable(error));
    QCOMPARE(contents(path), previous);
    // Nothing half-written is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("books.json")});
    QVERIFY(core::save_whole_file(path, "whole", &error));
    QCOMPARE(contents(path), QByteArray("whole"));
#endif
}

void TestWholeFile::linkIsReplacedNotFollowed()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("elsewhere.txt"));
    const QString path = dir.filePath(QStringLiteral("sub/choices.json"));
    QVERIFY(write_plain(target, "someone else's file"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("sub"))));
    if (!QFile::link(target, path))
        QSKIP("symbolic links cannot be made here");
    QString error;
    QVERIFY2(core::save_whole_file(path, "ours", &error), qPrintable(error));
    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(contents(path), QByteArray("ours"));
    QCOMPARE(contents(target), QByteArray("someone else's file"));
}

void TestWholeFile::outsizedFileIsRefusedBeforeReading()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.json"));
    QString error;
    QVERIFY(!core::read_whole_file(path, 1024, &error));
    QVERIFY(error.isEmpty());
    QVERIFY(write_plain(path, QByteArray(3 * 1024 * 1024, ' ')));
    QVERIFY(!core::read_whole_file(path, 2 * 1024 * 1024, &error));
    QVERIFY2(error.contains(QLatin1String("2 MB")), qPrintable(error));
    error.clear();
    QCOMPARE(core::read_whole_file(path, 3 * 1024 * 1024, &error)->size(), 3 * 1024 * 1024);
    QVERIFY(error.isEmpty());
}

void TestWholeFile::damagedFileIsKeptAside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("review_autosave.json"));
    QVERIFY(write_plain(path, "{\"rows\":["));
    const QString first = core::move_damaged_file_aside(path);
    static const QRegularExpression name(QStringLiteral("/review_autosave\\.json\\.damaged-\\d{8}-\\d{6}$"));
    QVERIFY2(name.match(first).hasMatch(), qPrintable(first));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(contents(first), QByteArray("{\"rows\":["));
    // A second one within the same second keeps the first.
    QVERIFY(write_plain(path, "again"));
    const QString second = core::move_damaged_file_aside(path);
    QVERIFY(!second.isEmpty() && second != first);
    QCOMPARE(contents(first), QByteArray("{\"rows\":["));
    QCOMPARE(contents(second), QByteArray("again"));
}

QTEST_GUILESS_MAIN(TestWholeFile)
#include "test_whole_file.moc"
