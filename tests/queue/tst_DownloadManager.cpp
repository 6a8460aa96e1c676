/*
 * Runs the download queue through its manager and checks the results in item states, files on
 * disk, badge counts, notices and the saved list. Each test starts with a new queue fixture,
 * prepares settings, saved records or a fake engine in it, then creates the manager with make()
 * and drives it. Saved records have to be written before make(), because the new manager reads
 * them then. Many effects arrive through the event loop, so checks placed right after a call cover
 * what is synchronous, while the QTRY macros and signal spies wait for the rest.
 */
#include "QueueFixture.h"

#include "base/StoredJson.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QSignalSpy>

#include <sys/stat.h>
#include <unistd.h>

using QueueTest::Queue;
using QueueTest::readAll;
using TestSupport::writeFile;
using namespace std::chrono_literals;

namespace {

// Builds a saved entry as a finished or interrupted session would leave it. The title also becomes
// the last part of the page address, so records with different titles never share a source.
// Without a file the record has no fileURL, which the missing-file test relies on.
DownloadItem::Record record(const QString &title, DownloadState state, std::optional<QString> file = std::nullopt)
{
    DownloadItem::Record record;
    record.id = QUuid::createUuid();
    record.createdAt = QDateTime::currentDateTimeUtc();
    record.sourceURL = WebAddress(QStringLiteral("https://video.example.test/watch/") + title);
    record.candidate = Queue::candidate(title);
    record.state = state;
    record.title = title;
    if (file)
        record.fileURL = QUrl::fromLocalFile(*file);
    return record;
}

} // namespace

// Qt Test runs the private slots as tests and pairs each one with the slot of the same name ending
// in _data, which supplies its rows. The helpers sit in the plain private section so that they are
// not run as tests.
class TestDownloadManager : public QObject
{
    Q_OBJECT

private:
    // Owns the fixture for one test run. Item pointers taken from it must not be used after
    // cleanup() has reset it.
    std::unique_ptr<Queue> q;

    // Writes the saved list the next queue reads.
    void writeList(const QList<DownloadItem::Record> &records)
    {
        writeFile(q->support() + QStringLiteral("/downloads.json"), DownloadList::encode(records));
    }

    // Spins the event loop until the item with this title exists and has the wanted state. On a
    // timeout the failure is recorded but the calling test goes on, and the returned pointer can
    // be null if the title was not found.
    DownloadItem *waitForState(const QString &title, DownloadState::Case state)
    {
        // On failure QTRY_VERIFY executes a bare return, which does not compile in a function that
        // returns a pointer. The lambda gives it a void function to leave.
        [&] { QTRY_VERIFY(q->find(title) && q->find(title)->state().is(state)); }();
        return q->find(title);
    }

private slots:
    // Called before every test function and also before every data row, so rows cannot see each
    // other's files, settings or notices.
    void init() { q = std::make_unique<Queue>(); }
    void cleanup() { q.reset(); }

    // --- Adding -------------------------------------------------------------

    void addURLSkipsAnAddressThatIsStillBusy()
    {
        DownloadManager &manager = q->make();
        const QUrl page(QStringLiteral("https://www.example.test/pagina"));
        manager.addURL(page);
        manager.addURL(page);
        // Only one item exists because the second call met an item for the same address that was
        // still analyzing. No event loop has run in between, so the first analysis cannot have
        // ended yet.
        QCOMPARE(manager.items().size(), 1);
        DownloadItem *first = manager.items().constFirst();
        QVERIFY(first->state().is(DownloadState::analyzing));
        QVERIFY(manager.hasTask(first));

        // Without an engine the analysis finds nothing; the failed item no
        // longer blocks the address.
        QTRY_VERIFY(first->state().is(DownloadState::failed));
        QVERIFY(first->state().failureMessage().startsWith(QStringLiteral("Nessun video trovato in questa pagina.")));
        // A failed analysis shows up in the item's state and message but raises no failure notice.
        QVERIFY(q->failedNotices().isEmpty());
        manager.addURL(page);
        QCOMPARE(manager.items().size(), 2);
        // The new item goes to the front of the list and the failed one stays behind it, so an
        // address may appear twice once the earlier attempt is over.
        QVERIFY(manager.items().constFirst() != first);
    }

