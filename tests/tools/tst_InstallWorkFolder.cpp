#include "support/KillLoop.h"
#include "support/TestMain.h"
#include "tools/InstallWorkFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>

namespace {

constexpr const char *holdArgument = "--hold-work-folder";

// The child: an installation that has made its working folder in `parent`,
// says where, and works until it is killed.
int holdWorkFolder(const QString &parent)
{
    InstallWorkFolder folder(parent);
    if (!folder.create())
        return 1;
    fprintf(stdout, "%s\n", qPrintable(folder.path()));
    fflush(stdout);
    return QCoreApplication::exec();
}

bool writeFile(const QString &path, const QDateTime &touched = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
        return false;
    // Written out first: a later flush would touch the file again.
    if (!file.flush())
        return false;
    return !touched.isValid() || file.setFileTime(touched, QFileDevice::FileModificationTime);
}

} // namespace

// Working folders of installations: gone after use, and those left by a
// killed installation swept at the next launch, never anything else.
class TestInstallWorkFolder : public QObject
{
    Q_OBJECT

private slots:
    void goesWhateverTheOutcome()
    {
        QString path;
        {
            InstallWorkFolder folder;
            path = folder.path();
            QVERIFY(path.startsWith(QDir::tempPath() + QStringLiteral("/mivelo-install-")));
            QVERIFY(!QFileInfo::exists(path));
            QVERIFY(folder.create());
            QVERIFY(QDir().mkpath(path + QStringLiteral("/inner")));
            QVERIFY(writeFile(path + QStringLiteral("/inner/archive.zip")));
        }
        QVERIFY(!QFileInfo::exists(path));
        const InstallWorkFolder other;
        QVERIFY(other.path() != path);
    }

    // The folder of an installation whose process was killed is swept at
    // the next start, however fresh; the folders of installations still
    // running (another process's, this process's own) are not.
    void sweepsTheFoldersOfKilledInstallationsOnly()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(holdArgument), dir.path()});
        QVERIFY(child.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine() || child.state() == QProcess::NotRunning, 20000);
        const QString killed = QString::fromLocal8Bit(child.readLine()).trimmed();
        QVERIFY2(killed.startsWith(dir.filePath(QStringLiteral("mivelo-install-"))), qPrintable(killed));
        QVERIFY(QDir().mkpath(killed + QStringLiteral("/0")));
        QVERIFY(writeFile(killed + QStringLiteral("/0.zip")));

        InstallWorkFolder own(dir.path());
        QVERIFY(own.create());
        QVERIFY(writeFile(own.path() + QStringLiteral("/0.zip")));

        // Both run: nothing goes, also long after.
        const QDateTime later = QDateTime::currentDateTimeUtc().addDays(2);
        QCOMPARE(InstallWorkFolder::sweepAbandoned(dir.path()), 0);
        QCOMPARE(InstallWorkFolder::sweepAbandoned(dir.path(), later), 0);
        QVERIFY(QFileInfo::exists(killed + QStringLiteral("/0.zip")));
        QVERIFY(QFileInfo::exists(own.path() + QStringLiteral("/0.zip")));

        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished());
        QVERIFY(QFileInfo::exists(killed));

        // The next start: the killed installation's folder goes at once.
        QCOMPARE(InstallWorkFolder::sweepAbandoned(dir.path()), 1);
        QVERIFY(!QFileInfo::exists(killed));
        QVERIFY(QFileInfo::exists(own.path() + QStringLiteral("/0.zip")));
        QCOMPARE(InstallWorkFolder::sweepAbandoned(dir.path(), later), 0);
        QVERIFY(QFileInfo::exists(own.path()));
    }

    // Folders without an owner file (an older version's, or one cut off
    // before its owner file) go once nothing has touched them for hours.
    void sweepsOnlyStaleFoldersOfItsOwn()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QDateTime later = now.addSecs(7 * 3600);
        // Left by a killed installation.
        QVERIFY(QDir().mkpath(dir.filePath("mivelo-install-OLD/sub")));
        QVERIFY(writeFile(dir.filePath("mivelo-install-OLD/sub/ffmpeg.zip")));
        // An installation of another session, still writing its download.
        QVERIFY(QDir().mkpath(dir.filePath("mivelo-install-BUSY")));
        QVERIFY(writeFile(dir.filePath("mivelo-install-BUSY/yt-dlp"), later));
        // Not ours by name, or not a folder, or a link to someone's folder.
        QVERIFY(QDir().mkpath(dir.filePath("other-install")));
        QVERIFY(writeFile(dir.filePath("mivelo-install-FILE")));
        QVERIFY(QDir().mkpath(dir.filePath("target")));
        QVERIFY(writeFile(dir.filePath("target/keep")));
        QVERIFY(QFile::link(dir.filePath("target"), dir.filePath("mivelo-install-LINK")));

        // Nothing is stale yet.
        QCOMPARE(InstallWorkFolder::sweepAbandoned(dir.path(), now), 0);
        QVERIFY(QFileInfo::exists(dir.filePath("mivelo-install-OLD/sub/ffmpeg.zip")));

        // Seven hours on, only the abandoned folder goes.
        QCOMPARE(InstallWorkFolder::sweepAbandoned(dir.path(), later), 1);
        QVERIFY(!QFileInfo::exists(dir.filePath("mivelo-install-OLD")));
        QVERIFY(QFileInfo::exists(dir.filePath("mivelo-install-BUSY/yt-dlp")));
        QVERIFY(QFileInfo::exists(dir.filePath("other-install")));
        QVERIFY(QFileInfo::exists(dir.filePath("mivelo-install-FILE")));
        QVERIFY(QFileInfo(dir.filePath("mivelo-install-LINK")).isSymLink());
        QVERIFY(QFileInfo::exists(dir.filePath("target/keep")));
    }
};

MIVELO_TEST_MAIN_WITH_CHILD(TestInstallWorkFolder, holdArgument, holdWorkFolder)
#include "tst_InstallWorkFolder.moc"
