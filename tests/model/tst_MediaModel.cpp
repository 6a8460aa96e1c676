#include "model/AudioTrack.h"
#include "model/MediaCandidate.h"
#include "model/Settings.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>
#include <limits>

using Kind = AudioTrack::Kind;

namespace {

MediaCandidate fullCandidate()
{
    MediaCandidate candidate;
    candidate.title = QStringLiteral("Concerto – Live");
    candidate.pageURL = QUrl(QStringLiteral("https://www.example.com/watch?v=1&x=%C3%A8"));
    candidate.mediaURL = QUrl(QStringLiteral("https://cdn.example.com/v/1.m3u8"));
    candidate.kind = MediaKind::hls;
    candidate.origin = MediaOrigin::browser;
    candidate.thumbnailURL = QUrl(QStringLiteral("https://cdn.example.com/t.jpg"));
    candidate.duration = 754.5;
    candidate.uploader = QStringLiteral("Canale");
    MediaFormat format;
    format.id = QStringLiteral("137+140");
    format.label = QStringLiteral("1080p");
    format.height = 1080;
    format.ext = QStringLiteral("mp4");
    format.hasVideo = true;
    format.hasAudio = true;
    format.filesize = Q_INT64_C(9007199254740993); // above 2^53: must stay exact
    format.url = QUrl(QStringLiteral("https://cdn.example.com/1080.mp4"));
    format.codecs = QStringList{QStringLiteral("avc1.640028"), QStringLiteral("mp4a.40.2")};
    format.audioURL = QUrl(QStringLiteral("https://cdn.example.com/audio/it.m3u8"));
    format.audioLanguage = QStringLiteral("it");
    MediaFormat audio;
    audio.id = QStringLiteral("audio");
    audio.label = QStringLiteral("Solo audio");
    audio.hasAudio = true;
    candidate.formats = {format, audio};
    candidate.height = 1080;
    candidate.fileExtension = QStringLiteral("mp4");
    candidate.filesize = 123456789;
    candidate.subtitles = QList<SubtitleTrack>{{QStringLiteral("it"), QStringLiteral("Italiano"), false},
                                               {QStringLiteral("en"), QStringLiteral("English"), true}};
    candidate.collection = QStringLiteral("Playlist");
    candidate.unavailableReason = QStringLiteral("Protetto da DRM");
    candidate.audioTracks = QList<AudioTrack>{{QStringLiteral("en-orig"), Kind::original}, {QStringLiteral("it"), Kind::autoDubbed}};
    return candidate;
}

QJsonObject minimalCandidateJson()
{
    return QJsonObject{
        {QStringLiteral("id"), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")},
        {QStringLiteral("title"), QStringLiteral("Video")},
        {QStringLiteral("pageURL"), QStringLiteral("https://example.com/page")},
        {QStringLiteral("mediaURL"), QStringLiteral("https://example.com/page")},
        {QStringLiteral("kind"), QStringLiteral("extractor")},
        {QStringLiteral("origin"), QStringLiteral("ytdlp")},
        {QStringLiteral("formats"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("18")},
                                                           {QStringLiteral("label"), QStringLiteral("360p")},
                                                           {QStringLiteral("hasVideo"), true},
                                                           {QStringLiteral("hasAudio"), true}}}},
    };
}

// Sets obj[path[0]][path[1]]... = value (arrays indexed by number texts).
QJsonValue withValue(const QJsonValue &container, QStringList path, const QJsonValue &value)
{
    if (path.isEmpty())
        return value;
    const QString head = path.takeFirst();
    if (container.isArray()) {
        QJsonArray array = container.toArray();
        const int index = head.toInt();
        array[index] = withValue(array.at(index), path, value);
        return array;
    }
    QJsonObject object = container.toObject();
    if (path.isEmpty() && value.isUndefined())
        object.remove(head);
    else
        object[head] = withValue(object.value(head), path, value);
    return object;
}

} // namespace