    // Addresses are compared and kept as they were written: two texts that
    // a parser reads alike are two addresses.
    void addURLComparesAddressesAsWritten()
    {
        DownloadManager &manager = q->make();
        // Both texts decode to the same address: the host differs only in case and %41 is the
        // letter A. Comparing parsed URLs would merge them and leave one item instead of two.
        const WebAddress escaped(QStringLiteral("https://Example.COM/Video?x=%41"));
        const WebAddress plain(QStringLiteral("https://example.com/Video?x=A"));
        manager.addURL(escaped);
        manager.addURL(plain);
        // This repeats the first text exactly while its item is still busy, so it is dropped and
        // the count stays at 2.
        manager.addURL(escaped);
        QCOMPARE(manager.items().size(), 2);
        // New items are put in front, so the last one is the first that was added.
        const DownloadItem *first = manager.items().constLast();
        const DownloadItem *second = manager.items().constFirst();
        QCOMPARE(first->sourceURL().text(), escaped.text());
        QCOMPARE(second->sourceURL().text(), plain.text());
        // Until a real title is known the host serves as title, and it too keeps the capitals of
        // the written address.
        QCOMPARE(first->title(), QStringLiteral("Example.COM"));
        QCOMPARE(second->title(), QStringLiteral("example.com"));
        QCOMPARE(first->record().sourceURL.text(), escaped.text());
    }

    void addCandidatesPutsTheBatchOnTopInItsOrder()
    {
        q->useFakeEngine();
        q->hold(QStringLiteral("all"));
        DownloadManager &manager = q->make();
        // An item that is already in the list shows that the batch goes above it as a block, with
        // one, two and three in the given order and not reversed.
        q->add(QStringLiteral("old"));

        const MediaCandidate audio = Queue::candidate(QStringLiteral("one"));
        const MediaCandidate video = Queue::candidate(QStringLiteral("two"));
        const MediaCandidate plain = Queue::candidate(QStringLiteral("three"));
        DownloadOptions options = q->options();
        // The batch shares these options, and the maps passed below, keyed by candidate id,
        // override format, name and folder for single items.
        options.quality = QualityPreset::audioOnly;
        const QUrl folder = QUrl::fromLocalFile(q->path(QStringLiteral("altra cartella")));
        manager.addCandidates({audio, video, plain}, options,
                              {{audio.id, QStringLiteral("audio")}, {video.id, QStringLiteral("137")}},
                              {{video.id, QStringLiteral("/:*?")}, {plain.id, QStringLiteral(" Il mio video ")}},
                              {{plain.id, folder}});

        // The title shows the typed name unchanged, including the blanks around it. Only
        // customName, checked below, is cleaned for use as a file name.
        QCOMPARE(q->titles(), (QStringList{QStringLiteral("one"), QStringLiteral("/:*?"),
                                           QStringLiteral(" Il mio video "), QStringLiteral("old")}));
        const QList<DownloadItem *> items = manager.items();
        // The audio format agrees with the shared audio-only preset, so the preset stays.
        QCOMPARE(items[0]->options().quality, QualityPreset::audioOnly);
        QCOMPARE(items[0]->options().formatID, QStringLiteral("audio"));
        // A chosen format other than audio contradicts the audio-only preset, so this item
        // switches to best. The third item has no chosen format and keeps audio-only.
        QCOMPARE(items[1]->options().quality, QualityPreset::best);
        QCOMPARE(items[1]->options().formatID, QStringLiteral("137"));
        // Nothing usable is left of a name made only of these characters, so the fallback name
        // "video" takes its place.
        QCOMPARE(items[1]->customName(), QStringLiteral("video"));
        QCOMPARE(items[2]->options().quality, QualityPreset::audioOnly);
        QCOMPARE(items[2]->options().formatID, std::nullopt);
        QCOMPARE(items[2]->customName(), QStringLiteral("Il mio video"));
        QCOMPARE(items[2]->options().destinationPath, folder.toLocalFile());
        QCOMPARE(items[0]->customName(), std::nullopt);
    }

    // Items of candidates keep the analysed page's address as it was
    // written; a candidate of another page keeps its own.
    void addCandidatesKeepsThePageAddressAsWritten()
    {
        DownloadManager &manager = q->make();
        const WebAddress written(QStringLiteral("https://Example.COM/Video?x=%41"));
        MediaCandidate found = Queue::candidate(QStringLiteral("uno"));
        // The candidate carries the parsed form of the address, and this match with the written
        // one is what lets its item take over the original text.
        found.pageURL = written.toUrl();
        MediaCandidate elsewhere = Queue::candidate(QStringLiteral("due"));
        elsewhere.pageURL = QUrl(QStringLiteral("https://altro.example/pagina"));
        manager.addCandidates({found, elsewhere}, q->options(), {}, {}, {}, written);
        QCOMPARE(manager.items().at(0)->sourceURL().text(), written.text());
        QCOMPARE(manager.items().at(0)->record().sourceURL.text(), written.text());
        QCOMPARE(manager.items().at(1)->sourceURL().text(), QStringLiteral("https://altro.example/pagina"));
        // Without the written address, the parsed one.
        manager.addCandidates({found}, q->options());
        // The newest item is at index 0, so this looks at the one just added and not at the
        // earlier item for the same page.
        QCOMPARE(manager.items().at(0)->sourceURL(), WebAddress::fromUrl(written.toUrl()));
    }

