// test-options: integration
#include "download/DashManifest.h"
#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/TestMedia.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>

using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;
using TestSupport::TestMedia;

namespace {

// The streams FFmpeg makes of a manifest, in short: "pictures 360@437133
// 720@0 | sounds -@69000" (the height of a picture's representation, or "-"
// without one, and its bandwidth; each in FFmpeg's order), or "nothing".
QString describe(const std::optional<DashManifest> &manifest)
{
    // No manifest and a manifest without a stream list give the same word, so a row expecting it
    // accepts either.
    if (!manifest)
        return QStringLiteral("nothing");
    const std::optional<QList<DashManifest::Stream>> streams = manifest->streams();
    if (!streams)
        return QStringLiteral("nothing");
    // Two lists keep the order within each kind. How pictures and sounds follow one another does
    // not show here; describeStreams() writes that.
    QStringList pictures;
    QStringList sounds;
    for (const DashManifest::Stream &stream : *streams) {
        // A stream holds an index into the representations, and two streams may share one when its
        // file has picture and sound. The sound then belongs to a representation with a height,
        // which is why the height is written for pictures alone.
        const DashManifest::Representation &representation = manifest->representations.at(stream.representation);
        (stream.picture ? pictures : sounds)
            << QStringLiteral("%1@%2")
                   .arg(stream.picture && representation.height ? QString::number(*representation.height)
                                                                 : QStringLiteral("-"))
                   .arg(representation.bandwidth);
    }
    // An empty kind still leaves its label and spaces, so the expected texts contain "pictures  |"
    // with two spaces and may end in a space.
    return QStringLiteral("pictures %1 | sounds %2").arg(pictures.join(u' '), sounds.join(u' '));
}

// FFmpeg's streams of a manifest by index, in short: "video 180, audio,
// audio" (a picture's height when the manifest states it).
QString describeStreams(const DashManifest &manifest)
{
    const std::optional<QList<DashManifest::Stream>> streams = manifest.streams();
    if (!streams)
        return QStringLiteral("nothing");
    QStringList entries;
    for (const DashManifest::Stream &stream : *streams) {
        // The optional tells a missing height apart from a stated one: a picture of 180 gives
        // "video 180", one without a height just "video".
        const std::optional<int> height = manifest.representations.at(stream.representation).height;
        entries << (!stream.picture ? QStringLiteral("audio")
                    : height       ? QStringLiteral("video %1").arg(*height)
                                   : QStringLiteral("video"));
    }
    return entries.join(QStringLiteral(", "));
}

// The streams ffprobe lists of the manifest at `address`, as describeStreams()
// writes them.
QString probedStreams(const QUrl &address)
{
    // Messages are limited to errors, and the listing comes as JSON on standard output, with the
    // index needed for sorting below.
    const TestSupport::ProcessResult probe = TestSupport::runProcess(
        QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                    QStringLiteral("stream=index,codec_type,height"), QStringLiteral("-of"),
                                    QStringLiteral("json"), address.toString()});
    // Returning the error text makes the caller's comparison fail with ffprobe's own message in
    // the output.
    if (!probe.succeeded())
        return QString::fromUtf8(probe.standardError);
    QList<QJsonObject> streams;
    for (const QJsonValue &value : QJsonDocument::fromJson(probe.standardOutput).object().value(u"streams").toArray())
        streams << value.toObject();
    // Sorting by index makes the position in the text equal FFmpeg's stream number, which is what
    // the comparison is about.
    std::sort(streams.begin(), streams.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(u"index").toInt() < b.value(u"index").toInt();
    });
    QStringList entries;
    for (const QJsonObject &stream : std::as_const(streams)) {
        const QString type = stream.value(u"codec_type").toString();
        entries << (type == u"video" ? QStringLiteral("video %1").arg(stream.value(u"height").toInt()) : type);
    }
    return entries.join(QStringLiteral(", "));
}

// Enough for a representation to count as one that can be fetched. The file names lead nowhere, as
// these manifests are just parsed and not served.
const QString segments = QStringLiteral("<SegmentTemplate media=\"s-$Number$.m4s\" initialization=\"i.m4s\"/>");

