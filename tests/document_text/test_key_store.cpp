// The key store with QtKeychain's real store on a PC that has none: saving
// falls back to the owner-only key file without waiting, removing deletes it.
#include "document_text/key_store.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace document_text;

class TestKeyStore : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows always has a credential store; this checks the PC without one");
#endif
        // No session bus and no display: no Secret Service or wallet answers.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DISPLAY");
        qunsetenv("CORVANE_NO_KEYCHAIN");
    }

    void without_a_store_the_key_goes_to_an_owner_only_file()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("keys/ocr_space_api_key.txt"));
        QCOMPARE(save_key(QStringLiteral("corvane_test_key"), QStringLiteral("KEY123"), path),
                 KeyPlace::KeyFile);
        QCOMPARE(document_text::read_key_file(path), QStringLiteral("KEY123"));
        QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(read_stored_key(QStringLiteral("corvane_test_key")), QString());
        remove_key(QStringLiteral("corvane_test_key"), path);
        QVERIFY(!QFile::exists(path));
        // Removing what is not there is no error.
        remove_key(QStringLiteral("corvane_test_key"), path);
    }

    void read_key_file_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("key");
        QTest::newRow("trimmed") << QByteArray(" \tKEY-1\r\n") << QStringLiteral("KEY-1");
        QTest::newRow("blank") << QByteArray(" \r\n") << QString();
        QTest::newRow("not UTF-8") << QByteArray("\xff\xfe\x41") << QString();
    }
    void read_key_file()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, key);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("key.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        QCOMPARE(document_text::read_key_file(path), key);
        QCOMPARE(document_text::read_key_file(folder.filePath(QStringLiteral("missing.txt"))), QString());
    }
};

QTEST_GUILESS_MAIN(TestKeyStore)
#include "test_key_store.moc"
