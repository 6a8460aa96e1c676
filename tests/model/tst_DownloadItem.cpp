/*
 * Checks how a download item is built, how it reports changes, and how it survives being written
 * to a JSON record and restored. Most tests start from one complete sample record, change a single
 * thing, and look at the item or the JSON that results. The path followed is item to record,
 * record to JSON, JSON back to record, and record to a new item, with some tests entering halfway.
 * Each test builds its own items, so the order of the tests does not matter. The log test also
 * relies on XDG_DATA_HOME being set in the environment.
 */
#include "model/DownloadItem.h"
#include "base/StoredJson.h"
#include "base/SupportFolders.h"
#include "support/TestMain.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace {

// The title is the same as in sampleRecord() and differs from the host, so a test can tell which
// of the two an item took.
MediaCandidate sampleCandidate()
{
    MediaCandidate candidate;
    candidate.title = QStringLiteral("Il video");
    candidate.pageURL = QUrl(QStringLiteral("https://example.com/watch?v=1"));
    candidate.mediaURL = candidate.pageURL;
    candidate.thumbnailURL = QUrl(QStringLiteral("https://example.com/t.jpg"));
    return candidate;
}

// A record that reads back without loss and so serves as the valid baseline. The identifier is new
// on each call: two calls never give equal records, and a test that compares must keep the one it
// started from.
DownloadItem::Record sampleRecord()
{
    DownloadItem::Record record;
    record.id = QUuid::createUuid();
    // The odd 123 milliseconds show whether the part of a second survives storing; a round time
    // would hide its loss.
    record.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    record.sourceURL = WebAddress(QStringLiteral("https://example.com/watch?v=1"));
    record.candidate = sampleCandidate();
    record.state = DownloadState::completed;
    record.title = QStringLiteral("Il video");
    record.thumbnailURL = QUrl(QStringLiteral("https://example.com/t.jpg"));
    // The space in the name matters: recordRoundTrips() expects it as %20 in the stored address.
    record.fileURL = QUrl::fromLocalFile(QStringLiteral("/home/u/Scaricati/Il video.mp4"));
    record.completedAt = QDateTime::fromMSecsSinceEpoch(1700000100456, Qt::UTC);
    record.totalBytes = 5000000;
    record.fraction = 1;
    record.downloadedBytes = 5000000;
    record.videoCodec = QStringLiteral("h264");
    // Differs from the title, so that mixing up the two fields would fail the comparison.
    record.customName = QStringLiteral("Nome scelto");
    record.videoWidth = 1920;
    record.videoHeight = 1080;
    return record;
}

} // namespace

Q_DECLARE_METATYPE(DownloadState::Case)

class TestDownloadItem : public QObject
{
    Q_OBJECT

private slots:
    // The title comes from the candidate if there is one, otherwise from the host, and from the
    // whole address if that has no host.
    void newItemTakesItsTitleAndPicture_data()
    {
        QTest::addColumn<QUrl>("source");
        QTest::addColumn<bool>("withCandidate");
        QTest::addColumn<QString>("title");
        QTest::addRow("candidate") << QUrl(QStringLiteral("https://example.com/a")) << true << QStringLiteral("Il video");
        QTest::addRow("host") << QUrl(QStringLiteral("https://www.example.com/a?b=1")) << false << QStringLiteral("www.example.com");
        // A local file address has no host, so the encoded address itself is expected, with the
        // space as %20.
        QTest::addRow("file address") << QUrl::fromLocalFile(QStringLiteral("/tmp/a b.mp4")) << false
                                      << QStringLiteral("file:///tmp/a%20b.mp4");
    }

    void newItemTakesItsTitleAndPicture()
    {
        QFETCH(QUrl, source);
        QFETCH(bool, withCandidate);
        QFETCH(QString, title);
        const std::optional<MediaCandidate> candidate = withCandidate ? std::optional(sampleCandidate()) : std::nullopt;
        DownloadItem item(source, candidate, DownloadOptions(), DownloadState::analyzing);
        QCOMPARE(item.title(), title);
        QCOMPARE(item.thumbnailURL(), withCandidate ? candidate->thumbnailURL : std::nullopt);
        QCOMPARE(item.state(), DownloadState(DownloadState::analyzing));
        QCOMPARE(item.downloadedBytes(), 0);
        // Progress starts as unknown, which is different from a fraction of 0.
        QVERIFY(!item.fraction());
        QVERIFY(!item.fileMissing());
        QVERIFY(!item.id().isNull());
        // The creation time is taken inside the constructor and can't be known exactly here, so
        // five seconds either way are accepted.
        QVERIFY(qAbs(item.createdAt().msecsTo(QDateTime::currentDateTimeUtc())) < 5000);
        // The display host ignores the candidate: in the first row the title is "Il video" while
        // this is still "example.com".
        QCOMPARE(item.displayHost(), source.host().isEmpty() ? source.toString(QUrl::FullyEncoded) : source.host());
    }

