#include "platform/UserDefaults.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

class TestUserDefaults : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_fileNumber = 0;

    QString freshFile() { return m_dir.filePath(QStringLiteral("defaults-%1.conf").arg(++m_fileNumber)); }

    static void writeFile(const QString &path, const QByteArray &contents)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

private slots:
    void standardStoreLivesInTheConfigFolder()
    {
        QCOMPARE(UserDefaults::standardFilePath(),
                 qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Mivelo/Mivelo.conf"));
        QCOMPARE(UserDefaults::standard().filePath(), UserDefaults::standardFilePath());
    }

    void readsFallBackToRegisteredThenEmpty()
    {
        UserDefaults defaults(freshFile());
        QCOMPARE(defaults.string(QStringLiteral("s")), std::nullopt);
        QCOMPARE(defaults.boolean(QStringLiteral("b")), false);
        QCOMPARE(defaults.integer(QStringLiteral("i")), 0);
        QCOMPARE(defaults.real(QStringLiteral("r")), 0.0);
        QCOMPARE(defaults.stringList(QStringLiteral("l")), std::nullopt);
        QCOMPARE(defaults.date(QStringLiteral("d")), std::nullopt);

        defaults.registerDefaults({{QStringLiteral("s"), QStringLiteral("x")},
                                   {QStringLiteral("b"), true},
                                   {QStringLiteral("i"), 3},
                                   {QStringLiteral("r"), 5.5}});
        QCOMPARE(defaults.string(QStringLiteral("s")), QStringLiteral("x"));
        QCOMPARE(defaults.boolean(QStringLiteral("b")), true);
        QCOMPARE(defaults.integer(QStringLiteral("i")), 3);
        QCOMPARE(defaults.real(QStringLiteral("r")), 5.5);
        QVERIFY(!defaults.hasStoredValue(QStringLiteral("i")));

        defaults.setInteger(QStringLiteral("i"), 7);
        defaults.setBoolean(QStringLiteral("b"), false);
        QCOMPARE(defaults.integer(QStringLiteral("i")), 7);
        QCOMPARE(defaults.boolean(QStringLiteral("b")), false);
        QVERIFY(defaults.hasStoredValue(QStringLiteral("i")));

        defaults.remove(QStringLiteral("i"));
        QCOMPARE(defaults.integer(QStringLiteral("i")), 3);
        QVERIFY(!defaults.hasStoredValue(QStringLiteral("i")));
    }

    void valuesReadTheSameAfterARestart()
    {
        const QString path = freshFile();
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
        const auto check = [&](const UserDefaults &defaults) {
            QCOMPARE(defaults.string(QStringLiteral("text")), QStringLiteral("a, \"b\" = c"));
            QCOMPARE(defaults.boolean(QStringLiteral("flag")), true);
            QCOMPARE(defaults.integer(QStringLiteral("count")), Q_INT64_C(9000000000));
            QCOMPARE(defaults.real(QStringLiteral("limit")), 2.25);
            QCOMPARE(defaults.stringList(QStringLiteral("one")), QStringList{QStringLiteral("it")});
            QCOMPARE(defaults.stringList(QStringLiteral("two")), (QStringList{QStringLiteral("b"), QStringLiteral("a, c")}));
            QCOMPARE(defaults.date(QStringLiteral("when")), when);
            QCOMPARE(defaults.boolean(QStringLiteral("NSStatusItem Visible Item-0")), true);
        };
        {
            UserDefaults defaults(path);
            defaults.setString(QStringLiteral("text"), QStringLiteral("a, \"b\" = c"));
            defaults.setBoolean(QStringLiteral("flag"), true);
            defaults.setInteger(QStringLiteral("count"), Q_INT64_C(9000000000));
            defaults.setReal(QStringLiteral("limit"), 2.25);
            defaults.setStringList(QStringLiteral("one"), {QStringLiteral("it")});
            defaults.setStringList(QStringLiteral("two"), {QStringLiteral("b"), QStringLiteral("a, c")});
            defaults.setDate(QStringLiteral("when"), when);
            defaults.setBoolean(QStringLiteral("NSStatusItem Visible Item-0"), true);
            check(defaults);
        }
        // A separate process sees only the file: read it back the way it does.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray contents = file.readAll();
        file.close();
        const QString copy = freshFile();
        writeFile(copy, contents);
        UserDefaults reopened(copy);
        check(reopened);
    }

    void wrongTypeReadsAsDefault_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("key");
        QTest::addRow("text under a Boolean") << QByteArray("flag=maybe") << QStringLiteral("flag");
        QTest::addRow("number under a Boolean") << QByteArray("flag=1") << QStringLiteral("flag");
        QTest::addRow("fraction under an integer") << QByteArray("count=2.5") << QStringLiteral("count");
        QTest::addRow("text under an integer") << QByteArray("count=three") << QStringLiteral("count");
        QTest::addRow("text under a real") << QByteArray("limit=fast") << QStringLiteral("limit");
        QTest::addRow("list under a text") << QByteArray("text=a, b") << QStringLiteral("text");
        QTest::addRow("text under a date") << QByteArray("when=yesterday") << QStringLiteral("when");
    }

    void wrongTypeReadsAsDefault()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, key);
        const QString path = freshFile();
        writeFile(path, "[General]\n" + line + "\n");
        UserDefaults defaults(path);
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
        defaults.registerDefaults({{QStringLiteral("flag"), true},
                                   {QStringLiteral("count"), 4},
                                   {QStringLiteral("limit"), 1.5},
                                   {QStringLiteral("text"), QStringLiteral("fallback")},
                                   {QStringLiteral("when"), when}});
        QVERIFY(defaults.hasStoredValue(key));
        QCOMPARE(defaults.boolean(QStringLiteral("flag")), true);
        QCOMPARE(defaults.integer(QStringLiteral("count")), 4);
        QCOMPARE(defaults.real(QStringLiteral("limit")), 1.5);
        QCOMPARE(defaults.string(QStringLiteral("text")), QStringLiteral("fallback"));
        QCOMPARE(defaults.date(QStringLiteral("when")), when);
    }

    void signalsOnlyOnRealChange()
    {
        UserDefaults defaults(freshFile());
        defaults.registerDefaults({{QStringLiteral("limit"), 3}});
        QSignalSpy perKey(&defaults, &UserDefaults::valueChanged);
        QSignalSpy general(&defaults, &UserDefaults::changed);

        defaults.setInteger(QStringLiteral("limit"), 4);
        defaults.setInteger(QStringLiteral("limit"), 4);
        defaults.setString(QStringLiteral("limit"), QStringLiteral("4")); // the same value in the file
        QCOMPARE(perKey.count(), 1);
        QCOMPARE(perKey.at(0).at(0).toString(), QStringLiteral("limit"));

        defaults.remove(QStringLiteral("limit"));
        defaults.remove(QStringLiteral("limit"));
        defaults.remove(QStringLiteral("never-set"));
        QCOMPARE(perKey.count(), 2);
        QCOMPARE(general.count(), 2);

        defaults.registerDefaults({{QStringLiteral("limit"), 5}});
        QCOMPARE(general.count(), 2);
    }

    // The settings hold the proxy address and the engine's extra arguments:
    // the file is the user's only from the first write, an older file
    // readable by others is tightened at start, and the application's
    // folder is the user's only.
    void theFileIsTheUsersOnly()
    {
        const auto mode = [](const QString &path) {
            struct stat status;
            return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 0777) : -1;
        };
        const QString fresh = freshFile();
        {
            UserDefaults defaults(fresh);
            defaults.setString(QStringLiteral("proxy"), QStringLiteral("http://me:secret@proxy.lan:3128"));
            defaults.setString(QStringLiteral("extra"), QStringLiteral("--password hunter2"));
        }
        QCOMPARE(mode(fresh), 0600);

        const QString older = freshFile();
        writeFile(older, "[General]\nproxy=http://me:secret@proxy.lan:3128\n");
        QVERIFY(QFile::setPermissions(older, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                 | QFileDevice::ReadOther));
        {
            UserDefaults defaults(older);
            QCOMPARE(mode(older), 0600);
            defaults.setString(QStringLiteral("extra"), QStringLiteral("-p x"));
        }
        QCOMPARE(mode(older), 0600);

        const QString folder = QFileInfo(UserDefaults::standardFilePath()).absolutePath();
        UserDefaults::standard().setString(QStringLiteral("proxy"), QStringLiteral("http://u:p@h:1"));
        QCOMPARE(mode(folder), 0700);
        QCOMPARE(mode(UserDefaults::standardFilePath()), 0600);
    }

    void emptyListIsNotKept()
    {
        UserDefaults defaults(freshFile());
        defaults.setStringList(QStringLiteral("hosts"), {QStringLiteral("a")});
        defaults.setStringList(QStringLiteral("hosts"), {});
        QVERIFY(!defaults.hasStoredValue(QStringLiteral("hosts")));
        QCOMPARE(defaults.stringList(QStringLiteral("hosts")), std::nullopt);
    }
};

MIVELO_TEST_MAIN(TestUserDefaults)
#include "tst_UserDefaults.moc"
