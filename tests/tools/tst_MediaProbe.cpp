/*
 * Exercises the media probe in two ways. The first tests hand literal JSON straight to makeInfo,
 * without any process, and flatten the result with titles() and rows() so that whole sections can
 * be compared as string lists. The later ones write a fake ffprobe script and a media file into a
 * temporary folder, run probe() on them and compare the failure text, the recorded arguments or
 * the exception. All share the default locale set once at the start, on which the expected numbers
 * and language names depend, so a test that changes it has to put it back.
 */
#include "base/ProcessRunner.h"
#include "support/Await.h"
#include "support/FakeTool.h"
#include "support/TestMain.h"
#include "tools/MediaProbe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;
using TestSupport::await;
using TestSupport::FakeTool;

// How ffprobe's JSON becomes sections, rows and a summary, and how the probe
// runs ffprobe and reports its failures (with stand-ins for ffprobe).
class TestMediaProbe : public QObject
{
    Q_OBJECT

private:
    // Replaced before each test function and data row, which deletes the previous folder with its
    // contents.
    std::unique_ptr<QTemporaryDir> m_dir;

    // A broken fixture aborts the whole run: the QVERIFY family returns without a value and so
    // cannot be used in a helper that returns one. JSON that is valid but no object gives an empty
    // object.
    static QJsonObject json(const char *text)
    {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError)
            qFatal("bad fixture: %s", qPrintable(error.errorString()));
        return document.object();
    }

    // The file need not exist. makeInfo takes the name and folder from the URL and gets the size
    // as a separate argument.
    static QUrl movie() { return QUrl::fromLocalFile(QStringLiteral("/srv/media/film.mp4")); }

    static QStringList titles(const MediaInfo &info)
    {
        QStringList result;
        for (const MediaInfo::Section &section : info.sections)
            result << section.title;
        return result;
    }

    // An absent section gives an empty list, just like a section without fields. Compare titles()
    // as well where the difference matters.
    static QStringList rows(const MediaInfo &info, const QString &title)
    {
        QStringList result;
        if (const MediaInfo::Section *section = info.section(title)) {
            for (const MediaInfo::Field &field : section->fields)
                result << field.label + QStringLiteral(": ") + field.value;
        }
        return result;
    }

    QString path(const QString &name) const { return m_dir->filePath(name); }

    // The default content is 9 bytes long, which argumentsNameTheFileSafely expects to see as the
    // file size. Content is written out when the QFile is destroyed on return, before a tool can
    // read it.
    QString media(const QString &name, const QByteArray &content = "not empty") const
    {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
        return file.fileName();
    }

    // Runs the probe and returns the description of its failure (or "no
    // failure").
    static QString failureOf(const QString &file, const QString &ffprobe, qint64 limit = MediaProbe::defaultOutputLimit)
    {
        try {
            await(MediaProbe::probe(QUrl::fromLocalFile(file), QUrl::fromLocalFile(ffprobe), CancellationToken::none(), limit));
        } catch (const MediaProbe::Failure &failure) {
            return failure.description();
        }
        return QStringLiteral("no failure");
    }