    void completedItemFindsTheSameVideoWhileItsFileExists()
    {
        const QString file = q->path(QStringLiteral("downloads/clip.mp4"));
        writeFile(file);
        DownloadItem::Record done = record(QStringLiteral("clip"), DownloadState::completed, file);
        // This address differs from the one searched below in scheme, port, the www prefix and the
        // fragment. None of these count in the comparison, while path and query do: id=7 matches
        // and id=8 does not.
        done.candidate->mediaURL = QUrl(QStringLiteral("http://example.test:8080/media/clip.mp4?id=7#t=3"));
        writeList({done});
        DownloadManager &manager = q->make();

        DownloadItem *found = manager.completedItem(QUrl(QStringLiteral("https://www.example.test/media/clip.mp4?id=7")));
        QVERIFY(found);
        QCOMPARE(found->id(), done.id);
        QVERIFY(!manager.completedItem(QUrl(QStringLiteral("https://www.example.test/media/clip.mp4?id=8"))));
        // The record is still completed after this, but a completed item whose file is gone must
        // not be offered as already downloaded.
        QFile::remove(file);
        QVERIFY(!manager.completedItem(QUrl(QStringLiteral("https://www.example.test/media/clip.mp4?id=7"))));
    }

    // --- Scheduler ----------------------------------------------------------