    // The address stays as it was written, in the title of an item that
    // waits for its analysis, in the item and in its stored record.
    void newItemKeepsItsAddressAsWritten()
    {
        // Capitals in the host and an escaped letter (%41 is "A") are what a normalising address
        // class may rewrite; QUrl, for one, puts the host in lower case.
        const WebAddress address(QStringLiteral("https://Example.COM/Video?x=%41"));
        DownloadItem item(address, std::nullopt, DownloadOptions(), DownloadState::analyzing);
        QCOMPARE(item.title(), QStringLiteral("Example.COM"));
        QCOMPARE(item.displayHost(), QStringLiteral("Example.COM"));
        QCOMPARE(item.sourceURL().text(), address.text());
        const std::optional<DownloadItem::Record> stored = DownloadItem::Record::fromJson(item.record().toJson());
        QVERIFY(stored);
        QCOMPARE(stored->sourceURL.text(), address.text());
        QCOMPARE(DownloadItem(*stored).sourceURL().text(), address.text());
    }

    // Each setter is called with a value the item already holds and with a new one; only the
    // second may emit.
    void settersNotifyOnlyOnRealChange()
    {
        // The candidate gives the item the title "Il video", which makes the first setTitle()
        // below a call without change.
        DownloadItem item(QUrl(QStringLiteral("https://example.com/")), sampleCandidate(), DownloadOptions(), DownloadState::queued);
        QSignalSpy title(&item, &DownloadItem::titleChanged);
        QSignalSpy fraction(&item, &DownloadItem::fractionChanged);
        QSignalSpy state(&item, &DownloadItem::stateChanged);
        QSignalSpy candidate(&item, &DownloadItem::candidateChanged);
        QSignalSpy options(&item, &DownloadItem::optionsChanged);
        QSignalSpy any(&item, &DownloadItem::changed);

        item.setTitle(QStringLiteral("Il video"));
        QCOMPARE(title.count(), 0);
        item.setTitle(QStringLiteral("Altro"));
        QCOMPARE(title.count(), 1);

        item.setFraction(0.5);
        item.setFraction(0.5);
        QCOMPARE(fraction.count(), 1);
        item.setFraction(std::nullopt);
        QCOMPARE(fraction.count(), 2);
        // NaN is not equal to itself, so both calls count as changes: 2 before, 4 after.
        item.setFraction(std::nan(""));
        item.setFraction(std::nan(""));
        QCOMPARE(fraction.count(), 4);

        item.setState(DownloadState::failure(QStringLiteral("Errore A")));
        item.setState(DownloadState::failure(QStringLiteral("Errore A")));
        QCOMPARE(state.count(), 1);
        // Two failures are equal only if their messages are, so a new message alone is a change of
        // state.
        item.setState(DownloadState::failure(QStringLiteral("Errore B")));
        QCOMPARE(state.count(), 2);

        MediaCandidate changed = *item.candidate();
        item.setCandidate(changed);
        QCOMPARE(candidate.count(), 0);
        changed.title = QStringLiteral("Nuovo titolo");
        item.setCandidate(changed);
        QCOMPARE(candidate.count(), 1);

        // The first call passes the options unchanged and the second a new format, hence a single
        // signal.
        DownloadOptions newOptions = item.options();
        item.setOptions(newOptions);
        newOptions.formatID = QStringLiteral("18");
        item.setOptions(newOptions);
        QCOMPARE(options.count(), 1);

        // The general signal comes once for each specific one, neither more nor less. By the
        // counts checked above that is at least 1 + 4 + 2 + 1 + 1 = 9.
        QCOMPARE(any.count(), title.count() + fraction.count() + state.count() + candidate.count() + options.count());
    }

