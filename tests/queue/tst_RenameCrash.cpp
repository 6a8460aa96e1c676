// test-options: integration timeout=300
// A child process renames a finished download's file (by the user's rename,
// or at the end of a conversion of an item renamed while it converted) and
// is killed with SIGKILL right after: the saved list must already name the
// file under its new name.

#include "KillTestRun.h"

#include "support/KillLoop.h"
#include "support/TestMedia.h"

#include <QTimer>

#include <cstdio>

using namespace TestSupport;

namespace {

constexpr const char *renameArgument = "--rename";
constexpr const char *newName = "Nuovo nome";

// The folder of one run, with the case the child plays ("completed" or
// "converting").
struct Folder : QueueTest::KillTestFolder
{
    QString caseFile() const { return root + QStringLiteral("/case"); }
};

// The child: renames the one item of the saved list, either at once (a
// completed item) or while it converts (the conversion gives the converted
// file the name at its end). Says "renamed" once the file has its new name,
// then waits to be killed.
int renameChild(const QString &root)
{
    const Folder folder{{root}};
    const bool converting = QueueTest::readAll(folder.caseFile()) == "converting";
    QueueTest::ChildQueue queue(folder, converting ? std::optional<QString>(folder.tools() + QStringLiteral("/ffmpeg"))
                                                   : std::nullopt);
    DownloadManager &manager = *queue.manager;
    DownloadItem *item = manager.items().constFirst();
    const auto said = [] {
        fputs("renamed\n", stdout);
        fflush(stdout);
    };
    if (!converting) {
        manager.rename(item, QString::fromLatin1(newName));
        said();
        return QCoreApplication::exec();
    }
    manager.convertToHEVC({item});
    manager.rename(item, QString::fromLatin1(newName));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        if (!manager.hasTask(item)) {
            said();
            poll.stop();
        }
    });
    poll.start(1);
    return QCoreApplication::exec();
}

} // namespace

class TestRenameCrash : public QObject
{
    Q_OBJECT

private slots:
    void aKillRightAfterARenameFindsTheNewNameInTheList_data()
    {
        QTest::addColumn<QString>("caseName");
        QTest::addColumn<QString>("downloaded");
        QTest::newRow("a completed item renamed") << QStringLiteral("completed") << QStringLiteral("clip.mp4");
        QTest::newRow("an item renamed while it converts") << QStringLiteral("converting") << QStringLiteral("clip.webm");
    }

    void aKillRightAfterARenameFindsTheNewNameInTheList()
    {
        QFETCH(QString, caseName);
        QFETCH(QString, downloaded);
        QTemporaryDir dir;
        const Folder folder{{dir.path()}};
        const QString source = TestMedia::vp9Webm();
        QVERIFY(!source.isEmpty());
        writeFile(folder.caseFile(), caseName.toUtf8());

        // The real FFmpeg and ffprobe.
        QDir().mkpath(folder.tools());
        for (const QString &name : {QStringLiteral("ffmpeg"), QStringLiteral("ffprobe")})
            QVERIFY(QFile::link(QStandardPaths::findExecutable(name), folder.tools() + u'/' + name));
        {
            UserDefaults defaults(folder.settings());
            Settings::registerDefaults(defaults);
            Settings::setCurrent(AV1KeepOriginal::delete_, defaults);
        }
        const DownloadItem::Record record = QueueTest::completedVp9Download(folder.downloads() + u'/' + downloaded);

        // Before every child: the downloaded file alone, and a list naming it.
        const auto prepare = [&] {
            QDir(folder.downloads()).removeRecursively();
            QDir().mkpath(folder.downloads());
            QVERIFY(QFile::copy(source, record.fileURL->toLocalFile()));
            QVERIFY(DownloadListStore([&record] { return QList<DownloadItem::Record>{record}; }, folder.support()).save());
        };
        prepare();

        // Every kill comes after the rename, well inside the 0.4 s of a
        // delayed save.
        KillLoop loop;
        loop.childArgument = QString::fromLatin1(renameArgument);
        loop.parameter = folder.root;
        loop.minimumKills = 6;
        loop.maximumKills = 6;
        loop.budget = std::chrono::milliseconds(0);
        loop.largestDelay = std::chrono::milliseconds(100);
        loop.startTimeout = std::chrono::milliseconds(60'000);
        const QString renamed = folder.downloads() + u'/' + QString::fromLatin1(newName) + QStringLiteral(".mp4");
        const int kills = killRepeatedly(loop, [&](int killed) {
            QCOMPARE(QDir(folder.downloads()).entryList(QDir::Files | QDir::Hidden),
                     QStringList{QFileInfo(renamed).fileName()});
            const QList<DownloadItem::Record> saved = DownloadListStore({}, folder.support()).load();
            QCOMPARE(saved.size(), 1);
            QVERIFY2(saved.constFirst().fileURL == QUrl::fromLocalFile(renamed),
                     qPrintable(QStringLiteral("kill %1: the item names %2")
                                    .arg(killed)
                                    .arg(saved.constFirst().fileURL.value_or(QUrl()).toLocalFile())));
            QCOMPARE(saved.constFirst().customName, std::optional<QString>(QString::fromLatin1(newName)));
            prepare();
        });
        QCOMPARE(kills, loop.minimumKills);
    }
};

// The test's own executable is the child when started with the rename
// argument; otherwise it runs the test as usual.
MIVELO_TEST_MAIN_WITH_CHILD(TestRenameCrash, renameArgument, renameChild)

#include "tst_RenameCrash.moc"
