#include "support/TestMain.h"
#include "tools/InstallWorkFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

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
            const InstallWorkFolder folder;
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
        QCOMPARE(InstallWorkFolder::sweepStale(dir.path(), now), 0);
        QVERIFY(QFileInfo::exists(dir.filePath("mivelo-install-OLD/sub/ffmpeg.zip")));

        // Seven hours on, only the abandoned folder goes.
        QCOMPARE(InstallWorkFolder::sweepStale(dir.path(), later), 1);
        QVERIFY(!QFileInfo::exists(dir.filePath("mivelo-install-OLD")));
        QVERIFY(QFileInfo::exists(dir.filePath("mivelo-install-BUSY/yt-dlp")));
        QVERIFY(QFileInfo::exists(dir.filePath("other-install")));
        QVERIFY(QFileInfo::exists(dir.filePath("mivelo-install-FILE")));
        QVERIFY(QFileInfo(dir.filePath("mivelo-install-LINK")).isSymLink());
        QVERIFY(QFileInfo::exists(dir.filePath("target/keep")));
    }
};

MIVELO_TEST_MAIN(TestInstallWorkFolder)
#include "tst_InstallWorkFolder.moc"