    void applyVideoInfoAndResetProgress()
    {
        DownloadItem item(sampleRecord());
        QSignalSpy codec(&item, &DownloadItem::videoCodecChanged);
        // The same codec and size as in the sample record, so applying them must stay silent.
        AV1Converter::Streams streams;
        streams.videoCodec = QStringLiteral("h264");
        streams.width = 1920;
        streams.height = 1080;
        item.applyVideoInfo(streams);
        QCOMPARE(codec.count(), 0);
        // No streams means nothing is known about the video: codec, width and height are cleared
        // together, with one codec signal.
        item.applyVideoInfo(std::nullopt);
        QCOMPARE(codec.count(), 1);
        QVERIFY(!item.videoCodec() && !item.videoWidth() && !item.videoHeight());

        // These three are not part of the record and must be set first, or the reset would have
        // nothing to clear. The fraction and the byte counts come from the record.
        item.setBytesPerSecond(1000);
        item.setEtaSeconds(3);
        item.setStatusDetail(QStringLiteral("Ripresa…"));
        item.resetProgress();
        QVERIFY(!item.fraction() && !item.totalBytes() && !item.bytesPerSecond() && !item.etaSeconds() && !item.statusDetail());
        QCOMPARE(item.downloadedBytes(), 0);
    }

    void logFileIsNamedByTheIdentifier()
    {
        DownloadItem item(sampleRecord());
        const QString path = item.logURL().toLocalFile();
        // The identifier is written in capitals without braces, the same form the stored record
        // uses for its "id".
        QCOMPARE(QFileInfo(path).fileName(), item.id().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".log"));
        QCOMPARE(QFileInfo(path).absolutePath(), logsDirectory());
        QCOMPARE(logsDirectory(), qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Mivelo/Logs"));
        // By now the directory must exist, but asking for the path must not create the log file
        // itself.
        QVERIFY(QFileInfo(logsDirectory()).isDir());
        QVERIFY(!QFileInfo::exists(path));
    }

    void recordRoundTrips()
    {
        const DownloadItem::Record record = sampleRecord();
        // Goes through real JSON text and not just the object, so that numbers and escapes are
        // also written and parsed.
        const QByteArray text = QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact);
        const std::optional<DownloadItem::Record> back = DownloadItem::Record::fromJson(QJsonDocument::fromJson(text).object());
        QVERIFY(back);
        QCOMPARE(*back, record);

        // A round trip alone would pass even if writer and reader changed together. These checks
        // pin the stored form, on which records already saved depend.
        const QJsonObject json = record.toJson();
        // A state is an object whose only key is the name of the case, with an empty object when
        // the case carries nothing.
        QCOMPARE(json.value(QStringLiteral("state")), QJsonValue(QJsonObject{{QStringLiteral("completed"), QJsonObject()}}));
        // Stored as seconds with a fraction, counted from 978307200 seconds after the Unix epoch:
        // here 721692800.123.
        QCOMPARE(json.value(QStringLiteral("createdAt")).toDouble(), (1700000000123 - 978307200000) / 1000.0);
        QCOMPARE(json.value(QStringLiteral("id")).toString(), record.id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(json.value(QStringLiteral("fileURL")).toString(), QStringLiteral("file:///home/u/Scaricati/Il%20video.mp4"));
    }