// A manifest of one period holding `sets`.
QString manifest(const QString &sets)
{
    // The length tests replace the exact text of the type attribute in this string, so a change of
    // its spelling here must be made there too.
    return QStringLiteral("<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\">"
                          "<Period id=\"0\">%1</Period></MPD>")
        .arg(sets);
}

// A representation with its own segments and the given attributes.
QString representation(const QString &attributes)
{
    // Both placeholders are filled in one call, so a percent sign inside the attributes would not
    // be taken for a placeholder.
    return QStringLiteral("<Representation %1>%2</Representation>").arg(attributes, segments);
}

// The streams FFmpeg opens of the manifest at `address`, in the form of
// describe(): its pictures' heights and the bandwidth of the manifest that
// FFmpeg tags each stream with.
QString ffmpegStreams(const QUrl &address)
{
    // Asks for the tag in which FFmpeg keeps the bandwidth of the manifest, so that two pictures
    // of the same height can still be told apart.
    const TestSupport::ProcessResult probe = TestSupport::runProcess(
        QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                    QStringLiteral("stream=codec_type,height:stream_tags=variant_bitrate"),
                                    QStringLiteral("-of"), QStringLiteral("json"), address.toString()});
    if (!probe.succeeded())
        return QString::fromUtf8(probe.standardError);
    QStringList pictures;
    QStringList sounds;
    // The order of ffprobe's listing is kept within each kind, since that order is compared with
    // the one read from the manifest.
    const QJsonArray streams = QJsonDocument::fromJson(probe.standardOutput).object().value(u"streams").toArray();
    for (const QJsonValue &value : streams) {
        const QJsonObject stream = value.toObject();
        const QJsonObject tags = stream.value(u"tags").toObject();
        // A stream without the tag counts as bandwidth 0, the number the reading gives for a
        // bandwidth it cannot parse.
        const QString bandwidth = tags.value(u"variant_bitrate").toString(QStringLiteral("0"));
        // Streams of other kinds are passed over, in line with the reading, which keeps pictures
        // and sounds.
        if (stream.value(u"codec_type").toString() == u"video")
            pictures << QStringLiteral("%1@%2").arg(stream.value(u"height").toInt()).arg(bandwidth);
        else if (stream.value(u"codec_type").toString() == u"audio")
            sounds << QStringLiteral("-@%1").arg(bandwidth);
    }
    return QStringLiteral("pictures %1 | sounds %2").arg(pictures.join(u' '), sounds.join(u' '));
}

} // namespace