    void concurrencyLimit_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("limit");
        QTest::newRow("default") << QString() << 3;
        QTest::newRow("within") << QStringLiteral("5") << 5;
        QTest::newRow("zero") << QStringLiteral("0") << 1;
        QTest::newRow("negative") << QStringLiteral("-5") << 1;
        QTest::newRow("too many") << QStringLiteral("20") << 8;
        QTest::newRow("not a number") << QStringLiteral("viele") << 1;
    }

    void concurrencyLimit()
    {
        QFETCH(QString, stored);
        QFETCH(int, limit);
        // The null string marks the row in which the setting is not written at all, which is
        // different from storing an unusable value.
        if (!stored.isNull())
            q->defaults->setString(SettingsKey::maxConcurrentDownloads, stored);
        QCOMPARE(q->make().concurrencyLimit(), limit);
    }

    void theOldestQueuedItemsRunUpToTheLimit()
    {
        q->useFakeEngine();
        q->hold(QStringLiteral("all"));
        q->defaults->setInteger(SettingsKey::maxConcurrentDownloads, 3);
        q->make();
        const QStringList names{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                                QStringLiteral("e")};
        for (const QString &name : names)
            q->add(name);
        // Lists the running names in the order they were added, so the comparisons below check
        // which items run and not just how many.
        const auto running = [&] {
            QStringList list;
            for (const QString &name : names) {
                if (q->find(name)->state().isRunning())
                    list << name;
            }
            return list;
        };
        // Items start inside the add calls, before any event loop runs: a, b and c fill the three
        // places, d and e stay queued.
        QCOMPARE(running(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        // The badge counts queued items as well as running ones, so it shows 5 although only 3
        // run.
        QCOMPARE(q->badges.constLast(), 5);
        // An item counts as running before the engine has reported its start, so the engine's own
        // record has to be waited for.
        QTRY_COMPARE(q->runs().size(), 3);

        // Another setting changes nothing; a higher limit starts one more at once.
        q->defaults->setBoolean(SettingsKey::playSound, false);
        QCOMPARE(running().size(), 3);
        q->defaults->setInteger(SettingsKey::maxConcurrentDownloads, 4);
        // The manager reacts to the changed setting within the call itself; no further add or
        // schedule is needed to start d.
        QCOMPARE(running(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                         QStringLiteral("d")}));

        // A lower limit stops nothing, and nothing new starts until the
        // running count is below it.
        q->defaults->setInteger(SettingsKey::maxConcurrentDownloads, 1);
        // Four runs are active under a limit of 1. Waiting for the fourth start makes sure that d
        // is really under way before the others are released.
        QTRY_COMPARE(q->runs().size(), 4);
        q->release(QStringLiteral("a"));
        waitForState(QStringLiteral("a"), DownloadState::completed);
        q->release(QStringLiteral("b"));
        q->release(QStringLiteral("c"));
        waitForState(QStringLiteral("b"), DownloadState::completed);
        waitForState(QStringLiteral("c"), DownloadState::completed);
        // With a, b and c finished, d alone still fills the limit of 1, so e has to wait. Only the
        // release of d brings the count to 0 and lets e start.
        QVERIFY(q->find(QStringLiteral("e"))->state().is(DownloadState::queued));
        q->release(QStringLiteral("d"));
        waitForState(QStringLiteral("e"), DownloadState::downloading);
        QTRY_VERIFY(q->runs().contains(QStringLiteral("start e")));
        q->release(QStringLiteral("e"));
        waitForState(QStringLiteral("e"), DownloadState::completed);
        QTRY_COMPARE(q->badges.constLast(), 0);
        QCOMPARE(q->completedNotices().size(), 5);
    }

    // Ten addresses under a limit of 1 all get a task at once, so analysis does not use up
    // download places.
    void analysesAreNotLimited()
    {
        q->useFakeEngine();
        q->defaults->setInteger(SettingsKey::maxConcurrentDownloads, 1);
        DownloadManager &manager = q->make();
        for (int i = 0; i < 10; ++i)
            manager.addURL(QUrl(QStringLiteral("https://www.example.test/%1").arg(i)));
        for (DownloadItem *item : manager.items())
            QVERIFY(manager.hasTask(item));
    }

    void badgeCountsActiveItems()
    {
        writeList({record(QStringLiteral("a"), DownloadState::queued), record(QStringLiteral("b"), DownloadState::queued),
                   record(QStringLiteral("c"), DownloadState::paused),
                   record(QStringLiteral("d"), DownloadState::failure(QStringLiteral("no")))});
        DownloadManager &manager = q->make();
        // The two queued items count; the paused and the failed one do not.
        QCOMPARE(manager.activeCount(), 2);
        manager.pause(q->find(QStringLiteral("a")));
        // A queued item without a task has nothing to stop, so it becomes paused within the call.
        // A running item takes longer, as the next test shows.
        QCOMPARE(q->find(QStringLiteral("a"))->state(), DownloadState(DownloadState::paused));
        // Comparing the whole list also shows that loading the saved items sent no badge of its
        // own: the first value is the 1 left after this pause.
        QCOMPARE(q->badges, QList<int>{1});
        manager.pause(q->find(QStringLiteral("b")));
        QCOMPARE(q->badges, (QList<int>{1, 0}));
    }

    // --- Pause, resume, cancel, retry, remove --------------------------------

    void pauseKeepsTheWorkingFolderAndResumeContinues()
    {
        DownloadItem *item = q->startHeld(QStringLiteral("clip"));
        QVERIFY(item);
        DownloadManager &manager = *q->manager;
        const QString temp = q->tempFolder(item);

        manager.pause(item);
        // Pausing a running item is a request: the flag is set at once, but the state changes only
        // when the task has stopped, and the flag is cleared by then.
        QVERIFY(manager.isPauseRequested(item));
        QTRY_COMPARE(item->state(), DownloadState(DownloadState::paused));
        QCOMPARE(item->statusDetail(), std::nullopt);
        QVERIFY(!manager.isPauseRequested(item));
        // The partial file and the byte count have to survive the pause, because the resumed run
        // continues from them.
        QVERIFY(QFileInfo::exists(temp + QStringLiteral("/parts/partial-clip")));
        QCOMPARE(item->downloadedBytes(), 100);
        QVERIFY(q->completedNotices().isEmpty() && q->failedNotices().isEmpty());
        // The task can outlive the change to paused for a moment, so its end is waited for before
        // the next calls.
        QTRY_VERIFY(!manager.hasTask(item));

        // Pausing again, or pausing everything, does nothing more.
        manager.pauseAll();
        QCOMPARE(item->state(), DownloadState(DownloadState::paused));

        // Records each status text as it appears, because the resume text may be replaced before a
        // later check could see it.
        QStringList details;
        // The item outlives this function; what it calls here does not.
        QObject watching;
        connect(item, &DownloadItem::statusDetailChanged, &watching,
                [&] { details << item->statusDetail().value_or(QString()); });
        manager.resumeAll();
        QTRY_COMPARE(item->state(), DownloadState(DownloadState::completed));
        QCOMPARE(details.value(0), QStringLiteral("Ripresa…"));
        QVERIFY(q->runs().contains(QStringLiteral("resumed clip")));
        QCOMPARE(readAll(q->downloads() + QStringLiteral("/clip.mp4")), QByteArray("data-clip"));
        QCOMPARE(item->fileURL(), QUrl::fromLocalFile(q->downloads() + QStringLiteral("/clip.mp4")));
        QCOMPARE(item->fraction(), 1.0);
        // The total is the size of the finished file: "data-clip" is 9 bytes.
        QCOMPARE(item->totalBytes(), 9);
        QVERIFY(item->completedAt());
        // The working folder is removed once the file has reached its destination, possibly after
        // the state has changed, so this waits.
        QTRY_VERIFY(!QFileInfo::exists(temp));
        QCOMPARE(q->completedNotices(), QStringList{QStringLiteral("clip")});
    }

    void cancelRemovesTheWorkingFolder_data()
    {
        QTest::addColumn<bool>("pauseFirst");
        QTest::newRow("cancel") << false;
        QTest::newRow("cancel after pause") << true;
    }

    void cancelRemovesTheWorkingFolder()
    {
        QFETCH(bool, pauseFirst);
        DownloadItem *item = q->startHeld(QStringLiteral("clip"));
        QVERIFY(item);
        DownloadManager &manager = *q->manager;
        const QString temp = q->tempFolder(item);
        QVERIFY(QFileInfo::exists(temp));

        // The pause is not waited for, so the cancel that follows meets a pause that is still
        // pending. The cancel has to win: the item ends as cancelled and its folder goes, where a
        // pause would have kept it.
        if (pauseFirst)
            manager.pause(item);
        q->stop(item, false);
        QCOMPARE(item->state(), DownloadState(DownloadState::cancelled));
        QVERIFY(!QFileInfo::exists(temp));
        QVERIFY(q->completedNotices().isEmpty() && q->failedNotices().isEmpty());
    }

    void cancelOfAnItemWithoutTask_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("expected");
        // Only the paused item changes. Completed and cancelled are final, so cancelling them
        // leaves the state as it is.
        QTest::newRow("paused") << int(DownloadState::paused) << int(DownloadState::cancelled);
        QTest::newRow("completed") << int(DownloadState::completed) << int(DownloadState::completed);
        QTest::newRow("cancelled") << int(DownloadState::cancelled) << int(DownloadState::cancelled);
    }

    void cancelOfAnItemWithoutTask()
    {
        QFETCH(int, state);
        QFETCH(int, expected);
        writeList({record(QStringLiteral("clip"), DownloadState::Case(state))});
        DownloadManager &manager = q->make();
        DownloadItem *item = manager.items().constFirst();
        const QString temp = q->tempFolder(item);
        writeFile(temp + QStringLiteral("/parts/partial"));
        QSignalSpy saved(&manager.store(), &DownloadListStore::saved);

        manager.cancel(item);
        QCOMPARE(item->state().kind(), DownloadState::Case(expected));
        // The folder goes only when the cancel changed the state. It exists afterwards for
        // completed and cancelled, where expected equals state, and is gone for paused.
        QCOMPARE(QFileInfo::exists(temp), expected == state);
        QVERIFY(saved.wait()); // saved also when nothing changed
    }

    void retryAndRedownload_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("restarts");
        // The first flag is for retry, the second for redownload. Retry restarts completed, failed
        // and cancelled items, redownload only completed ones, and neither touches a paused item,
        // which is continued by resuming.
        const QList<std::pair<DownloadState::Case, QList<bool>>> rows{
            {DownloadState::completed, {true, true}}, {DownloadState::failed, {true, false}},
            {DownloadState::cancelled, {true, false}}, {DownloadState::paused, {false, false}}};
        for (const auto &[state, restarts] : rows) {
            const QString name = DownloadState::caseName(state);
            QTest::addRow("retry %s", qPrintable(name)) << QStringLiteral("retry") << int(state) << restarts[0];
            QTest::addRow("redownload %s", qPrintable(name)) << QStringLiteral("redownload") << int(state) << restarts[1];
        }
    }

    void retryAndRedownload()
    {
        QFETCH(QString, operation);
        QFETCH(int, state);
        QFETCH(bool, restarts);
        q->useFakeEngine();
        q->hold(QStringLiteral("all"));
        const QString file = q->path(QStringLiteral("downloads/clip.mp4"));
        writeFile(file);
        DownloadItem::Record old = record(QStringLiteral("clip"), DownloadState::Case(state), file);
        // Leftover progress that a restart has to clear and a refused call has to keep, so both
        // outcomes can be told apart below.
        old.fraction = 0.5;
        old.downloadedBytes = 500;
        // Another item is placed above so that a restart, which moves the item to the top, shows
        // up in the order of titles.
        writeList({record(QStringLiteral("top"), DownloadState::completed), old});
        DownloadManager &manager = q->make();
        DownloadItem *item = q->find(QStringLiteral("clip"));
        item->setFileMissing(true);

        if (operation == QLatin1String("retry"))
            manager.retry(item);
        else
            manager.redownload(item);

        // A refused operation leaves state, position and progress untouched and creates no task.
        if (!restarts) {
            QCOMPARE(item->state().kind(), DownloadState::Case(state));
            QCOMPARE(q->titles(), (QStringList{QStringLiteral("top"), QStringLiteral("clip")}));
            QVERIFY(!manager.hasTask(item));
            QCOMPARE(item->downloadedBytes(), 500);
            return;
        }
        QCOMPARE(q->titles(), (QStringList{QStringLiteral("clip"), QStringLiteral("top")}));
        QVERIFY(manager.hasTask(item));
        // The item passes through the queue and starts within the call, since a place is free. The
        // held engine keeps it from finishing before these checks.
        QCOMPARE(item->state(), DownloadState(DownloadState::downloading));
        QCOMPARE(item->fileURL(), std::nullopt);
        QCOMPARE(item->downloadedBytes(), 0);
        QCOMPARE(item->fraction(), std::nullopt);
        // Only a new download of a completed item clears the missing mark.
        QCOMPARE(item->fileMissing(), operation == QLatin1String("retry"));
        // The earlier file is not touched.
        QVERIFY(QFileInfo::exists(file));
        QTRY_VERIFY(q->runs().contains(QStringLiteral("start clip")));
    }

    void removeDeletesTheLogAndTheWorkingFolder()
    {
        q->touch(QStringLiteral("late-clip"));
        DownloadItem *item = q->startHeld(QStringLiteral("clip"));
        QVERIFY(item);
        DownloadManager &manager = *q->manager;
        // The manager deletes the item after its task has ended. The guarded pointer turns null at
        // that moment, while the plain pointer must not be used any more once remove() has been
        // called.
        QPointer<DownloadItem> watched(item);
        const QString temp = q->tempFolder(item);
        const QString log = item->logURL().toLocalFile();
        // Gives the log content before the removal, so its absence afterwards shows a deletion and
        // not a log that was never written.
        writeFile(log, "earlier run\n");

        QSignalSpy changes(&manager, &DownloadManager::itemsChanged);
        manager.remove({item});
        // The list is emptied with a single change signal, and the log and folder are deleted
        // within the call, without waiting for the running task to stop.
        QCOMPARE(changes.size(), 1);
        QVERIFY(manager.items().isEmpty());
        QVERIFY(!QFileInfo::exists(log));
        QVERIFY(!QFileInfo::exists(temp));
        // The stopped engine writes into its folder once more, and its run
        // leaves its entry in the log; the folder and the log go again after
        // the task has ended, and so does the item.
        QTRY_VERIFY(!watched);
        QTRY_VERIFY(!QFileInfo::exists(temp));
        QVERIFY(!QFileInfo::exists(log));
        QCOMPARE(q->badges.constLast(), 0);
        QVERIFY(q->completedNotices().isEmpty() && q->failedNotices().isEmpty());
    }

    void clearFinishedKeepsBusyItems()
    {
        writeList({record(QStringLiteral("done"), DownloadState::completed),
                   record(QStringLiteral("paused"), DownloadState::paused),
                   record(QStringLiteral("broken"), DownloadState::failure(QStringLiteral("no"))),
                   record(QStringLiteral("stopped"), DownloadState::cancelled)});
        DownloadManager &manager = q->make();
        const QString log = q->find(QStringLiteral("done"))->logURL().toLocalFile();
        writeFile(log);
        const QString keptFolder = q->tempFolder(q->find(QStringLiteral("done")));
        writeFile(keptFolder + QStringLiteral("/x"));

        // Completed, failed and cancelled items leave the list; a paused one still has work to
        // continue and stays. Logs of removed items are deleted, but their working folders are not
        // touched here.
        manager.clearFinished();
        QCOMPARE(q->titles(), QStringList{QStringLiteral("paused")});
        QVERIFY(!QFileInfo::exists(log));
        QVERIFY(QFileInfo::exists(keptFolder));
    }

    // --- Saved list ----------------------------------------------------------

    void aNewQueueRestoresTheListAndResumesIt()
    {
        q->useFakeEngine();
        q->hold(QStringLiteral("clip"));
        DownloadManager &first = q->make();
        DownloadItem *item = q->add(QStringLiteral("clip"));
        q->add(QStringLiteral("later"));
        first.pause(q->find(QStringLiteral("later")));
        // Waits until part of the file has arrived, so there is something to resume after the
        // restart.
        QTRY_COMPARE(item->downloadedBytes(), 100);
        const QUuid id = item->id();
        const QString temp = q->tempFolder(item);

        // The application quits during the download.
        first.setTerminating();
        first.save();
        q->manager.reset();
        QVERIFY(QFileInfo::exists(temp + QStringLiteral("/parts/partial-clip")));
        // An entry in the temporary folder that belongs to no saved item; creating the next queue
        // has to sweep it away without touching the folder of clip.
        writeFile(q->support() + QStringLiteral("/Temp/stray"));

        DownloadManager &second = q->make();
        QCOMPARE(q->titles(), (QStringList{QStringLiteral("later"), QStringLiteral("clip")}));
        DownloadItem *restored = q->find(QStringLiteral("clip"));
        QCOMPARE(restored->id(), id);
        // The item was downloading when the list was saved. No task survives a restart, so it is
        // read back as queued, while the paused item stays paused.
        QCOMPARE(restored->state(), DownloadState(DownloadState::queued));
        QCOMPARE(q->find(QStringLiteral("later"))->state(), DownloadState(DownloadState::paused));
        QVERIFY(!QFileInfo::exists(q->support() + QStringLiteral("/Temp/stray")));
        // Nothing starts before the first schedule.
        QTest::qWait(50);
        QVERIFY(!second.hasTask(restored));

        QStringList details;
        // The item outlives this function; what it calls here does not.
        QObject watching;
        connect(restored, &DownloadItem::statusDetailChanged, &watching,
                [&] { details << restored->statusDetail().value_or(QString()); });
        second.schedule();
        QTRY_COMPARE(restored->state(), DownloadState(DownloadState::completed));
        QCOMPARE(details.value(0), QStringLiteral("Ripresa…"));
        QVERIFY(q->runs().contains(QStringLiteral("resumed clip")));
        QVERIFY(QFileInfo::exists(q->downloads() + QStringLiteral("/clip.mp4")));

        // The end of the task saves the list.
        QTRY_VERIFY(readAll(q->support() + QStringLiteral("/downloads.json")).contains("\"completed\""));
    }

    // --- Renaming --------------------------------------------------------------

    void renameMovesACompletedFileWithItsSubtitles()
    {
        const QString folder = q->downloads();
        writeFile(folder + QStringLiteral("/old.mp4"), "video");
        // Only old.srt and old.it.srt belong to old.mp4: the same base name, at most one language
        // part, and a subtitle extension. old.en.US.srt has two parts, old.it.jpg is no subtitle,
        // and older.srt merely begins with the same letters.
        for (const QString &name : {QStringLiteral("old.srt"), QStringLiteral("old.it.srt"), QStringLiteral("old.en.US.srt"),
                                    QStringLiteral("old.it.jpg"), QStringLiteral("older.srt")})
            writeFile(folder + u'/' + name);
        writeList({record(QStringLiteral("old"), DownloadState::completed, folder + QStringLiteral("/old.mp4"))});
        DownloadManager &manager = q->make();
        DownloadItem *item = manager.items().constFirst();
        QSignalSpy saved(&manager.store(), &DownloadListStore::saved);

        // Blanks and line breaks around the name are trimmed before it is used, so the file
        // becomes new.mp4.
        manager.rename(item, QStringLiteral("  new \n"));
        QCOMPARE(item->title(), QStringLiteral("new"));
        QCOMPARE(item->customName(), QStringLiteral("new"));
        QCOMPARE(item->fileURL(), QUrl::fromLocalFile(folder + QStringLiteral("/new.mp4")));
        QCOMPARE(TestSupport::entriesIn(folder), (QStringList{QStringLiteral("new.it.srt"), QStringLiteral("new.mp4"),
                                               QStringLiteral("new.srt"), QStringLiteral("old.en.US.srt"),
                                               QStringLiteral("old.it.jpg"), QStringLiteral("older.srt")}));
        QCOMPARE(readAll(folder + QStringLiteral("/new.mp4")), QByteArray("video"));
        // The list names the moved file as soon as the rename has returned.
        QCOMPARE(saved.count(), 1);
        QCOMPARE(q->savedFiles(), QStringList{folder + QStringLiteral("/new.mp4")});

        // Blank text does nothing.
        manager.rename(item, QStringLiteral(" \n\t"));
        QCOMPARE(item->title(), QStringLiteral("new"));
    }

    void renameOfAMissingFileChangesTheNameOnly()
    {
        const QString file = q->downloads() + QStringLiteral("/clip.mp4");
        writeList({record(QStringLiteral("clip"), DownloadState::completed, file)});
        DownloadManager &manager = q->make();
        DownloadItem *item = manager.items().constFirst();
        QSignalSpy saved(&manager.store(), &DownloadListStore::saved);
        manager.rename(item, QStringLiteral("Nuovo"));
        QCOMPARE(item->title(), QStringLiteral("Nuovo"));
        QCOMPARE(item->customName(), QStringLiteral("Nuovo"));
        // The address keeps the old path, since no file was moved there or anywhere else. The
        // rename notices the absence itself and marks the item as missing.
        QCOMPARE(item->fileURL(), QUrl::fromLocalFile(file));
        QVERIFY(item->fileMissing());
        // Nothing moved: the names reach the list with the next delayed save.
        QCOMPARE(saved.count(), 0);
        QVERIFY(saved.wait());
    }

    void aFailedRenameChangesNothing()
    {
        // A name of the longest safe length plus this extension is too long
        // for the file system.
        const QString folder = q->downloads();
        const QString file = folder + QStringLiteral("/clip.") + QString(30, u'x');
        writeFile(file);
        writeList({record(QStringLiteral("clip"), DownloadState::completed, file)});
        DownloadManager &manager = q->make();
        DownloadItem *item = manager.items().constFirst();
        // Without this flag the test would also pass if rename() returned normally, because the
        // checks in the catch block would simply not run.
        bool threw = false;
        try {
            // The letter é takes two bytes in UTF-8, so this name has 600 bytes and is shortened
            // first. The 31 bytes of dot and extension then push it over the limit, and the move
            // fails.
            manager.rename(item, QString(300, QChar(0xE9)));
        } catch (const GenericError &error) {
            threw = true;
            QVERIFY2(error.description().startsWith(QStringLiteral("Impossibile rinominare il file «clip.")),
                     qPrintable(error.description()));
        }
        QVERIFY(threw);
        // Title and custom name may change only after the file has moved; otherwise the list would
        // show a name that the file does not have.
        QCOMPARE(item->title(), QStringLiteral("clip"));
        QCOMPARE(item->customName(), std::nullopt);
        QCOMPARE(item->fileURL(), QUrl::fromLocalFile(file));
        QVERIFY(QFileInfo::exists(file));
    }

    // --- Missing files ---------------------------------------------------------

    void theMonitorFlagsFilesThatDisappearAndReturn()
    {
        const QString file = q->downloads() + QStringLiteral("/clip.mp4");
        const QString folder = q->downloads() + QStringLiteral("/a folder");
        writeFile(file);
        QDir().mkpath(folder);
        DownloadItem::Record noFile = record(QStringLiteral("nofile"), DownloadState::completed);
        writeList({record(QStringLiteral("clip"), DownloadState::completed, file),
                   record(QStringLiteral("folder"), DownloadState::completed, folder), noFile,
                   record(QStringLiteral("failed"), DownloadState::failure(QStringLiteral("x")), file + QStringLiteral(".gone"))});
        DownloadManager &manager = q->make();
        // A short interval lets many checks fit into the time that the QTRY macros wait.
        manager.setFileMonitorInterval(30ms);
        DownloadItem *clip = q->find(QStringLiteral("clip"));

        // A completed item without any file address counts as missing. Waiting for this mark first
        // shows that the monitor has made a pass, which gives the two negative checks below their
        // meaning.
        QTRY_VERIFY(q->find(QStringLiteral("nofile"))->fileMissing());
        QVERIFY(!clip->fileMissing());
        // The download may be a folder; it is enough that something exists at the path.
        QVERIFY(!q->find(QStringLiteral("folder"))->fileMissing());

        QFile::rename(file, file + QStringLiteral(".moved"));
        QTRY_VERIFY(clip->fileMissing());
        // The mark is not permanent: when the file is back at its path, a later pass removes it.
        QFile::rename(file + QStringLiteral(".moved"), file);
        QTRY_VERIFY(!clip->fileMissing());
        // Only completed items are watched.
        QVERIFY(!q->find(QStringLiteral("failed"))->fileMissing());
        QVERIFY(DownloadManager::checkFile(clip));
        // Unlike the monitor, a direct check does not look at the state: it returns false for this
        // failed item and also sets its missing mark.
        QVERIFY(!DownloadManager::checkFile(q->find(QStringLiteral("failed"))));
        QVERIFY(q->find(QStringLiteral("failed"))->fileMissing());
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in this source
// file, and it has to come after the class definition.
MIVELO_TEST_MAIN(TestDownloadManager)
#include "tst_DownloadManager.moc"