    // Speed, status detail and the missing-file mark are set on purpose and must not reach the
    // JSON.
    void snapshotLeavesOutWhatIsNotStored()
    {
        DownloadItem item(QUrl(QStringLiteral("https://example.com/")), std::nullopt, DownloadOptions(), DownloadState::analyzing);
        item.setBytesPerSecond(5);
        item.setStatusDetail(QStringLiteral("Connessione…"));
        item.setFileMissing(true);
        const QStringList keys = item.record().toJson().keys();
        // Values that are not set are left out rather than written as null. The byte count is 0
        // here and is left out too.
        QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()),
                 (QSet<QString>{QStringLiteral("id"), QStringLiteral("createdAt"), QStringLiteral("sourceURL"),
                                QStringLiteral("options"), QStringLiteral("state"), QStringLiteral("title")}));
        // A negative count is dropped from the snapshot like a zero one, while 7 is kept.
        item.setDownloadedBytes(-4);
        QVERIFY(!item.record().downloadedBytes);
        item.setDownloadedBytes(7);
        QCOMPARE(item.record().downloadedBytes, 7);
        // JSON has no number for infinity, so the fraction is written as the text "inf", which
        // recordReading() expects to be readable.
        item.setFraction(std::numeric_limits<double>::infinity());
        QCOMPARE(item.record().toJson().value(QStringLiteral("fraction")).toString(), QStringLiteral("inf"));
    }

    // Work that was under way can't go on after a restart: it returns to the queue if the
    // candidate is known and to analysis if not. Paused, completed, failed and cancelled items
    // keep their state.
    void restoring_data()
    {
        QTest::addColumn<DownloadState>("saved");
        QTest::addColumn<bool>("withCandidate");
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<DownloadState>("restored");
        QTest::addColumn<std::optional<double>>("fraction");
        // Must equal the fraction that restoring() puts in the record; a row with this value
        // expects it untouched.
        const std::optional<double> saved(0.25);
        const std::optional<double> one(1.0);
        QTest::addRow("analyzing with candidate") << DownloadState(DownloadState::analyzing) << true << false << DownloadState(DownloadState::queued) << saved;
        QTest::addRow("downloading with candidate") << DownloadState(DownloadState::downloading) << true << false << DownloadState(DownloadState::queued) << saved;
        QTest::addRow("downloading without") << DownloadState(DownloadState::downloading) << false << false << DownloadState(DownloadState::analyzing) << saved;
        // A file does not make this state complete, unlike converting in the next rows.
        QTest::addRow("postprocessing") << DownloadState(DownloadState::postprocessing) << true << true << DownloadState(DownloadState::queued) << saved;
        QTest::addRow("queued without") << DownloadState(DownloadState::queued) << false << false << DownloadState(DownloadState::analyzing) << saved;
        // With a file present the download counts as done even though the conversion was cut
        // short, so the fraction goes from 0.25 to 1.
        QTest::addRow("converting with file") << DownloadState(DownloadState::converting) << true << true << DownloadState(DownloadState::completed) << one;
        QTest::addRow("converting without file") << DownloadState(DownloadState::converting) << true << false << DownloadState(DownloadState::queued) << saved;
        QTest::addRow("converting with nothing") << DownloadState(DownloadState::converting) << false << false << DownloadState(DownloadState::analyzing) << saved;
        QTest::addRow("paused") << DownloadState(DownloadState::paused) << true << false << DownloadState(DownloadState::paused) << saved;
        QTest::addRow("completed") << DownloadState(DownloadState::completed) << true << true << DownloadState(DownloadState::completed) << one;
        QTest::addRow("failed") << DownloadState::failure(QStringLiteral("Errore")) << true << false << DownloadState::failure(QStringLiteral("Errore")) << saved;
        QTest::addRow("cancelled") << DownloadState(DownloadState::cancelled) << false << false << DownloadState(DownloadState::cancelled) << saved;
    }

    // Starts from a record with both candidate and file and removes what the row says is absent.
    void restoring()
    {
        QFETCH(DownloadState, saved);
        QFETCH(bool, withCandidate);
        QFETCH(bool, withFile);
        QFETCH(DownloadState, restored);
        QFETCH(std::optional<double>, fraction);
        DownloadItem::Record record = sampleRecord();
        record.state = saved;
        // Neither 0 nor 1, so a kept fraction can be told from one that was reset or filled.
        record.fraction = 0.25;
        record.downloadedBytes = 1234;
        if (!withCandidate)
            record.candidate.reset();
        if (!withFile)
            record.fileURL.reset();
        const DownloadItem item(record);
        QCOMPARE(item.state(), restored);
        QCOMPARE(item.fraction(), fraction);
        QCOMPARE(item.downloadedBytes(), 1234);
        QCOMPARE(item.id(), record.id);
        QCOMPARE(item.createdAt(), record.createdAt);
        QCOMPARE(item.customName(), record.customName);
        QCOMPARE(item.videoWidth(), record.videoWidth);
        // Values that are not stored start empty, and the file is not marked missing whether or
        // not the record names one.
        QVERIFY(!item.bytesPerSecond() && !item.statusDetail() && !item.fileMissing());
    }

    // The completed state alone is enough for a full fraction. The byte count is not filled in
    // from totalBytes, which is still 5000000 here: it falls back to 0.
    void completedWithoutFractionRestoresFull()
    {
        DownloadItem::Record record = sampleRecord();
        record.fraction.reset();
        record.downloadedBytes.reset();
        const DownloadItem item(record);
        QCOMPARE(item.fraction(), 1.0);
        QCOMPARE(item.downloadedBytes(), 0);
    }

    // A state reads only if exactly one key names a known case and its value has the right shape.
    // An empty S() means that reading is refused.
    void stateReading_data()
    {
        QTest::addColumn<QJsonValue>("json");
        QTest::addColumn<std::optional<DownloadState>>("state");
        using S = std::optional<DownloadState>;
        QTest::addRow("queued") << QJsonValue(QJsonObject{{QStringLiteral("queued"), QJsonObject()}}) << S(DownloadState::queued);
        // The message of a failure is stored under the key "_0" and is required, as the rows
        // further down show.
        QTest::addRow("failed") << QJsonValue(QJsonObject{{QStringLiteral("failed"), QJsonObject{{QStringLiteral("_0"), QStringLiteral("No")}}}})
                                << S(DownloadState::failure(QStringLiteral("No")));
        QTest::addRow("extra key naming no case")
            << QJsonValue(QJsonObject{{QStringLiteral("queued"), QJsonObject()}, {QStringLiteral("other"), 1}}) << S(DownloadState::queued);
        // With two known cases there is no telling which is meant, so neither is chosen.
        QTest::addRow("two case keys")
            << QJsonValue(QJsonObject{{QStringLiteral("queued"), QJsonObject()}, {QStringLiteral("paused"), QJsonObject()}}) << S();
        QTest::addRow("empty object") << QJsonValue(QJsonObject()) << S();
        QTest::addRow("case in other letters") << QJsonValue(QJsonObject{{QStringLiteral("Queued"), QJsonObject()}}) << S();
        QTest::addRow("value not an object") << QJsonValue(QJsonObject{{QStringLiteral("queued"), true}}) << S();
        QTest::addRow("failed without message") << QJsonValue(QJsonObject{{QStringLiteral("failed"), QJsonObject()}}) << S();
        QTest::addRow("failed message not a text")
            << QJsonValue(QJsonObject{{QStringLiteral("failed"), QJsonObject{{QStringLiteral("_0"), 3}}}}) << S();
        QTest::addRow("a text") << QJsonValue(QStringLiteral("queued")) << S();
    }

    void stateReading()
    {
        QFETCH(QJsonValue, json);
        QFETCH(std::optional<DownloadState>, state);
        // Compares the optionals as a whole, so refused input must give no state rather than some
        // default.
        QCOMPARE(DownloadState::fromJson(json), state);
        // States that read are also written and read again; the extra key of one row need not come
        // back, since only the state is compared.
        if (state)
            QCOMPARE(DownloadState::fromJson(state->toJson()), state);
    }

    // Each row replaces or removes one key of a valid record, so the result depends on that key
    // alone.
    void recordReading_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("reads");
        // Undefined stands for a key that is not there, as opposed to one that holds null.
        const QJsonValue missing(QJsonValue::Undefined);
        QTest::addRow("missing title") << QStringLiteral("title") << missing << false;
        // Null is refused for a required key but accepted for an optional one, as with customName
        // below.
        QTest::addRow("null createdAt") << QStringLiteral("createdAt") << QJsonValue(QJsonValue::Null) << false;
        QTest::addRow("missing options") << QStringLiteral("options") << missing << false;
        // Text is not converted to a number, even if it holds digits.
        QTest::addRow("text downloadedBytes") << QStringLiteral("downloadedBytes") << QJsonValue(QStringLiteral("12")) << false;
        QTest::addRow("candidate not an object") << QStringLiteral("candidate") << QJsonValue(QJsonArray()) << false;
        // The text form that the writer uses for an infinite fraction; other text, as in the next
        // row, is refused.
        QTest::addRow("fraction as text inf") << QStringLiteral("fraction") << QJsonValue(QStringLiteral("inf")) << true;
        QTest::addRow("fraction as other text") << QStringLiteral("fraction") << QJsonValue(QStringLiteral("half")) << false;
        QTest::addRow("null customName") << QStringLiteral("customName") << QJsonValue(QJsonValue::Null) << true;
        QTest::addRow("missing candidate") << QStringLiteral("candidate") << missing << true;
        // Unknown keys are ignored, so a record with additional keys still reads.
        QTest::addRow("unknown key") << QStringLiteral("bytesPerSecond") << QJsonValue(12) << true;
        // A whole number, but far beyond 32 bits; it must be refused and not cut down to some
        // other width.
        QTest::addRow("huge width") << QStringLiteral("videoWidth") << QJsonValue(1e12) << false;
    }

    void recordReading()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, reads);
        QJsonObject json = sampleRecord().toJson();
        if (value.isUndefined())
            json.remove(key);
        else
            json.insert(key, value);
        // One bad value refuses the whole record: there is no partial result with the field left
        // empty.
        QCOMPARE(DownloadItem::Record::fromJson(json).has_value(), reads);
    }
};

MIVELO_TEST_MAIN(TestDownloadItem)
#include "tst_DownloadItem.moc"