class TestMediaModel : public QObject
{
    Q_OBJECT

private slots:
    void candidateRoundTripsThroughItsStoredForm()
    {
        const MediaCandidate candidate = fullCandidate();
        const QJsonObject json = candidate.toJson();
        QCOMPARE(json.value(QStringLiteral("id")).toString(), candidate.id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(json.value(QStringLiteral("kind")).toString(), QStringLiteral("hls"));
        QCOMPARE(json.value(QStringLiteral("origin")).toString(), QStringLiteral("browser"));
        QCOMPARE(json.value(QStringLiteral("audioTracks")).toArray().at(1).toObject().value(QStringLiteral("kind")).toString(),
                 QStringLiteral("autoDubbed"));

        QCOMPARE(json.value(QStringLiteral("formats")).toArray().at(0).toObject().value(QStringLiteral("audioURL")).toString(),
                 QStringLiteral("https://cdn.example.com/audio/it.m3u8"));
        QVERIFY(!json.value(QStringLiteral("formats")).toArray().at(1).toObject().contains(QStringLiteral("audioURL")));
        QCOMPARE(json.value(QStringLiteral("formats")).toArray().at(0).toObject().value(QStringLiteral("audioLanguage")).toString(),
                 QStringLiteral("it"));
        QVERIFY(!json.value(QStringLiteral("formats")).toArray().at(1).toObject().contains(QStringLiteral("audioLanguage")));

        // Through text, as the list file does.
        const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
        QVERIFY(text.contains("9007199254740993"));
        const std::optional<MediaCandidate> back = MediaCandidate::fromJson(QJsonDocument::fromJson(text).object());
        QVERIFY(back);
        QCOMPARE(*back, candidate);
    }

    void absentOptionalsAreLeftOutAndEmptyListsKept()
    {
        MediaCandidate candidate;
        candidate.title = QStringLiteral("x");
        candidate.pageURL = candidate.mediaURL = QUrl(QStringLiteral("https://example.com/"));
        candidate.subtitles = QList<SubtitleTrack>();
        const QJsonObject json = candidate.toJson();
        QCOMPARE(json.keys().size(), 8);
        QCOMPARE(json.value(QStringLiteral("subtitles")), QJsonValue(QJsonArray()));
        QCOMPARE(json.value(QStringLiteral("formats")), QJsonValue(QJsonArray()));
        for (const QJsonValue &value : json)
            QVERIFY(!value.isNull());
        const std::optional<MediaCandidate> back = MediaCandidate::fromJson(json);
        QVERIFY(back);
        QVERIFY(back->subtitles.has_value());
        QVERIFY(back->subtitles->isEmpty());
        QVERIFY(!back->audioTracks.has_value());
        QCOMPARE(*back, candidate);
    }

    void nonFiniteDurationIsWrittenAsText()
    {
        MediaCandidate candidate = fullCandidate();
        candidate.duration = std::numeric_limits<double>::infinity();
        QCOMPARE(candidate.toJson().value(QStringLiteral("duration")).toString(), QStringLiteral("inf"));
        std::optional<MediaCandidate> back = MediaCandidate::fromJson(candidate.toJson());
        QVERIFY(back && back->duration && std::isinf(*back->duration) && *back->duration > 0);
        candidate.duration = std::nan("");
        QCOMPARE(candidate.toJson().value(QStringLiteral("duration")).toString(), QStringLiteral("nan"));
        back = MediaCandidate::fromJson(candidate.toJson());
        QVERIFY(back && back->duration && std::isnan(*back->duration));
    }

    void reading_data()
    {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("reads");
        const QJsonValue missing(QJsonValue::Undefined);
        QTest::addRow("as written") << QStringList{QStringLiteral("title")} << QJsonValue(QStringLiteral("Video")) << true;
        QTest::addRow("unknown key") << QStringList{QStringLiteral("somethingNew")} << QJsonValue(42) << true;
        QTest::addRow("lower-case id") << QStringList{QStringLiteral("id")}
                                       << QJsonValue(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff")) << true;
        QTest::addRow("null optional") << QStringList{QStringLiteral("uploader")} << QJsonValue(QJsonValue::Null) << true;
        QTest::addRow("format height null")
            << QStringList{QStringLiteral("formats"), QStringLiteral("0"), QStringLiteral("height")} << QJsonValue(QJsonValue::Null) << true;
        QTest::addRow("unknown kind") << QStringList{QStringLiteral("kind")} << QJsonValue(QStringLiteral("rtmp")) << false;
        QTest::addRow("kind in other case") << QStringList{QStringLiteral("kind")} << QJsonValue(QStringLiteral("HLS")) << false;
        QTest::addRow("unknown origin") << QStringList{QStringLiteral("origin")} << QJsonValue(QStringLiteral("safari")) << false;
        QTest::addRow("missing title") << QStringList{QStringLiteral("title")} << missing << false;
        QTest::addRow("null title") << QStringList{QStringLiteral("title")} << QJsonValue(QJsonValue::Null) << false;
        QTest::addRow("missing formats") << QStringList{QStringLiteral("formats")} << missing << false;
        QTest::addRow("wrong type under optional") << QStringList{QStringLiteral("height")} << QJsonValue(QStringLiteral("720")) << false;
        QTest::addRow("fractional height") << QStringList{QStringLiteral("height")} << QJsonValue(720.5) << false;
        QTest::addRow("braced id") << QStringList{QStringLiteral("id")}
                                   << QJsonValue(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")) << false;
        QTest::addRow("id not a UUID") << QStringList{QStringLiteral("id")} << QJsonValue(QStringLiteral("42")) << false;
        QTest::addRow("URL not an address") << QStringList{QStringLiteral("pageURL")} << QJsonValue(QStringLiteral("http://exa mple.com/")) << false;
        QTest::addRow("empty URL") << QStringList{QStringLiteral("mediaURL")} << QJsonValue(QString()) << false;
        QTest::addRow("format without label")
            << QStringList{QStringLiteral("formats"), QStringLiteral("0"), QStringLiteral("label")} << missing << false;
        QTest::addRow("codecs holding a number")
            << QStringList{QStringLiteral("formats"), QStringLiteral("0"), QStringLiteral("codecs")} << QJsonValue(QJsonArray{1}) << false;
        QTest::addRow("audio track kind unknown")
            << QStringList{QStringLiteral("audioTracks")}
            << QJsonValue(QJsonArray{QJsonObject{{QStringLiteral("code"), QStringLiteral("en")}, {QStringLiteral("kind"), QStringLiteral("robot")}}})
            << false;
        QTest::addRow("subtitle without isAutomatic")
            << QStringList{QStringLiteral("subtitles")}
            << QJsonValue(QJsonArray{QJsonObject{{QStringLiteral("code"), QStringLiteral("en")}, {QStringLiteral("name"), QStringLiteral("English")}}})
            << false;
    }

    void reading()
    {
        QFETCH(QStringList, path);
        QFETCH(QJsonValue, value);
        QFETCH(bool, reads);
        const QJsonValue json = withValue(minimalCandidateJson(), path, value);
        const std::optional<MediaCandidate> candidate = MediaCandidate::fromJson(json);
        QCOMPARE(candidate.has_value(), reads);
        if (reads) {
            QCOMPARE(candidate->id, QUuid(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")));
            QCOMPARE(candidate->formats.size(), 1);
            QVERIFY(!candidate->formats.first().height.has_value());
        }
    }

    void identities()
    {
        const SubtitleTrack automatic{QStringLiteral("en"), QStringLiteral("English"), true};
        const SubtitleTrack written{QStringLiteral("en"), QStringLiteral("English"), false};
        QCOMPARE(automatic.identity(), QStringLiteral("auto:en"));
        QCOMPARE(written.identity(), QStringLiteral("sub:en"));
        const AudioTrack original{QStringLiteral("en"), Kind::original};
        const AudioTrack dubbed{QStringLiteral("en"), Kind::dubbed};
        QCOMPARE(original.identity(), dubbed.identity());
        QVERIFY(!(original == dubbed));

        MediaCandidate candidate = fullCandidate();
        MediaCandidate changed = candidate;
        changed.formats.removeLast();
        QCOMPARE(changed.id, candidate.id);
        QVERIFY(!(changed == candidate));
        QVERIFY(MediaCandidate().id != MediaCandidate().id);
    }

    void labels()
    {
        QCOMPARE(label(MediaOrigin::ytdlp), QStringLiteral("Sito riconosciuto"));
        QCOMPARE(label(MediaOrigin::html), QStringLiteral("Codice della pagina"));
        QCOMPARE(label(MediaOrigin::webview), QStringLiteral("Analisi approfondita"));
        QCOMPARE(label(MediaOrigin::browser), QStringLiteral("Browser"));
        QCOMPARE(label(MediaKind::extractor), QStringLiteral("Pagina"));
        QCOMPARE(label(MediaKind::direct), QStringLiteral("File"));
        QCOMPARE(label(MediaKind::hls), QStringLiteral("HLS"));
        QCOMPARE(label(MediaKind::dash), QStringLiteral("DASH"));
    }

    void baseLanguage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("base");
        QTest::addRow("region") << QStringLiteral("pt-BR") << QStringLiteral("pt");
        QTest::addRow("upper case") << QStringLiteral("EN") << QStringLiteral("en");
        QTest::addRow("orig") << QStringLiteral("en-orig") << QStringLiteral("en");
        QTest::addRow("leading hyphen") << QStringLiteral("-de") << QStringLiteral("de");
        QTest::addRow("empty") << QString() << QString();
        QTest::addRow("only hyphens") << QStringLiteral("--") << QStringLiteral("--");
    }

    void baseLanguage()
    {
        QFETCH(QString, code);
        QFETCH(QString, base);
        QCOMPARE(AudioTrack::baseLanguage(code), base);
    }

    void preferredTrack_data()
    {
        QTest::addColumn<QList<AudioTrack>>("tracks");
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<bool>("allowAutoDubbed");
        QTest::addColumn<int>("expected"); // index into tracks, -1 for none

        const QList<AudioTrack> onlyAuto{{QStringLiteral("it"), Kind::autoDubbed}, {QStringLiteral("en"), Kind::dubbed}};
        QTest::addRow("machine dubbing refused, next language") << onlyAuto << QStringList{QStringLiteral("it"), QStringLiteral("en")} << false << 1;
        QTest::addRow("machine dubbing allowed") << onlyAuto << QStringList{QStringLiteral("it"), QStringLiteral("en")} << true << 0;
        QTest::addRow("base match, original first")
            << QList<AudioTrack>{{QStringLiteral("en-US"), Kind::dubbed}, {QStringLiteral("en"), Kind::original}}
            << QStringList{QStringLiteral("EN-gb")} << true << 1;
        QTest::addRow("equal kinds, first wins")
            << QList<AudioTrack>{{QStringLiteral("de"), Kind::unknown}, {QStringLiteral("de-AT"), Kind::unknown}}
            << QStringList{QStringLiteral("de")} << true << 0;
        QTest::addRow("earlier language beats better kind")
            << QList<AudioTrack>{{QStringLiteral("en"), Kind::original}, {QStringLiteral("it"), Kind::dubbed}}
            << QStringList{QStringLiteral("it"), QStringLiteral("en")} << true << 1;
        QTest::addRow("unknown ranks above machine dubbing")
            << QList<AudioTrack>{{QStringLiteral("fr"), Kind::autoDubbed}, {QStringLiteral("fr"), Kind::unknown}}
            << QStringList{QStringLiteral("fr")} << true << 1;
        QTest::addRow("empty code matches only empty")
            << QList<AudioTrack>{{QStringLiteral("en"), Kind::original}, {QString(), Kind::unknown}}
            << QStringList{QString()} << true << 1;
        QTest::addRow("three letters of the track, two asked for")
            << QList<AudioTrack>{{QStringLiteral("en"), Kind::original}, {QStringLiteral("deu"), Kind::dubbed}}
            << QStringList{QStringLiteral("de")} << true << 1;
        QTest::addRow("two letters of the track, the older three asked for")
            << QList<AudioTrack>{{QStringLiteral("en"), Kind::original}, {QStringLiteral("de-DE"), Kind::dubbed}}
            << QStringList{QStringLiteral("ger")} << true << 1;
        QTest::addRow("no languages") << onlyAuto << QStringList() << true << -1;
        QTest::addRow("no match") << onlyAuto << QStringList{QStringLiteral("ja")} << true << -1;
    }

    void preferredTrack()
    {
        QFETCH(QList<AudioTrack>, tracks);
        QFETCH(QStringList, languages);
        QFETCH(bool, allowAutoDubbed);
        QFETCH(int, expected);
        const std::optional<AudioTrack> chosen = AudioTrack::preferredTrack(tracks, languages, allowAutoDubbed);
        if (expected < 0)
            QVERIFY(!chosen);
        else
            QCOMPARE(chosen, tracks.at(expected));
    }

    // Names follow the interface's language (Italian unless English was
    // chosen), never the process locale: every row runs under the C locale,
    // as on machines with LANG=C.UTF-8.
    void displayName_data()
    {
        QTest::addColumn<QString>("interface"); // the stored choice: "it", "en" or "" (the system's)
        QTest::addColumn<QString>("code");
        QTest::addColumn<AudioTrack::Kind>("kind");
        QTest::addColumn<QString>("expected");
        const QString it = QStringLiteral("it");
        QTest::addRow("dubbed English in Italian") << it << QStringLiteral("en") << Kind::dubbed << QStringLiteral("Inglese (doppiato)");
        QTest::addRow("machine dubbing") << it << QStringLiteral("de") << Kind::autoDubbed << QStringLiteral("Tedesco (traduzione automatica)");
        QTest::addRow("unknown kind") << it << QStringLiteral("fr") << Kind::unknown << QStringLiteral("Francese");
        // The marker and the kind say the same: "(originale)" stands once.
        QTest::addRow("orig marker and original kind")
            << it << QStringLiteral("en-orig") << Kind::original << QStringLiteral("Inglese (originale)");
        QTest::addRow("orig marker and dubbed kind")
            << it << QStringLiteral("en-orig") << Kind::dubbed << QStringLiteral("Inglese (originale) (doppiato)");
        QTest::addRow("orig marker without a name and original kind")
            << it << QStringLiteral("zz-orig") << Kind::original << QStringLiteral("zz-orig (originale)");
        QTest::addRow("region") << it << QStringLiteral("pt-BR") << Kind::unknown << QStringLiteral("Portoghese (Brasile)");
        QTest::addRow("no name keeps the code") << it << QStringLiteral("zz-orig") << Kind::dubbed << QStringLiteral("zz-orig (doppiato)");
        QTest::addRow("English user") << QStringLiteral("en") << QStringLiteral("it") << Kind::original << QStringLiteral("Italian (originale)");
        QTest::addRow("system language is Italian") << QString() << QStringLiteral("en") << Kind::unknown << QStringLiteral("Inglese");
        QTest::addRow("English with a region") << QStringLiteral("en-GB") << QStringLiteral("de") << Kind::unknown << QStringLiteral("German");
    }

    void displayName()
    {
        QFETCH(QString, interface);
        QFETCH(QString, code);
        QFETCH(AudioTrack::Kind, kind);
        QFETCH(QString, expected);
        UserDefaults &defaults = UserDefaults::standard();
        if (interface.isEmpty())
            defaults.remove(SettingsKey::appleLanguages);
        else
            defaults.setStringList(SettingsKey::appleLanguages, {interface});
        const QLocale previous;
        QLocale::setDefault(QLocale::c());
        const QString name = AudioTrack{code, kind}.displayName();
        QLocale::setDefault(previous);
        defaults.remove(SettingsKey::appleLanguages);
        QCOMPARE(name, expected);
    }

    void summary_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<std::optional<int>>("height");
        QTest::addColumn<std::optional<QString>>("extension");
        QTest::addColumn<std::optional<double>>("duration");
        QTest::addColumn<std::optional<qint64>>("size");
        QTest::addColumn<QString>("expected");
        const QString size = QLocale().formattedDataSize(10000000, 1, QLocale::DataSizeSIFormat);
        QTest::addRow("direct file") << int(MediaKind::direct) << std::optional<int>(720) << std::optional<QString>(QStringLiteral("mp4"))
                                     << std::optional<double>(65) << std::optional<qint64>(10000000)
                                     << QStringLiteral("File \u00B7 720p \u00B7 MP4 \u00B7 1:05 \u00B7 ") + size;
        QTest::addRow("page video") << int(MediaKind::extractor) << std::optional<int>(1080) << std::optional<QString>(QStringLiteral("webm"))
                                    << std::optional<double>(754) << std::optional<qint64>() << QStringLiteral("1080p \u00B7 12:34");
        QTest::addRow("nothing") << int(MediaKind::extractor) << std::optional<int>() << std::optional<QString>()
                                 << std::optional<double>(0) << std::optional<qint64>(0) << QString();
        QTest::addRow("negative duration") << int(MediaKind::hls) << std::optional<int>() << std::optional<QString>()
                                           << std::optional<double>(-3) << std::optional<qint64>() << QStringLiteral("HLS");
    }

    void summary()
    {
        QFETCH(int, kind);
        QFETCH(std::optional<int>, height);
        QFETCH(std::optional<QString>, extension);
        QFETCH(std::optional<double>, duration);
        QFETCH(std::optional<qint64>, size);
        QFETCH(QString, expected);
        MediaCandidate candidate;
        candidate.kind = MediaKind(kind);
        candidate.height = height;
        candidate.fileExtension = extension;
        candidate.duration = duration;
        candidate.filesize = size;
        QCOMPARE(candidate.summary(), expected);
    }
};

MIVELO_TEST_MAIN(TestMediaModel)
#include "tst_MediaModel.moc"