private slots:
    void initTestCase()
    {
        // Expected texts such as "23,976 fps" and "1.234.567 byte" rely on the Italian separators.
        // A default locale affects QLocale objects constructed after this call.
        QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
        // Set before any tool runs, so that the tests which stop a running ffprobe are not held up
        // by a longer wait.
        ProcessRunner::setTerminateDelay(200ms);
    }

    // Runs before each data row too, so a record of arguments left by one row can never be
    // mistaken for that of the next.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    // --- Sections ---------------------------------------------------------

    void oneStreamOfEachKindIsNotNumbered()
    {
        const MediaInfo info = MediaProbe::makeInfo(json(R"({
            "streams": [
                {"codec_type": "video", "codec_name": "h264", "disposition": {"default": 1}},
                {"codec_type": "audio", "codec_name": "aac", "disposition": {"default": 1}},
                {"codec_type": "subtitle", "codec_name": "mov_text", "disposition": {"default": 1},
                 "tags": {"language": "ita"}}
            ]})"), movie(), std::nullopt);
        // A number is added to a title when several streams share a kind; here each kind occurs
        // once. The general section is there even though the JSON has no format.
        QCOMPARE(titles(info), (QStringList{"Generale", "Video", "Audio", "Sottotitoli"}));
        QCOMPARE(info.section("Video")->symbol, QStringLiteral("film"));
        QCOMPARE(info.section("Audio")->symbol, QStringLiteral("waveform"));
        QCOMPARE(info.section("Sottotitoli")->symbol, QStringLiteral("captions.bubble"));
        QCOMPARE(rows(info, "Sottotitoli"), (QStringList{"Codec: Testo (mov_text)", "Lingua: Italiano", "Predefinita: Sì"}));
        QCOMPARE(info.value("Audio", "Predefinita"), QStringLiteral("Sì"));
        // The default flag gets a row for audio and subtitles but not for video, although the
        // video stream in the fixture has it set too.
        QVERIFY(!rows(info, "Video").join('\n').contains("Predefinita"));
    }

    void streamsOfOneKindAreNumberedAndCoversComeAfter()
    {
        // The order of the streams is mixed on purpose: a cover comes first and the data stream
        // stands between the two audio streams. The cover flag appears once as a number and once
        // as a string, and both must count.
        const MediaInfo info = MediaProbe::makeInfo(json(R"({
            "streams": [
                {"codec_type": "video", "codec_name": "mjpeg", "width": 300, "height": 300,
                 "disposition": {"attached_pic": 1}},
                {"codec_type": "video", "codec_name": "h264"},
                {"codec_type": "audio", "codec_name": "aac"},
                {"codec_name": "bin_data"},
                {"codec_type": "attachment", "codec_name": "ttf"},
                {"codec_type": "data", "codec_name": "bin_data"},
                {"codec_type": "audio", "codec_name": "opus"},
                {"codec_type": "video", "codec_name": "png", "width": 600, "height": 600,
                 "disposition": {"attached_pic": "1"}},
                {"codec_type": "unknown"}
            ]})"), movie(), std::nullopt);
        // Sections are grouped by kind rather than by stream order, so both audio sections precede
        // the data and the cover ends the list. Of the untyped, attachment, data and unknown
        // streams, a single "Dati" section comes out.
        QCOMPARE(titles(info), (QStringList{"Generale", "Video", "Audio 1", "Audio 2", "Dati", "Copertina"}));
        QCOMPARE(info.value("Audio 1", "Codec"), QStringLiteral("AAC"));
        QCOMPARE(info.value("Audio 2", "Codec"), QStringLiteral("Opus"));
        QCOMPARE(info.section("Dati")->symbol, QStringLiteral("doc.badge.gearshape"));
        // The codec name bin_data says nothing to a user, so a dash takes its place.
        QCOMPARE(rows(info, "Dati"), QStringList{"Codec: —"});
        // The last cover picture wins.
        QCOMPARE(rows(info, "Copertina"), QStringList{"Immagine: PNG · 600 × 600"});
        QCOMPARE(info.section("Copertina")->symbol, QStringLiteral("photo"));
        // The summary takes the first video stream that is not a cover.
        QCOMPARE(info.summary, QStringLiteral("H.264 · AAC"));
    }

    void videoRows()
    {
        const MediaInfo info = MediaProbe::makeInfo(json(R"({"streams": [{
            "codec_type": "video", "codec_name": "hevc", "profile": "Main 10",
            "width": 3840, "height": 2160, "display_aspect_ratio": "16:9",
            "avg_frame_rate": "24000/1001", "bit_rate": "15000000", "pix_fmt": "yuv420p10le",
            "color_transfer": "smpte2084", "color_space": "bt2020nc", "color_primaries": "bt2020",
            "tags": {"language": "und", "handler_name": "VideoHandler"}}]})"), movie(), std::nullopt);
        // The frame rate is a fraction: 24000 / 1001 = 23.976. The bit depth is read from the
        // "p10" in the pixel format, and the transfer smpte2084 gives the HDR10 label. The
        // language "und" and the handler name "VideoHandler" leave no rows.
        QCOMPARE(rows(info, "Video"), (QStringList{
            "Codec: HEVC / H.265 · Main 10",
            "Risoluzione: 3840 × 2160 (4K)",
            "Proporzioni: 16:9",
            "Fotogrammi: 23,976 fps",
            "Bitrate: 15,00 Mb/s",
            "Pixel: yuv420p10le · 10 bit",
            "Gamma dinamica: HDR10 (PQ)",
            "Spazio colore: bt2020nc / bt2020",
        }));
        // Without a format there is no duration or size, so the summary is made of the resolution
        // and codec alone.
        QCOMPARE(info.summary, QStringLiteral("3840 × 2160 (4K) · HEVC"));
    }

    void videoRowsLeaveOutWhatIsMissing()
    {
        const MediaInfo info = MediaProbe::makeInfo(json(R"({"streams": [{
            "codec_type": "video", "codec_name": "vp9", "display_aspect_ratio": "0:1",
            "pix_fmt": "rgb24", "color_space": "gbr", "bit_rate": "N/A"}]})"), movie(), std::nullopt);
        // The values "0:1" and "N/A" mean unknown and give no row. With no primaries the colour
        // space stands alone, without a trailing slash, and rgb24 gets no bit depth.
        QCOMPARE(rows(info, "Video"), (QStringList{"Codec: VP9", "Pixel: rgb24", "Spazio colore: gbr"}));
        const MediaInfo notAvailable = MediaProbe::makeInfo(
            json(R"({"streams": [{"codec_type": "video", "display_aspect_ratio": "N/A"}]})"), movie(), std::nullopt);
        // The codec row is the exception to leaving things out: it stays, with a dash, when the
        // name is missing.
        QCOMPARE(rows(notAvailable, "Video"), QStringList{"Codec: —"});
    }

    // The numbers take the decimal separator of the interface's language
    // (the default locale).
    void audioRows_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("language");
        QTest::newRow("Italian") << QLocale(QLocale::Italian, QLocale::Italy) << "Frequenza: 44,1 kHz"
                                 << "Lingua: Inglese";
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << "Frequenza: 44.1 kHz"
                                 << "Lingua: English";
    }

    void audioRows()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, rate);
        QFETCH(QString, language);
        // A default-constructed QLocale is a copy of the present default, kept here to be
        // restored.
        const QLocale before;
        QLocale::setDefault(locale);
        // The raw string needs the delimiter j because "5.1(side)" contains a parenthesis followed
        // by a quote, which would end a plain raw string. The bit rate is a number here and a
        // string in other fixtures, and the tag key is in capitals; both forms must be read.
        const MediaInfo info = MediaProbe::makeInfo(json(R"j({"streams": [{
            "codec_type": "audio", "codec_name": "eac3", "channels": 6, "channel_layout": "5.1(side)",
            "sample_rate": "44100", "bit_rate": 640000,
            "tags": {"LANGUAGE": "eng", "title": "Commento del regista"},
            "disposition": {"default": 0}}]})j"), movie(), std::nullopt);
        // Restored before the comparison: a failing QCOMPARE leaves the function at once, and the
        // tests after it would then run in English.
        QLocale::setDefault(before);
        // The labels stay Italian for both locales; just the decimal separator and the language's
        // name change. A default flag of 0 gives no row.
        QCOMPARE(rows(info, "Audio"), (QStringList{
            "Codec: Dolby Digital Plus (E-AC-3)",
            "Canali: 6 (5.1(side))",
            rate,
            "Bitrate: 640 kb/s",
            language,
            "Nome traccia: Commento del regista",
        }));
    }

    void trackNames_data()
    {
        QTest::addColumn<QByteArray>("tags");
        QTest::addColumn<QString>("expected"); // empty: no row
        QTest::newRow("title") << QByteArray(R"({"title": "Doppiaggio"})") << "Doppiaggio";
        QTest::newRow("title before handler") << QByteArray(R"({"title": "A", "handler_name": "B"})") << "A";
        QTest::newRow("handler name") << QByteArray(R"({"handler_name": "Principale"})") << "Principale";
        // A name ending in "Handler" is taken for a muxer's filler text, not for a name someone
        // gave the track.
        QTest::newRow("handler that ends in Handler") << QByteArray(R"({"handler_name": "SoundHandler"})") << "";
        QTest::newRow("ISO Media handler") << QByteArray(R"({"handler_name": "ISO Media file produced by Google Inc."})") << "";
        // The presence of a title decides, not its content: an empty one still keeps the handler
        // name from being used.
        QTest::newRow("empty title hides the handler") << QByteArray(R"({"title": "", "handler_name": "Principale"})") << "";
        QTest::newRow("none") << QByteArray(R"({})") << "";
    }

    void trackNames()
    {
        QFETCH(QByteArray, tags);
        QFETCH(QString, expected);
        const QByteArray document = R"({"streams": [{"codec_type": "audio", "codec_name": "aac", "tags": )" + tags + "}]}";
        const MediaInfo info = MediaProbe::makeInfo(json(document.constData()), movie(), std::nullopt);
        QCOMPARE(info.value("Audio", "Nome traccia"), expected);
        // value() gives an empty string both for a missing row and for a row with an empty value.
        // This check tells them apart: a label with nothing after it must not appear.
        QVERIFY(!rows(info, "Audio").contains(QStringLiteral("Nome traccia: ")));
    }

    void unknownLanguageHasNoRow()
    {
        const MediaInfo info = MediaProbe::makeInfo(
            json(R"({"streams": [{"codec_type": "audio", "codec_name": "aac", "tags": {"language": "und"}},
                                 {"codec_type": "subtitle", "codec_name": "subrip", "tags": {"language": "qaa"}}]})"),
            movie(), std::nullopt);
        // "und" stands for undetermined and is dropped, whereas qaa is a code without a language
        // name and is shown as it is.
        QCOMPARE(rows(info, "Audio"), QStringList{"Codec: AAC"});
        QCOMPARE(info.value("Sottotitoli", "Lingua"), QStringLiteral("qaa"));
    }

    void generalRowsAndTags()
    {
        // The size of 999 in the JSON differs from the 1234567 passed as argument, so the result
        // shows which one is used. The album key occurs twice, the second time empty, and "\/" is
        // JSON's escaped slash.
        const MediaInfo info = MediaProbe::makeInfo(json(R"({"format": {
            "format_name": "mov,mp4,m4a,3gp,3g2,mj2", "format_long_name": "QuickTime / MOV",
            "duration": "3723.4", "size": "999", "bit_rate": "2500000",
            "tags": {"TITLE": "Il film", "artist": "Anna", "album_artist": "Band", "album": "Raccolta",
                     "genre": "Documentario", "date": "20240131", "creation_time": "2024-01-31T10:00:00.000000Z",
                     "comment": "https:\/\/example.org\/v", "purl": "https:\/\/example.org\/v",
                     "description": "Una storia", "encoder": "Lavf60.3.100", "major_brand": "isom",
                     "album": ""}}})"), movie(), qint64(1234567));
        // The duration of 3723.4 seconds is 1 hour, 2 minutes and 3 seconds, and the eight digits
        // of the date are split into 2024-01-31. The address equals the comment, so it gets no row
        // of its own; neither do the album and major_brand.
        QCOMPARE(rows(info, "Generale"), (QStringList{
            "Nome file: film.mp4",
            "Cartella: /srv/media",
            "Contenitore: MPEG-4 (MP4)",
            "Dimensione: 1,2 MB (1.234.567 byte)",
            "Durata: 1:02:03",
            "Bitrate totale: 2,50 Mb/s",
            "Titolo: Il film",
            "Autore: Anna",
            "Artista album: Band",
            "Genere: Documentario",
            "Data: 2024-01-31",
            "Creato il: 2024-01-31T10:00:00.000000Z",
            "Commento: https://example.org/v",
            "Descrizione: Una storia",
            "Codificato con: Lavf60.3.100",
        }));
        QCOMPARE(info.section("Generale")->symbol, QStringLiteral("doc"));
        QCOMPARE(info.summary, QStringLiteral("1:02:03 · 1,2 MB"));
    }

    void addressDifferentFromCommentIsShown()
    {
        const MediaInfo info = MediaProbe::makeInfo(
            json(R"({"format": {"tags": {"comment": "Bello", "purl": "https:\/\/example.org\/v", "date": "2024"}}})"),
            movie(), std::nullopt);
        // The address is shown here because it differs from the comment. A date that is just a
        // year is kept unchanged.
        QCOMPARE(info.value("Generale", "Indirizzo"), QStringLiteral("https://example.org/v"));
        QCOMPARE(info.value("Generale", "Data"), QStringLiteral("2024"));
        // No format_long_name: no container row.
        QCOMPARE(info.value("Generale", "Contenitore"), QString());
    }

    void sizeFromTheFileSystemWins()
    {
        const QJsonObject document = json(R"({"format": {"size": "2000000"}})");
        // The size passed by the caller, 5000, is preferred to ffprobe's 2000000. The latter
        // serves when the caller has none.
        QCOMPARE(MediaProbe::makeInfo(document, movie(), qint64(5000)).value("Generale", "Dimensione"),
                 QStringLiteral("5 kB (5.000 byte)"));
        QCOMPARE(MediaProbe::makeInfo(document, movie(), std::nullopt).value("Generale", "Dimensione"),
                 QStringLiteral("2 MB (2.000.000 byte)"));
        const MediaInfo none = MediaProbe::makeInfo(json("{}"), movie(), std::nullopt);
        // With neither size nor format, the name and folder are still known from the URL, and the
        // summary is empty.
        QCOMPARE(rows(none, "Generale"), (QStringList{"Nome file: film.mp4", "Cartella: /srv/media"}));
        QCOMPARE(none.summary, QString());
    }

    void mistypedParts()
    {
        // Streams that are not all objects, a format that is no object,
        // chapters that are no array: only what reads survives.
        const MediaInfo info = MediaProbe::makeInfo(
            json(R"({"format": [1], "streams": [{"codec_type": "audio"}, 7], "chapters": {"a": 1}})"), movie(),
            qint64(10));
        // One element that is no object discards the whole list of streams: the valid audio stream
        // beside the 7 gets no section either.
        QCOMPARE(titles(info), QStringList{"Generale"});
    }

    void chapters()
    {
        const MediaInfo info = MediaProbe::makeInfo(json(R"({"chapters": [
            {"start_time": "0.000000"},
            {"start_time": "65.5", "tags": {"title": "Due"}},
            {"start_time": 3600, "tags": {"TITLE": ""}},
            {"tags": {"title": "Senza inizio"}}
        ]})"), movie(), std::nullopt);
        // The count in the title includes the chapters that lack a title or a start time.
        QCOMPARE(titles(info), (QStringList{"Generale", "Capitoli (4)"}));
        QCOMPARE(info.section("Capitoli (4)")->symbol, QStringLiteral("list.bullet"));
        // A chapter without a title tag is named by its position, but an empty title stays empty.
        // Times are rounded, so 65.5 seconds becomes 66 and shows as 1:06. A start may be a number
        // or a string, and a missing one counts as 0:00.
        QCOMPARE(rows(info, "Capitoli (4)"),
                 (QStringList{"0:00: Capitolo 1", "1:06: Due", "1:00:00: ", "0:00: Senza inizio"}));
    }

    void emptyStreamsGiveDurationAndSizeOnly()
    {
        const MediaInfo info = MediaProbe::makeInfo(json(R"({"streams": [], "format": {"duration": "59.6"}})"), movie(),
                                                    qint64(2'500'000));
        QCOMPARE(titles(info), QStringList{"Generale"});
        // Rounding carries over into the minutes: 59.6 seconds becomes 60, shown as 1:00 and not
        // as 0:60.
        QCOMPARE(info.summary, QStringLiteral("1:00 · 2,5 MB"));
    }

    void plainText()
    {
        MediaInfo empty;
        empty.file = movie();
        empty.summary = QStringLiteral("1:00");
        // Without sections the text ends after the summary line, with no blank line behind it.
        QCOMPARE(empty.plainText(), QStringLiteral("film.mp4\n1:00\n"));

        const MediaInfo info = MediaProbe::makeInfo(
            json(R"({"streams": [{"codec_type": "audio", "codec_name": "aac"}], "format": {"duration": "5"}})"),
            movie(), std::nullopt);
        // A blank line precedes each section, and fields are indented by two spaces. In the
        // summary the codec comes before the duration.
        QCOMPARE(info.plainText(), QStringLiteral("film.mp4\nAAC · 0:05\n\n"
                                                  "Generale\n  Nome file: film.mp4\n  Cartella: /srv/media\n  Durata: 0:05\n\n"
                                                  "Audio\n  Codec: AAC\n"));
    }

    void twoReadingsDifferOnlyInIdentifiers()
    {
        const QJsonObject document = json(R"({"streams": [{"codec_type": "audio", "codec_name": "aac"}]})");
        const MediaInfo first = MediaProbe::makeInfo(document, movie(), std::nullopt);
        const MediaInfo second = MediaProbe::makeInfo(document, movie(), std::nullopt);
        // Equality must ignore the identifiers, which are new on each reading. The two checks
        // below make sure that they really differ, for sections and for fields; index 1 is the
        // audio section, after the general one.
        QCOMPARE(first, second);
        QVERIFY(first.sections.at(1).id != second.sections.at(1).id);
        QVERIFY(first.sections.at(1).fields.at(0).id != second.sections.at(1).fields.at(0).id);
    }

    // --- The home folder ---------------------------------------------------

    void folderText_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("expected");
        QTest::newRow("home itself") << "/home/anna" << "/home/anna" << "~";
        QTest::newRow("inside home") << "/home/anna/Video" << "/home/anna" << "~/Video";
        // A slash at the end of the home path must not keep it from matching, nor swallow the
        // slash after the tilde.
        QTest::newRow("home given with a slash") << "/home/anna/Video" << "/home/anna/" << "~/Video";
        // The folder begins with the same characters as the home path, but no slash follows them,
        // so a plain prefix test would wrongly give "~bella/Video".
        QTest::newRow("longer name beside home") << "/home/annabella/Video" << "/home/anna" << "/home/annabella/Video";
        QTest::newRow("home inside another path") << "/mnt/home/anna/Video" << "/home/anna" << "/mnt/home/anna/Video";
        // The home path is replaced at the beginning alone, so its second occurrence has to
        // survive.
        QTest::newRow("home named again inside") << "/home/anna/backup/home/anna" << "/home/anna" << "~/backup/home/anna";
        // Each absolute path begins with "/", so a root home taken literally would put a tilde on
        // all of them.
        QTest::newRow("root home changes nothing") << "/srv/media" << "/" << "/srv/media";
        QTest::newRow("no home") << "/srv/media" << "" << "/srv/media";
    }

    void folderText()
    {
        QFETCH(QString, folder);
        QFETCH(QString, home);
        QFETCH(QString, expected);
        QCOMPARE(MediaProbe::folderText(folder, home), expected);
    }

    void folderRowUsesTheHomeFolder()
    {
        // Here makeInfo finds the home folder itself, so the paths are built from the real one.
        // Appending "x" to it names a sibling folder, which must be shown in full.
        const QString home = QDir::homePath();
        const MediaInfo inside = MediaProbe::makeInfo(json("{}"), QUrl::fromLocalFile(home + "/Video/a.mp4"), std::nullopt);
        QCOMPARE(inside.value("Generale", "Cartella"), QStringLiteral("~/Video"));
        const MediaInfo beside =
            MediaProbe::makeInfo(json("{}"), QUrl::fromLocalFile(home + "x/Video/a.mp4"), std::nullopt);
        QCOMPARE(beside.value("Generale", "Cartella"), home + "x/Video");
    }

    // --- Running ffprobe ------------------------------------------------------

    void argumentsNameTheFileSafely_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "film.mp4";
        QTest::newRow("looks like an option") << "-i.mp4";
        QTest::newRow("looks like a protocol") << "concat:a.mp4|b.mp4";
        QTest::newRow("looks like an address") << "http:x.mp4";
        QTest::newRow("spaces and quotes") << "un 'bel' film.mp4";
    }

    void argumentsNameTheFileSafely()
    {
        QFETCH(QString, name);
        const QString file = media(name);
        const QString record = path(QStringLiteral("arguments"));
        // An empty JSON object is enough for the probe to succeed, so the recorded arguments can
        // be checked after a normal run.
        const QString ffprobe = FakeTool(path(QStringLiteral("ffprobe"))).recordArguments(record).out("{}").write();
        const MediaInfo info = await(MediaProbe::probe(QUrl::fromLocalFile(file), QUrl::fromLocalFile(ffprobe)));
        // The "file:" prefix with the absolute path keeps a name like "-i.mp4" from being read as
        // an option and "concat:a.mp4|b.mp4" from being read as a protocol. The whitelist limits
        // ffprobe to the file protocol.
        QCOMPARE(FakeTool::recordedArguments(record),
                 (QStringList{"-v", "error", "-protocol_whitelist", "file", "-print_format", "json", "-show_format",
                              "-show_streams", "-show_chapters", "-i", "file:" + QFileInfo(file).absoluteFilePath()}));
        QCOMPARE(info.value("Generale", "Nome file"), name);
        QCOMPARE(info.value("Generale", "Dimensione"), QStringLiteral("9 byte (9 byte)"));
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("output");
        // "%1" stands for the media file's path, which is not known until the test runs and is
        // filled in there.
        QTest::addColumn<QByteArray>("errors");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ffprobe's message without the file name")
            << QByteArray() << QByteArray("file:%1: Something odd happened\n") << 1
            << "Impossibile leggere il file: Something odd happened";
        // The output is a valid, empty JSON object, yet status 1 makes it a failure. This
        // particular ffprobe message is replaced by an Italian explanation.
        QTest::newRow("not media")
            << QByteArray("{\n\n}\n") << QByteArray("file:%1: Invalid data found when processing input\n") << 1
            << "Impossibile leggere il file: non è un file audio o video riconosciuto.";
        QTest::newRow("status without a message") << QByteArray() << QByteArray() << 1
                                                  << "Impossibile leggere il file: Errore sconosciuto (codice 1)";
        // A status of 0 is not enough: output that cannot be parsed is a failure too, and with no
        // message the text falls back to the code.
        QTest::newRow("no JSON") << QByteArray("garbage") << QByteArray("") << 0
                                 << "Impossibile leggere il file: Errore sconosciuto (codice 0)";
        // Text on the error output is used as the reason even though the status is 0.
        QTest::newRow("JSON that is no object") << QByteArray("[1, 2]") << QByteArray("warning: odd\n") << 0
                                                << "Impossibile leggere il file: warning: odd";
    }

    void failures()
    {
        QFETCH(QByteArray, output);
        QFETCH(QByteArray, errors);
        QFETCH(int, status);
        QFETCH(QString, expected);
        const QString file = media(QStringLiteral("clip.mp4"));
        // Done on the bytes of the error output, so that the fake tool names the file as ffprobe
        // would. The expected texts lack the path, which shows that the probe removes it.
        errors.replace("%1", QFileInfo(file).absoluteFilePath().toUtf8());
        const QString ffprobe = FakeTool(path(QStringLiteral("ffprobe"))).out(output).err(errors).exitWith(status).write();
        QCOMPARE(failureOf(file, ffprobe), expected);
    }

    void filesThatCannotBeMediaAreNotGivenToFfprobe_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << "missing" << "Impossibile leggere il file: il file non esiste.";
        QTest::newRow("empty") << "empty" << "Impossibile leggere il file: il file è vuoto.";
        QTest::newRow("folder") << "folder" << "Impossibile leggere il file: è una cartella, non un file.";
    }

    void filesThatCannotBeMediaAreNotGivenToFfprobe()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        // This path is never created, which is all the "missing" row needs; the other two rows
        // replace it.
        QString file = path(QStringLiteral("missing.mp4"));
        if (kind == QLatin1String("empty"))
            file = media(QStringLiteral("empty.mp4"), QByteArray());
        if (kind == QLatin1String("folder")) {
            QDir(m_dir->path()).mkdir(QStringLiteral("folder.mp4"));
            file = path(QStringLiteral("folder.mp4"));
        }
        const QString record = path(QStringLiteral("arguments"));
        // This tool would succeed if it were started, so an error text can only come from the
        // checks made before it.
        const QString ffprobe = FakeTool(path(QStringLiteral("ffprobe"))).recordArguments(record).out("{}").write();
        QCOMPARE(failureOf(file, ffprobe), expected);
        // The fake tool writes the record when it runs, so a missing record shows that it was
        // never started.
        QVERIFY(!QFile::exists(record));
    }

    void endlessOutputIsCutOff()
    {
        const QString file = media(QStringLiteral("clip.mp4"));
        // yes repeats its line until it is stopped, so the call can end in time only if the probe
        // stops the tool.
        const QString ffprobe = FakeTool(path(QStringLiteral("ffprobe"))).shell("yes '{\"a\": 1}'").write();
        QElapsedTimer timer;
        timer.start();
        // The small limit of 256 × 1024 = 262144 bytes is reached quickly, and going over it is
        // reported as a failure of its own instead of a JSON error.
        QCOMPARE(failureOf(file, ffprobe, 256 * 1024), QStringLiteral("Impossibile leggere il file: la risposta di ffprobe è troppo lunga."));
        QVERIFY2(timer.elapsed() < 10'000, "ffprobe was not stopped");
    }

    void endlessErrorOutputIsCutOffToo()
    {
        const QString file = media(QStringLiteral("clip.mp4"));
        const QString ffprobe = FakeTool(path(QStringLiteral("ffprobe"))).shell("yes 'broken packet' >&2").write();
        // Nothing reaches the standard output here, so the limit must count for the error output
        // too; otherwise this call would not end.
        QCOMPARE(failureOf(file, ffprobe, 256 * 1024), QStringLiteral("Impossibile leggere il file: la risposta di ffprobe è troppo lunga."));
    }

    void ffprobeThatCannotStart()
    {
        const QString file = media(QStringLiteral("clip.mp4"));
        // A program that cannot be started is reported as a StartError and not as a
        // MediaProbe::Failure, so it keeps its own type up to the caller.
        QVERIFY_THROWS_EXCEPTION(ProcessRunner::StartError,
                                 await(MediaProbe::probe(QUrl::fromLocalFile(file),
                                                         QUrl::fromLocalFile(path(QStringLiteral("no-ffprobe"))))));
    }

    void cancellingStopsFfprobe()
    {
        const QString file = media(QStringLiteral("clip.mp4"));
        // The sleep of 30 seconds is well beyond the 10 allowed below, so ending in time shows
        // that the tool was stopped and did not just finish.
        const QString ffprobe = FakeTool(path(QStringLiteral("ffprobe"))).sleep(30).out("{}").write();
        CancellationToken token;
        // The lambda holds a copy of the token, so this works because copies share one cancelled
        // state. The timer fires while await keeps the event loop running.
        QTimer::singleShot(100ms, [token] { token.cancel(); });
        QElapsedTimer timer;
        timer.start();
        QVERIFY_THROWS_EXCEPTION(CancellationError,
                                 await(MediaProbe::probe(QUrl::fromLocalFile(file), QUrl::fromLocalFile(ffprobe), token)));
        QVERIFY2(timer.elapsed() < 10'000, "ffprobe was not stopped");

        // A token cancelled before the call must give the same exception, not a normal result or a
        // media failure.
        CancellationToken cancelled;
        cancelled.cancel();
        QVERIFY_THROWS_EXCEPTION(CancellationError,
                                 await(MediaProbe::probe(QUrl::fromLocalFile(file), QUrl::fromLocalFile(ffprobe), cancelled)));
    }
};

MIVELO_TEST_MAIN(TestMediaProbe)
#include "tst_MediaProbe.moc"
