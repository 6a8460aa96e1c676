// A child process saves the download list in a loop and is killed with
// SIGKILL at random moments: the list file must always hold one whole list.
#include "queue/DownloadListStore.h"
#include "support/KillLoop.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr const char *saveLoopArgument = "--save-loop";

// A list of `count` records whose every value follows from `name`, so that
// the child and the test build the same bytes.
QList<DownloadItem::Record> sampleList(const QString &name, int count)
{
    QList<DownloadItem::Record> records;
    for (int i = 0; i < count; ++i) {
        DownloadItem::Record record;
        record.id = QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')));
        record.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000 + i, Qt::UTC);
        record.sourceURL = WebAddress(QStringLiteral("https://example.com/%1/%2").arg(name).arg(i));
        MediaCandidate candidate;
        candidate.id = record.id;
        candidate.title = QStringLiteral("%1 video number %2 with a reasonably long title").arg(name).arg(i);
        candidate.pageURL = record.sourceURL;
        candidate.mediaURL = record.sourceURL;
        candidate.duration = 60.0 + i;
        record.candidate = candidate;
        record.state = i % 3 ? DownloadState(DownloadState::completed) : DownloadState::failure(QStringLiteral("Errore %1").arg(i));
        record.title = candidate.title;
        record.fraction = 1.0;
        record.downloadedBytes = 1000 * i;
        records.append(record);
    }
    return records;
}

QList<DownloadItem::Record> listA() { return sampleList(QStringLiteral("A"), 3000); }
QList<DownloadItem::Record> listB() { return sampleList(QStringLiteral("B"), 1700); }

// The child: saves list A and list B in turn until it is killed. It says so
// once its first save has ended, so that a kill that follows lands in the
// middle of a later save however slowly the child got there.
int saveLoop(const QString &directory)
{
    const QList<DownloadItem::Record> lists[] = {listA(), listB()};
    int turn = 0;
    DownloadListStore store([&] { return lists[turn % 2]; }, directory);
    for (;; ++turn) {
        store.save();
        if (turn == 0) {
            fputs("saving\n", stdout);
            fflush(stdout);
        }
    }
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestDownloadListCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedSaverLeavesOneWholeList()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("downloads.json"));
        const QByteArray a = DownloadList::encode(listA());
        const QByteArray b = DownloadList::encode(listB());
        QVERIFY(a.size() > 1000000);
        // The old list the first child replaces.
        QVERIFY(DownloadListStore([] { return listB(); }, dir.path()).save());

        // At least `minimumKills`, however slow the machine; more while the
        // time budget lasts.
        TestSupport::KillLoop loop;
        loop.childArgument = QString::fromLatin1(saveLoopArgument);
        loop.parameter = dir.path();
        loop.maximumKills = 40;
        loop.budget = std::chrono::milliseconds(6000);
        loop.largestDelay = std::chrono::milliseconds(60);
        int seenA = 0;
        int seenB = 0;
        const int kills = TestSupport::killRepeatedly(loop, [&](int killed) {
            const QByteArray onDisk = readFile(path);
            QVERIFY2(onDisk == a || onDisk == b, qPrintable(QStringLiteral("kill %1 left %2 bytes").arg(killed).arg(onDisk.size())));
            (onDisk == a ? seenA : seenB)++;
        });
        QVERIFY(kills >= loop.minimumKills);
        qInfo("%d kills: list A on disk %d times, list B %d times", kills, seenA, seenB);

        // What the killed savers left is a list that loads whole.
        DownloadListStore store({}, dir.path());
        const QList<DownloadItem::Record> records = store.load();
        QVERIFY(records == listA() || records == listB());
        QCOMPARE(store.backupPath(), QString());
        QCOMPARE(store.backupPaths(), QStringList());
    }
};

// The test's own executable is the child when started with the save-loop
// argument; otherwise it runs the test as usual.
MIVELO_TEST_MAIN_WITH_CHILD(TestDownloadListCrash, saveLoopArgument, saveLoop)

#include "tst_DownloadListCrash.moc"
