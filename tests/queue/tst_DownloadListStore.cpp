#include "base/StoredJson.h"
#include "base/SupportFolders.h"
#include "queue/DownloadListStore.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <memory>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace std::chrono_literals;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

QByteArray fixture()
{
    return readFile(TestSupport::sourceDirectory() + QStringLiteral("/tests/queue/data/downloads-every-state.json"));
}

QJsonArray fixtureElements()
{
    return QJsonDocument::fromJson(fixture()).array();
}

DownloadItem::Record recordTitled(const QString &title)
{
    DownloadItem::Record record;
    record.id = QUuid::createUuid();
    record.createdAt = QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch(), Qt::UTC);
    record.sourceURL = WebAddress(QStringLiteral("https://example.com/") + title);
    record.state = DownloadState::queued;
    record.title = title;
    return record;
}

QStringList titles(const QList<DownloadItem::Record> &records)
{
    QStringList result;
    for (const DownloadItem::Record &record : records)
        result.append(record.title);
    return result;
}

} // namespace

class TestDownloadListStore : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QList<DownloadItem::Record> m_records;
    int m_snapshots = 0;

    std::unique_ptr<DownloadListStore> makeStore()
    {
        return std::make_unique<DownloadListStore>(
            [this] {
                ++m_snapshots;
                return m_records;
            },
            m_dir->path());
    }

    QString listPath() const { return m_dir->filePath(QStringLiteral("downloads.json")); }
    // The names of every backup in the folder.
    QStringList backups() const
    {
        return QDir(m_dir->path()).entryList({QStringLiteral("*.bak")}, QDir::AllEntries | QDir::Hidden, QDir::Name);
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_records.clear();
        m_snapshots = 0;
    }

    void theApplicationsStoreLivesInTheSupportFolder()
    {
        DownloadListStore store({});
        QCOMPARE(store.directory(), qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Mivelo"));
        QCOMPARE(store.directory(), supportDirectory());
        QCOMPARE(store.listPath(), supportDirectory() + QStringLiteral("/downloads.json"));
        QCOMPARE(store.backupPath(), QString());
        QCOMPARE(store.backupPaths(), QStringList());
    }

    // The list and the support folder are the user's only (the list holds
    // addresses that may carry a name and password); what an earlier run
    // left readable by others is tightened at start.
    void theListAndItsFolderAreTheUsersOnly()
    {
        const auto mode = [](const QString &path) {
            struct stat status;
            return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 0777) : -1;
        };
        const QString support = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Mivelo");
        QVERIFY(QDir().mkpath(support));
        ::chmod(QFile::encodeName(support).constData(), 0755);
        QCOMPARE(mode(support), 0755);
        DownloadListStore store({});
        QCOMPARE(store.directory(), support);
        QCOMPARE(mode(support), 0700);

        DownloadItem::Record record = recordTitled(QStringLiteral("secret"));
        record.sourceURL = WebAddress(QStringLiteral("https://me:secret@example.com/v"));
        m_records = {record};
        auto saving = makeStore();
        QVERIFY(saving->save());
        QCOMPARE(mode(listPath()), 0600);

        ::chmod(QFile::encodeName(listPath()).constData(), 0644);
        auto loading = makeStore();
        QCOMPARE(loading->load().size(), 1);
        QCOMPARE(mode(listPath()), 0600);
    }

    void everyStateRestoresByTheRules()
    {
        writeFile(listPath(), fixture());
        auto store = makeStore();
        const QList<DownloadItem::Record> records = store->load();
        QCOMPARE(records.size(), 10);
        QCOMPARE(backups(), QStringList());

        QList<std::shared_ptr<DownloadItem>> items;
        for (const DownloadItem::Record &record : records)
            items.append(std::make_shared<DownloadItem>(record));

        const QList<DownloadState> expected{
            DownloadState::analyzing, DownloadState::queued, DownloadState::queued, DownloadState::analyzing,
            DownloadState::completed, DownloadState::queued, DownloadState::paused, DownloadState::completed,
            DownloadState::failure(QStringLiteral("Il video non è disponibile.\nRiprova più tardi.")), DownloadState::cancelled,
        };
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(items[i]->state(), expected[i]);

        QCOMPARE(items[2]->fraction(), 0.4);
        QCOMPARE(items[2]->downloadedBytes(), 400);
        QCOMPARE(items[2]->totalBytes(), 1000);
        QVERIFY(std::isinf(*items[2]->candidate()->duration));
        QVERIFY(std::isnan(*items[3]->fraction()));
        QCOMPARE(items[4]->fraction(), 1.0);
        QCOMPARE(items[4]->videoCodec(), QStringLiteral("av1"));
        QCOMPARE(items[4]->options().convertAV1Value, true);
        QCOMPARE(items[6]->fraction(), 0.7);
        QCOMPARE(items[6]->downloadedBytes(), 7000);
        QCOMPARE(items[7]->fraction(), 1.0);
        QCOMPARE(items[7]->fileURL(), QUrl::fromLocalFile(QStringLiteral("/home/u/Downloads/Completed video.mp4")));
        QCOMPARE(items[7]->completedAt(), StoredJson::dateFromReferenceSeconds(700000100.25));
        QCOMPARE(items[7]->candidate()->formats.first().height, 720);
        QVERIFY(items[7]->candidate()->subtitles && items[7]->candidate()->subtitles->isEmpty());
        QCOMPARE(items[8]->fraction(), 0.1);
        QCOMPARE(items[9]->id(), QUuid(QStringLiteral("0000000A-0000-4000-8000-00000000000A")));
        QCOMPARE(items[9]->options().quality, QualityPreset::audioOnly);
        QCOMPARE(items[9]->options().audioLanguagesValue, (QStringList{QStringLiteral("it"), QStringLiteral("en")}));
        QCOMPARE(items[9]->options().destinationPath, std::nullopt);
        QCOMPARE(items[1]->options().formatID, QStringLiteral("height:720"));
        QCOMPARE(items[1]->createdAt(), StoredJson::dateFromReferenceSeconds(700000002));
    }

    void badElementsAreDroppedAndTheFileBackedUp_data()
    {
        QTest::addColumn<QJsonValue>("element");
        QJsonObject withoutState = fixtureElements().at(1).toObject();
        withoutState.remove(QStringLiteral("state"));
        QJsonObject rtmp = fixtureElements().at(1).toObject();
        QJsonObject candidate = rtmp.value(QStringLiteral("candidate")).toObject();
        candidate.insert(QStringLiteral("kind"), QStringLiteral("rtmp"));
        rtmp.insert(QStringLiteral("candidate"), candidate);
        QJsonObject quality = fixtureElements().at(1).toObject();
        QJsonObject options = quality.value(QStringLiteral("options")).toObject();
        options.insert(QStringLiteral("quality"), QStringLiteral("p4320"));
        quality.insert(QStringLiteral("options"), options);
        QTest::addRow("record without state") << QJsonValue(withoutState);
        QTest::addRow("a number") << QJsonValue(12);
        QTest::addRow("a text") << QJsonValue(QStringLiteral("record"));
        QTest::addRow("null") << QJsonValue(QJsonValue::Null);
        QTest::addRow("candidate of unknown kind") << QJsonValue(rtmp);
        QTest::addRow("options of unknown quality") << QJsonValue(quality);
    }

    void badElementsAreDroppedAndTheFileBackedUp()
    {
        QFETCH(QJsonValue, element);
        const QJsonArray elements = fixtureElements();
        QByteArray bytes = "[\n " + QJsonDocument(elements.at(0).toObject()).toJson(QJsonDocument::Compact) + ",\n ";
        bytes += QJsonDocument(QJsonArray{element}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        bytes += ",\n " + QJsonDocument(elements.at(7).toObject()).toJson(QJsonDocument::Compact) + "\n]\n";
        writeFile(listPath(), bytes);

        auto store = makeStore();
        const QList<DownloadItem::Record> records = store->load();
        QCOMPARE(titles(records), (QStringList{QStringLiteral("example.com"), QStringLiteral("Completed video")}));
        QCOMPARE(store->backupPath(), m_dir->filePath(QStringLiteral("downloads.json.1.bak")));
        QCOMPARE(readFile(store->backupPath()), bytes);
        QCOMPARE(readFile(listPath()), bytes);

        m_records = records;
        QVERIFY(store->save());
        QCOMPARE(readFile(store->backupPath()), bytes);
        QCOMPARE(titles(DownloadList::decode(readFile(listPath()))->records), titles(records));
    }

    void aWholeFileThatDoesNotReadIsKept_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addRow("object") << QByteArray("{\"items\": []}");
        QTest::addRow("not JSON") << QByteArray("definitely not JSON \xff\xfe");
        QTest::addRow("empty file") << QByteArray();
        QTest::addRow("cut short in the first record") << fixture().left(fixture().indexOf("\"title\""));
        QTest::addRow("number") << QByteArray("42");
    }

    // A damaged list never overwrites an earlier backup: each gets a name
    // of its own.
    void aWholeFileThatDoesNotReadIsKept()
    {
        QFETCH(QByteArray, bytes);
        writeFile(listPath(), bytes);
        writeFile(m_dir->filePath(QStringLiteral("downloads.json.1.bak")), "an older backup");
        writeFile(m_dir->filePath(QStringLiteral("downloads.json.2.bak")), "a newer backup");
        auto store = makeStore();
        QVERIFY(store->load().isEmpty());
        QCOMPARE(store->backupPath(), m_dir->filePath(QStringLiteral("downloads.json.3.bak")));
        QCOMPARE(readFile(store->backupPath()), bytes);
        QCOMPARE(readFile(listPath()), bytes);

        m_records = {recordTitled(QStringLiteral("new"))};
        QVERIFY(store->save());
        QCOMPARE(titles(DownloadList::decode(readFile(listPath()))->records), QStringList{QStringLiteral("new")});
        QCOMPARE(readFile(store->backupPath()), bytes);
        QCOMPARE(readFile(m_dir->filePath(QStringLiteral("downloads.json.1.bak"))), QByteArray("an older backup"));
        QCOMPARE(readFile(m_dir->filePath(QStringLiteral("downloads.json.2.bak"))), QByteArray("a newer backup"));
    }

    // A list cut off in the middle of its sixth record loads the five whole
    // ones, so that the next save keeps them; the damaged file is kept
    // beside the earlier backups.
    void aListCutOffLoadsTheWholeRecordsBeforeTheDamage()
    {
        const QJsonArray elements = fixtureElements();
        QCOMPARE(elements.size(), 10);
        QByteArray bytes = "[\n";
        for (int i = 0; i < 5; ++i)
            bytes += QJsonDocument(elements.at(i).toObject()).toJson(QJsonDocument::Compact) + ",\n";
        const QByteArray sixth = QJsonDocument(elements.at(5).toObject()).toJson(QJsonDocument::Compact);
        bytes += sixth.left(sixth.size() / 2);
        writeFile(listPath(), bytes);
        writeFile(m_dir->filePath(QStringLiteral("downloads.json.1.bak")), "first");
        writeFile(m_dir->filePath(QStringLiteral("downloads.json.2.bak")), "second");

        auto store = makeStore();
        const QList<DownloadItem::Record> records = store->load();
        QCOMPARE(titles(records), titles(DownloadList::decode(fixture())->records.mid(0, 5)));
        QCOMPARE(backups(), (QStringList{QStringLiteral("downloads.json.1.bak"), QStringLiteral("downloads.json.2.bak"),
                                         QStringLiteral("downloads.json.3.bak")}));
        QCOMPARE(readFile(store->backupPath()), bytes);

        m_records = records;
        QVERIFY(store->save());
        QCOMPARE(titles(makeStore()->load()), titles(records));
        QCOMPARE(readFile(m_dir->filePath(QStringLiteral("downloads.json.1.bak"))), QByteArray("first"));
        QCOMPARE(readFile(m_dir->filePath(QStringLiteral("downloads.json.2.bak"))), QByteArray("second"));
    }

    void onlyTheNewestBackupsStay()
    {
        for (int i = 1; i <= DownloadListStore::keptBackups + 2; ++i) {
            writeFile(listPath(), "damaged " + QByteArray::number(i));
            makeStore()->load();
        }
        const QStringList kept = makeStore()->backupPaths();
        QCOMPARE(kept.size(), DownloadListStore::keptBackups);
        QCOMPARE(readFile(kept.constFirst()), QByteArray("damaged 3"));
        QCOMPARE(readFile(kept.constLast()), QByteArray("damaged 7"));
    }

    void anUnreadableFileIsMovedAsideNotOverwritten()
    {
        // A folder in the list file's place: it exists, and cannot be read as a file.
        QVERIFY(QDir().mkpath(listPath()));
        writeFile(listPath() + QStringLiteral("/inside"), "precious");
        auto store = makeStore();
        QVERIFY(store->load().isEmpty());
        QCOMPARE(readFile(store->backupPath() + QStringLiteral("/inside")), QByteArray("precious"));

        m_records = {recordTitled(QStringLiteral("new"))};
        QVERIFY(store->save());
        QCOMPARE(titles(DownloadList::decode(readFile(listPath()))->records), QStringList{QStringLiteral("new")});
        QCOMPARE(readFile(store->backupPath() + QStringLiteral("/inside")), QByteArray("precious"));
    }

    void noBackupNoOverwrite()
    {
        const QByteArray damaged = "[{\"id\": 1}]";
        writeFile(listPath(), damaged);
        // No file may grow past 4 bytes: the backup cannot be written.
        struct rlimit old;
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = 4;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        auto restore = qScopeGuard([&] {
            ::setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, previousHandler);
        });
        auto store = makeStore();
        QVERIFY(store->load().isEmpty());

        m_records = {recordTitled(QStringLiteral("new"))};
        QVERIFY(!store->save());
        QCOMPARE(readFile(listPath()), damaged);
        QCOMPARE(backups(), QStringList());

        restore.dismiss();
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previousHandler);
        QVERIFY(store->save());
        QCOMPARE(readFile(store->backupPath()), damaged);
        QCOMPARE(titles(DownloadList::decode(readFile(listPath()))->records), QStringList{QStringLiteral("new")});
    }

    // A save the system refuses part of (a full disk; here a limit on the
    // size of files) leaves the old list whole instead of a shorter one.
    void aRefusedWriteLeavesTheOldList()
    {
        m_records = {recordTitled(QStringLiteral("old"))};
        auto store = makeStore();
        QVERIFY(store->save());
        const QByteArray old = readFile(listPath());

        m_records.clear();
        for (int i = 0; i < 50; ++i)
            m_records.append(recordTitled(QStringLiteral("new-%1").arg(i)));
        struct rlimit limit;
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = limit;
        small.rlim_cur = rlim_t(old.size() + 100);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool saved = store->save();
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY(!saved);
        QCOMPARE(readFile(listPath()), old);
        QVERIFY(store->save());
        QCOMPARE(makeStore()->load().size(), 50);
    }

    void noFileGivesAnEmptyListAndNoBackup()
    {
        auto store = makeStore();
        QVERIFY(store->load().isEmpty());
        QCOMPARE(backups(), QStringList());
        QVERIFY(!QFile::exists(listPath()));
        QVERIFY(store->save());
        QCOMPARE(readFile(listPath()), QByteArray("[]"));
    }

    void saveThenLoadGivesEqualRecords()
    {
        const std::optional<DownloadList::Decoded> decoded = DownloadList::decode(fixture());
        QVERIFY(decoded && decoded->complete);
        for (const DownloadItem::Record &record : decoded->records) {
            if (!record.fraction || !std::isnan(*record.fraction))
                m_records.append(record);
        }
        DownloadItem::Record infinite = recordTitled(QStringLiteral("infinite"));
        infinite.fraction = std::numeric_limits<double>::infinity();
        infinite.totalBytes = Q_INT64_C(9007199254740993);
        m_records.append(infinite);
        DownloadItem::Record negative = recordTitled(QStringLiteral("negative"));
        negative.fraction = -std::numeric_limits<double>::infinity();
        m_records.append(negative);

        auto store = makeStore();
        QVERIFY(store->save());
        const QByteArray bytes = readFile(listPath());
        QVERIFY(!bytes.contains('\n'));
        QVERIFY(bytes.contains("\"fraction\":\"inf\""));
        QVERIFY(bytes.contains("\"fraction\":\"-inf\""));
        QVERIFY(bytes.contains("\"duration\":\"inf\""));
        QVERIFY(bytes.contains("9007199254740993"));
        QVERIFY(!bytes.contains("null"));
        QJsonParseError error;
        QVERIFY(QJsonDocument::fromJson(bytes, &error).isArray());

        const QList<DownloadItem::Record> loaded = makeStore()->load();
        QCOMPARE(loaded, m_records);
        QCOMPARE(backups(), QStringList());
    }

    void notANumberSurvivesASave()
    {
        DownloadItem::Record record = recordTitled(QStringLiteral("nan"));
        record.fraction = std::nan("");
        m_records = {record};
        QVERIFY(makeStore()->save());
        QVERIFY(readFile(listPath()).contains("\"fraction\":\"nan\""));
        const QList<DownloadItem::Record> loaded = makeStore()->load();
        QCOMPARE(loaded.size(), 1);
        QVERIFY(std::isnan(*loaded.first().fraction));
    }

    void aBurstOfChangesGivesOneWrite()
    {
        auto store = makeStore();
        // The burst's requests come while the save waits, whatever the
        // pace of the test: each starts the wait anew.
        store->setSaveDelay(std::chrono::hours(1));
        QSignalSpy saved(store.get(), &DownloadListStore::saved);
        for (int i = 0; i < 9; ++i) {
            m_records = {recordTitled(QString::number(i))};
            store->scheduleSave();
            QTest::qWait(20);
            QCOMPARE(saved.count(), 0);
            QVERIFY(store->hasPendingSave());
        }
        // The last request of the burst: the save comes its delay after it
        // (a timer may fire up to 5 % early), and only then.
        store->setSaveDelay(80ms);
        m_records = {recordTitled(QStringLiteral("9"))};
        QElapsedTimer clock;
        clock.start();
        store->scheduleSave();
        QVERIFY(store->hasPendingSave());
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
        QVERIFY(clock.elapsed() >= 75);
        QTest::qWait(200);
        QCOMPARE(saved.count(), 1);
        QCOMPARE(m_snapshots, 1);
        QCOMPARE(titles(DownloadList::decode(readFile(listPath()))->records), QStringList{QStringLiteral("9")});
        QVERIFY(!store->hasPendingSave());
    }

    void aDirectSaveTakesThePendingOnesPlace()
    {
        auto store = makeStore();
        store->setSaveDelay(50ms);
        QSignalSpy saved(store.get(), &DownloadListStore::saved);
        store->scheduleSave();
        QVERIFY(store->save());
        QTest::qWait(150);
        QCOMPARE(saved.count(), 1);
        QCOMPARE(DownloadListStore::defaultSaveDelay, 400ms);
    }

    void sweepKeepsOnlyTheFoldersOfBusyItems()
    {
        auto store = makeStore();
        const QString temp = store->tempRootPath();
        QCOMPARE(temp, m_dir->filePath(QStringLiteral("Temp")));
        QVERIFY(QDir(temp).exists());

        const DownloadOptions options;
        const QUrl source(QStringLiteral("https://example.com/"));
        DownloadItem paused(source, std::nullopt, options, DownloadState::paused);
        DownloadItem queued(source, std::nullopt, options, DownloadState::queued);
        DownloadItem downloading(source, std::nullopt, options, DownloadState::downloading);
        DownloadItem completed(source, std::nullopt, options, DownloadState::completed);
        DownloadItem failed(source, std::nullopt, options, DownloadState::failure(QStringLiteral("x")));
        const auto folderOf = [&](const DownloadItem &item) { return store->tempDirectory(item.id()).toLocalFile(); };
        QCOMPARE(folderOf(paused), temp + u'/' + paused.id().toString(QUuid::WithoutBraces).toUpper() + u'/');
        QVERIFY(!QFile::exists(folderOf(paused)));

        for (const DownloadItem *item : {&paused, &downloading, &completed, &failed}) {
            QVERIFY(QDir().mkpath(folderOf(*item)));
            writeFile(QDir(folderOf(*item)).filePath(QStringLiteral("parts")), "data");
        }
        const QString lowerQueued = temp + u'/' + queued.id().toString(QUuid::WithoutBraces);
        QVERIFY(QDir().mkpath(lowerQueued));
        writeFile(temp + QStringLiteral("/stray.txt"), "stray");
        writeFile(temp + QStringLiteral("/.hidden"), "hidden");
        QTemporaryDir outside;
        writeFile(outside.filePath(QStringLiteral("keep.txt")), "keep");
        QVERIFY(QFile::link(outside.path(), temp + QStringLiteral("/link")));

        store->sweepTemp(QList<DownloadItem *>{&paused, &queued, &downloading, &completed, &failed});

        QStringList left = QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        left.sort();
        QStringList expected{QDir(folderOf(paused)).dirName(), QDir(folderOf(downloading)).dirName()};
        expected.sort();
        QCOMPARE(left, expected);
        QCOMPARE(readFile(QDir(folderOf(paused)).filePath(QStringLiteral("parts"))), QByteArray("data"));
        QCOMPARE(readFile(outside.filePath(QStringLiteral("keep.txt"))), QByteArray("keep"));
    }
};

MIVELO_TEST_MAIN(TestDownloadListStore)
#include "tst_DownloadListStore.moc"