// Tests the reading of DASH manifests in two ways. Table rows hand it small written manifests and
// compare the resulting streams, languages, length and liveness with fixed texts. The last two
// tests use manifests of real media, serve them from a local HTTP server and hold the reading
// against what ffprobe lists there; they are skipped when ffprobe is not installed.
class TestDashManifest : public QObject
{
    Q_OBJECT

private slots:
    // Each representation FFmpeg can fetch is a stream: the pictures, then
    // the sounds, each in the manifest's order, of the kind the
    // representation names, else its adaptation set's content component,
    // else the adaptation set.
    void read_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        // Three representations with their own mime types: the two pictures show height and
        // bandwidth, the sound a dash and its bandwidth.
        QTest::newRow("a ladder as FFmpeg writes it")
            << manifest(QStringLiteral("<AdaptationSet id=\"0\" contentType=\"video\">%1%2</AdaptationSet>"
                                       "<AdaptationSet id=\"1\" contentType=\"audio\">%3</AdaptationSet>")
                            .arg(representation(QStringLiteral(
                                     "id=\"0\" mimeType=\"video/mp4\" bandwidth=\"437133\" width=\"640\" height=\"360\"")),
                                 representation(QStringLiteral(
                                     "id=\"1\" mimeType=\"video/mp4\" bandwidth=\"2896968\" width=\"1280\" height=\"720\"")),
                                 representation(QStringLiteral("id=\"2\" mimeType=\"audio/mp4\" bandwidth=\"69000\""))))
            << QStringLiteral("pictures 360@437133 720@2896968 | sounds -@69000");
        // The representations state no kind, so their sets' mime types decide. The sounds keep
        // their order, 64000 before 128000, although their set comes before the picture's.
        QTest::newRow("sounds after pictures, whatever the order")
            << manifest(QStringLiteral("<AdaptationSet mimeType=\"audio/mp4\">%1%2</AdaptationSet>"
                                       "<AdaptationSet mimeType=\"video/mp4\">%3</AdaptationSet>")
                            .arg(representation(QStringLiteral("bandwidth=\"64000\" lang=\"it\"")),
                                 representation(QStringLiteral("bandwidth=\"128000\" lang=\"en\"")),
                                 representation(QStringLiteral("bandwidth=\"900000\" height=\"480\""))))
            << QStringLiteral("pictures 480@900000 | sounds -@64000 -@128000");
        // Inside a set of pictures the first representation calls itself audio and becomes a
        // sound; the second says nothing and takes the set's kind.
        QTest::newRow("the representation's kind before its set's")
            << manifest(QStringLiteral("<AdaptationSet contentType=\"video\">%1%2</AdaptationSet>")
                            .arg(representation(QStringLiteral("mimeType=\"audio/mp4\" bandwidth=\"1\"")),
                                 representation(QStringLiteral("bandwidth=\"2\" height=\"720\""))))
            << QStringLiteral("pictures 720@2 | sounds -@1");
        // Both attributes sit on the same element and disagree: video/mp4 wins over audio. No
        // height is stated, hence the dash.
        QTest::newRow("the mime type decides over the content type")
            << manifest(QStringLiteral("<AdaptationSet>%1</AdaptationSet>")
                            .arg(representation(
                                QStringLiteral("contentType=\"audio\" mimeType=\"video/mp4\" bandwidth=\"5\""))))
            << QStringLiteral("pictures -@5 | sounds ");
        // application/mp4 names neither kind, so the search goes on to the set, which also
        // supplies the height of 1080.
        QTest::newRow("a mime type of neither: the set's kind")
            << manifest(QStringLiteral("<AdaptationSet contentType=\"video\" height=\"1080\">%1</AdaptationSet>")
                            .arg(representation(QStringLiteral("mimeType=\"application/mp4\" bandwidth=\"7\""))))
            << QStringLiteral("pictures 1080@7 | sounds ");
        // Two components are listed and the first, audio, is the one that counts. It also
        // outweighs the set's video/mp4, so the representation with bandwidth 3 is a sound.
        QTest::newRow("the content component before the set")
            << manifest(QStringLiteral("<AdaptationSet mimeType=\"video/mp4\"><ContentComponent contentType=\"audio\"/>"
                                       "<ContentComponent contentType=\"video\"/>%1</AdaptationSet>")
                            .arg(representation(QStringLiteral("bandwidth=\"3\""))))
            << QStringLiteral("pictures  | sounds -@3");
        // The manifest itself is valid, so the result is an empty list of streams and not
        // "nothing". The third set names no kind anywhere and is left out as well.
        QTest::newRow("subtitles and unknown kinds are no stream kept")
            << manifest(QStringLiteral("<AdaptationSet contentType=\"text\">%1</AdaptationSet>"
                                       "<AdaptationSet mimeType=\"image/jpeg\">%2</AdaptationSet>"
                                       "<AdaptationSet>%3</AdaptationSet>")
                            .arg(representation(QStringLiteral("mimeType=\"text/vtt\" bandwidth=\"1\"")),
                                 representation(QStringLiteral("bandwidth=\"2\"")),
                                 representation(QStringLiteral("bandwidth=\"3\""))))
            << QStringLiteral("pictures  | sounds ");
        // SegmentBase alone gives no address to fetch, so the 1080 entry drops out. A BaseURL or a
        // SegmentList is enough, and the other two stay in order.
        QTest::newRow("a representation FFmpeg cannot fetch is left out")
            << manifest(QStringLiteral("<AdaptationSet contentType=\"video\">"
                                       "<Representation bandwidth=\"9\" height=\"1080\"><SegmentBase/></Representation>"
                                       "<Representation bandwidth=\"8\" height=\"720\"><BaseURL>v.mp4</BaseURL></Representation>"
                                       "<Representation bandwidth=\"7\" height=\"480\"><SegmentList/></Representation>"
                                       "</AdaptationSet>"))
            << QStringLiteral("pictures 720@8 480@7 | sounds ");
        // The template stands beside the representation, in its set, and is inherited; without
        // that the empty representation would be left out.
        QTest::newRow("segments of the set")
            << manifest(QStringLiteral("<AdaptationSet contentType=\"video\">%1"
                                       "<Representation bandwidth=\"1\" height=\"240\"/></AdaptationSet>")
                            .arg(segments))
            << QStringLiteral("pictures 240@1 | sounds ");
        // The same inheritance from one level further up, where the template is a child of the
        // period.
        QTest::newRow("segments of the period")
            << manifest(segments
                        + QStringLiteral("<AdaptationSet contentType=\"audio\"><Representation bandwidth=\"4\"/>"
                                         "</AdaptationSet>"))
            << QStringLiteral("pictures  | sounds -@4");
        // The bandwidth "fast" becomes 0 without losing the stream, and its height of 576 comes
        // from the set. The second representation's own 288 goes before the set's height.
        QTest::newRow("a height of the set, a bandwidth that does not read")
            << manifest(QStringLiteral("<AdaptationSet contentType=\"video\" height=\"576\">%1%2</AdaptationSet>")
                            .arg(representation(QStringLiteral("bandwidth=\"fast\"")),
                                 representation(QStringLiteral("bandwidth=\"10\" height=\"288\""))))
            << QStringLiteral("pictures 576@0 288@10 | sounds ");
        // Elements are matched by their local name without regard to case, so a prefix and small
        // letters make no difference.
        QTest::newRow("names in any case, with a prefix")
            << QStringLiteral("<dash:mpd xmlns:dash=\"urn:mpeg:dash:schema:mpd:2011\"><dash:period>"
                              "<dash:adaptationset contentType=\"video\"><dash:representation bandwidth=\"1\" "
                              "height=\"144\"><dash:segmenttemplate/></dash:representation></dash:adaptationset>"
                              "</dash:period></dash:mpd>")
            << QStringLiteral("pictures 144@1 | sounds ");
        // The outer text has its placeholder twice and both are filled with the same set. Each
        // period would be fine alone; having two is what leaves no stream list.
        QTest::newRow("two periods") << QStringLiteral("<MPD><Period>%1</Period><Period>%1</Period></MPD>")
                                            .arg(QStringLiteral("<AdaptationSet contentType=\"video\">%1</AdaptationSet>")
                                                     .arg(representation(QStringLiteral("bandwidth=\"1\""))))
                                     << QStringLiteral("nothing");
        QTest::newRow("no period") << QStringLiteral("<MPD/>") << QStringLiteral("nothing");
        // Well-formed markup with another root: the letters MPD in its text do not make it a
        // manifest.
        QTest::newRow("another document") << QStringLiteral("<html><body>MPD</body></html>")
                                          << QStringLiteral("nothing");
        QTest::newRow("an HLS playlist") << QStringLiteral("#EXTM3U\n#EXTINF:1,\na.ts\n") << QStringLiteral("nothing");
        // The first line with its line break takes 22 characters, so 60 ends within the namespace
        // of the root element, before its tag is closed.
        QTest::newRow("cut short") << manifest(representation(QString())).left(60) << QStringLiteral("nothing");
        QTest::newRow("empty") << QString() << QStringLiteral("nothing");
    }

    void read()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(describe(DashManifest::read(text)), expected);
    }

    // A representation whose file holds a picture and a sound is two of
    // FFmpeg's streams, in the order of its codecs, among the pictures'
    // streams; its codecs may be its adaptation set's. Codecs that name a
    // picture alone, a sound alone, or neither are one stream, of the kind
    // the representation is.
    void aRepresentationOfPictureAndSound_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // A set of its own with one sound codec, appended to some rows to show where a separate
        // sound lands after the pictures.
        const QString sound = QStringLiteral("<AdaptationSet contentType=\"audio\">%1</AdaptationSet>")
                                  .arg(representation(QStringLiteral("bandwidth=\"1\" codecs=\"mp4a.40.2\"")));
        // Builds one set of pictures with a representation per entry of the list. A null string,
        // for the set or an entry, means that the codecs attribute is left out altogether, which
        // is how the inheriting rows are made.
        const auto pictures = [](const QString &setCodecs, const QStringList &codecs) {
            QString text;
            int height = 180;
            for (const QString &list : codecs) {
                text += representation(QStringLiteral("height=\"%1\" bandwidth=\"%2\"%3")
                                           .arg(height)
                                           .arg(height * 1000)
                                           .arg(list.isNull() ? QString() : QStringLiteral(" codecs=\"%1\"").arg(list)));
                // Doubling gives heights of 180, 360 and so on, with bandwidths of 180000 and
                // 360000, so the entries can be told apart in the result.
                height *= 2;
            }
            return QStringLiteral("<AdaptationSet mimeType=\"video/mp4\"%1>%2</AdaptationSet>")
                .arg(setCodecs.isNull() ? QString() : QStringLiteral(" codecs=\"%1\"").arg(setCodecs), text);
        };
        // One representation gives two streams, because its codecs name a picture and a sound.
        QTest::newRow("one of picture and sound")
            << manifest(pictures(QString(), {QStringLiteral("avc1.64001f,mp4a.40.2")}))
            << QStringLiteral("video 180, audio");
        // The second list has a space after its comma, which must not hide the sound. The streams
        // are numbered 0 and 1 for the first representation, 2 and 3 for the second, and 4 for the
        // set apart.
        QTest::newRow("a ladder of picture and sound, and a sound apart")
            << manifest(pictures(QString(), {QStringLiteral("avc1.64001f,mp4a.40.2"), QStringLiteral("avc1.64001f, mp4a.40.2")})
                        + sound)
            << QStringLiteral("video 180, audio, video 360, audio, audio");
        // The order of the codecs decides, so the sound takes index 0 and the picture index 1,
        // even in a set of type video/mp4.
        QTest::newRow("the sound named first")
            << manifest(pictures(QString(), {QStringLiteral("mp4a.40.2,hvc1.1.6.L93.B0")}))
            << QStringLiteral("audio, video 180");
        // Neither representation has codecs of its own, so both take the set's pair and give two
        // streams each.
        QTest::newRow("codecs of the set")
            << manifest(pictures(QStringLiteral("vp09.00.10.08,opus"), {QString(), QString()}))
            << QStringLiteral("video 180, audio, video 360, audio");
        // The representation's list replaces the set's and is not merged with it; a merge would
        // add an audio stream here.
        QTest::newRow("the representation's codecs before the set's")
            << manifest(pictures(QStringLiteral("avc1.64001f,mp4a.40.2"), {QStringLiteral("avc1.64001f")}))
            << QStringLiteral("video 180");
        // Each codec of a known kind counts by itself: one picture and two sounds make three
        // streams of a single representation.
        QTest::newRow("two sounds beside the picture")
            << manifest(pictures(QString(), {QStringLiteral("av01.0.05M.08,ec-3,mp4a.40.2")}))
            << QStringLiteral("video 180, audio, audio");
        // Codecs that name just a picture add no second stream, so the separate sound directly
        // follows the two pictures.
        QTest::newRow("pictures alone") << manifest(pictures(QString(), {QStringLiteral("avc1.64001f"), QStringLiteral("avc3.640028")}) + sound)
                                        << QStringLiteral("video 180, video 360, audio");
        // The codecs are for subtitles and settle nothing, so the mime type video/mp4 decides and
        // one picture remains.
        QTest::newRow("codecs of neither kind")
            << manifest(pictures(QString(), {QStringLiteral("stpp.ttml.im1t,wvtt")})) << QStringLiteral("video 180");
    }

    void aRepresentationOfPictureAndSound()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const std::optional<DashManifest> read = DashManifest::read(text);
        // A failed check returns from the test here, before the empty optional would be
        // dereferenced.
        QVERIFY(read);
        QCOMPARE(describeStreams(*read), expected);
    }

    // Each representation keeps its language and whether it is the main
    // sound: its own "lang", else its adaptation set's, and the role "main"
    // of its set (whatever the scheme names it, in any case).
    void languagesAndRoles_data()
    {
        QTest::addColumn<QString>("sets");
        QTest::addColumn<QStringList>("expected"); // per representation: language (or "-"), "main" or "-"
        // States neither language nor kind, so whatever the rows expect of it must come from the
        // set around it.
        const QString one = representation(QStringLiteral("bandwidth=\"1\""));
        QTest::newRow("the set's language")
            << QStringLiteral("<AdaptationSet contentType=\"audio\" lang=\"deu\">%1%1</AdaptationSet>").arg(one)
            << QStringList{QStringLiteral("deu -"), QStringLiteral("deu -")};
        // The first representation inherits "en"; the second keeps its own "de-AT" with the region
        // part and its case unchanged.
        QTest::newRow("the representation's own first")
            << QStringLiteral("<AdaptationSet contentType=\"audio\" lang=\"en\">%1%2</AdaptationSet>")
                   .arg(one, representation(QStringLiteral("bandwidth=\"2\" lang=\"de-AT\"")))
            << QStringList{QStringLiteral("en -"), QStringLiteral("de-AT -")};
        // A language made of a space counts as none and is not reported as a blank name.
        QTest::newRow("no language") << QStringLiteral("<AdaptationSet contentType=\"audio\" lang=\" \">%1</AdaptationSet>").arg(one)
                                     << QStringList{QStringLiteral("- -")};
        // The placeholder occurs three times and one argument fills them all: one sound in the set
        // marked alternate and two in the main one. "Main" with a capital still counts.
        QTest::newRow("the main set")
            << QStringLiteral("<AdaptationSet contentType=\"audio\" lang=\"en\"><Role schemeIdUri=\"urn:mpeg:dash:role:2011\" "
                              "value=\"alternate\"/>%1</AdaptationSet>"
                              "<AdaptationSet contentType=\"audio\" lang=\"it\"><Role schemeIdUri=\"urn:mpeg:dash:role:2011\" "
                              "value=\"Main\"/>%1%1</AdaptationSet>")
                   .arg(one)
            << QStringList{QStringLiteral("en -"), QStringLiteral("it main"), QStringLiteral("it main")};
        // The role sits inside the representation and not directly in the set, so it does not make
        // the sound a main one.
        QTest::newRow("a role of a representation is not its set's")
            << QStringLiteral("<AdaptationSet contentType=\"audio\"><Representation bandwidth=\"1\"><Role value=\"main\"/>"
                              "%1</Representation></AdaptationSet>")
                   .arg(segments)
            << QStringList{QStringLiteral("- -")};
    }

    void languagesAndRoles()
    {
        QFETCH(QString, sets);
        QFETCH(QStringList, expected);
        const std::optional<DashManifest> read = DashManifest::read(manifest(sets));
        QVERIFY(read);
        QStringList found;
        // The representations are read directly, without asking for streams(); a missing language
        // is written as a dash to fit the table.
        for (const DashManifest::Representation &representation : read->representations)
            found << QStringLiteral("%1 %2").arg(representation.language.value_or(QStringLiteral("-")),
                                                 representation.main ? QStringLiteral("main") : QStringLiteral("-"));
        QCOMPARE(found, expected);
    }

    // The manifest's length and whether it is live, whatever else it holds
    // (several periods too).
    void lengthAndLiveness_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("duration"); // -1: none
        QTest::addColumn<bool>("live");
        QTest::newRow("static") << manifest(QString()) << -1.0 << false;
        // One minute and 30.5 seconds make 90.5. The attribute is slipped in by replacing the type
        // text that manifest() writes.
        QTest::newRow("a length") << manifest(QString()).replace(QStringLiteral("type=\"static\""),
                                                                 QStringLiteral("type=\"static\" mediaPresentationDuration=\"PT1M30.5S\""))
                                  << 90.5 << false;
        // Two periods give no stream list, yet the length and the liveness must still be known.
        QTest::newRow("live with a length")
            << QStringLiteral("<MPD type=\"dynamic\" mediaPresentationDuration=\"PT10S\"><Period/><Period/></MPD>") << 10.0
            << true;
        // A length of zero is reported as no length, not as 0. The type is absent here, which
        // means not live.
        QTest::newRow("a length of nothing") << QStringLiteral("<MPD mediaPresentationDuration=\"PT0S\"/>") << -1.0 << false;
        // Liveness comes from the type of the root element; the same attribute on a set changes
        // nothing.
        QTest::newRow("the type of another element")
            << QStringLiteral("<MPD><Period><AdaptationSet type=\"dynamic\"/></Period></MPD>") << -1.0 << false;
    }

    void lengthAndLiveness()
    {
        QFETCH(QString, text);
        QFETCH(double, duration);
        QFETCH(bool, live);
        const std::optional<DashManifest> read = DashManifest::read(text);
        QVERIFY(read);
        // The table's -1 is turned into an empty optional. The comparison of two optionals is
        // exact, which works as 90.5 and 10 have exact binary values.
        QCOMPARE(read->duration, duration < 0 ? std::nullopt : std::optional<double>(duration));
        QCOMPARE(read->live, live);
    }

    // The streams the reading tells are those FFmpeg opens, by index: the
    // manifests of plain files (a picture and a sound apart; one file of
    // both, alone or beside a sound), of three sets of one picture and two
    // sounds, and of a ladder, as ffprobe lists them.
    void streamsAsFFmpegOpensThem_data()
    {
        // A short key and not a path: the test maps it to the function that supplies the media
        // folder.
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("manifest");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain files apart") << QStringLiteral("plain") << QString::fromLatin1(TestMedia::DashPlainSeparate)
                                           << QStringLiteral("video 180, audio");
        // A single file with both tracks gives the same text as the two separate files above,
        // although it has one representation instead of two.
        QTest::newRow("a plain file of both") << QStringLiteral("plain")
                                              << QString::fromLatin1(TestMedia::DashPlainTogether)
                                              << QStringLiteral("video 180, audio");
        QTest::newRow("a plain file of both, and a sound")
            << QStringLiteral("plain") << QString::fromLatin1(TestMedia::DashPlainTogetherAndSound)
            << QStringLiteral("video 180, audio, audio");
        QTest::newRow("two sounds apart") << QStringLiteral("languages") << QString::fromLatin1(TestMedia::DashManifest)
                                          << QStringLiteral("video %1, audio, audio").arg(TestMedia::HlsMediaFacts.height);
        // The heights come from the description of the test media, in the ladder's order, so the
        // expected text follows when that media changes.
        QTest::newRow("a ladder") << QStringLiteral("ladder") << QString::fromLatin1(TestMedia::DashManifest)
                                  << QStringLiteral("video %1, video %2, audio")
                                         .arg(TestMedia::DashLadder[0].height)
                                         .arg(TestMedia::DashLadder[1].height);
    }

    void streamsAsFFmpegOpensThem()
    {
        QFETCH(QString, folder);
        QFETCH(QString, manifest);
        QFETCH(QString, expected);
        // The lookup gives an empty path when the program is not found. The test is then skipped
        // rather than failed, as there is nothing to compare with.
        if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
            QSKIP("ffprobe is not installed");
        // A folder key other than the first two falls through to the ladder, so a new key needs
        // its own branch here.
        const QString directory = folder == u"plain"       ? TestMedia::dashPlainFilesDirectory()
                                  : folder == u"languages" ? TestMedia::dashLanguagesDirectory()
                                                           : TestMedia::dashLadderDirectory();
        // An empty path must stop the test, since QDir would take it for the current directory.
        QVERIFY(!directory.isEmpty());
        const std::optional<DashManifest> read =
            DashManifest::read(QString::fromUtf8(TestSupport::readFile(QDir(directory).filePath(manifest))));
        QVERIFY(read);
        // The reading is held against the fixed text first and ffprobe against the same text
        // below, so a failure tells which of the two differs.
        QCOMPARE(describeStreams(*read), expected);
        // FFmpeg fetches the manifest over HTTP, and the relative addresses in it lead back into
        // the same served folder.
        TestHttpServer server;
        server.routeDirectory(QStringLiteral("/d/"), directory);
        QCOMPARE(probedStreams(server.url(QStringLiteral("/d/") + manifest)), expected);
    }

    // The reading tells the streams FFmpeg opens of the manifest, in its
    // order: manifests of one ladder (two pictures, one sound) written in
    // several ways, served with the ladder's segments.
    void asFFmpegOpensIt_data()
    {
        QTest::addColumn<QString>("from"); // replaced in the manifest FFmpeg wrote...
        QTest::addColumn<QString>("to");   // ...by this
        // An empty search text leaves the manifest untouched, which gives the plain case to
        // compare the altered ones with.
        QTest::newRow("as FFmpeg writes it") << QString() << QString();
        // Takes the mime type away from the pictures' representations, so their kind has to come
        // from the sets.
        QTest::newRow("kinds of the sets alone") << QStringLiteral(" mimeType=\"video/mp4\"") << QString();
        // Puts a representation without segments of its own ahead of the first one. Its 1080 and
        // 9999999 would stand out in the result if it were wrongly kept.
        QTest::newRow("a representation without segments first")
            << QStringLiteral("<Representation id=\"0\"")
            << QStringLiteral("<Representation id=\"9\" mimeType=\"video/mp4\" bandwidth=\"9999999\" height=\"1080\"/>"
                              "<Representation id=\"0\"");
        QTest::newRow("mime types of neither kind") << QStringLiteral("mimeType=\"video/mp4\"")
                                                    << QStringLiteral("mimeType=\"application/mp4\"");
        // A marker and not text of the manifest: the test moves a whole set for this row instead
        // of replacing anything.
        QTest::newRow("the sound's set first") << QStringLiteral("sound first") << QString();
    }

    void asFFmpegOpensIt()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
            QSKIP("ffprobe is not installed");
        const QString folder = TestMedia::dashLadderDirectory();
        QVERIFY(!folder.isEmpty());
        QString text = QString::fromUtf8(
            TestSupport::readFile(QDir(folder).filePath(QLatin1String(TestMedia::DashManifest))));
        if (from == u"sound first") {
            const qsizetype sound = text.indexOf(QLatin1String("<AdaptationSet id=\"1\""));
            // The closing tag is 16 characters long, so the end lies just behind it and the cut
            // takes the complete element.
            const qsizetype end = text.indexOf(QLatin1String("</AdaptationSet>"), sound) + 16;
            const qsizetype picture = text.indexOf(QLatin1String("<AdaptationSet id=\"0\""));
            // A search that fails gives -1, so this confirms that both sets were found and that
            // the picture's comes first, before the text is cut.
            QVERIFY(picture >= 0 && sound > picture);
            // The set is copied before it is removed. As it lies behind the picture's set,
            // removing it does not shift the position where it is then inserted.
            const QString set = text.mid(sound, end - sound);
            text.remove(sound, end - sound);
            text.insert(picture, set);
        } else if (!from.isEmpty()) {
            // Without this check a search text that no longer occurs would leave the manifest as
            // it was, and the row would pass without testing its change.
            QVERIFY(text.contains(from));
            text.replace(from, to);
        }
        TestHttpServer server;
        server.routeDirectory(QStringLiteral("/d/"), folder);
        // The altered manifest is served under the same path as the folder, so its relative
        // segment addresses still reach the real files.
        server.route(QStringLiteral("/d/changed.mpd"), HttpResponse::text(text, "application/dash+xml"));
        const std::optional<DashManifest> read = DashManifest::read(text);
        QVERIFY(read);
        const std::optional<QList<DashManifest::Stream>> streams = read->streams();
        QVERIFY(streams);
        // The variants all keep the ladder's two pictures. Checking the number here means that two
        // equally empty descriptions cannot pass the comparison below.
        QCOMPARE(std::count_if(streams->cbegin(), streams->cend(), [](const DashManifest::Stream &stream) {
                     return stream.picture;
                 }),
                 2);
        // Both sides use the same form, so heights, bandwidths and the order within each kind must
        // agree with what FFmpeg opens.
        QCOMPARE(describe(read), ffmpegStreams(server.url(QStringLiteral("/d/changed.mpd"))));
    }
};

MIVELO_TEST_MAIN(TestDashManifest)
#include "tst_DashManifest.moc"
