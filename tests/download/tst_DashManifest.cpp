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

using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;
using TestSupport::TestMedia;

namespace {

// A manifest's reading in short: "pictures 360@437133 720@0 | sounds -@69000"
// (height, or "-" without one, and bandwidth), or "nothing".
QString describe(const std::optional<DashManifest> &manifest)
{
    if (!manifest)
        return QStringLiteral("nothing");
    const auto list = [](const QList<DashManifest::Representation> &representations) {
        QStringList entries;
        for (const DashManifest::Representation &representation : representations) {
            entries << QStringLiteral("%1@%2")
                           .arg(representation.height ? QString::number(*representation.height) : QStringLiteral("-"))
                           .arg(representation.bandwidth);
        }
        return entries.join(u' ');
    };
    return QStringLiteral("pictures %1 | sounds %2").arg(list(manifest->pictures), list(manifest->sounds));
}

const QString segments = QStringLiteral("<SegmentTemplate media=\"s-$Number$.m4s\" initialization=\"i.m4s\"/>");

// A manifest of one period holding `sets`.
QString manifest(const QString &sets)
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\">"
                          "<Period id=\"0\">%1</Period></MPD>")
        .arg(sets);
}

// A representation with its own segments and the given attributes.
QString representation(const QString &attributes)
{
    return QStringLiteral("<Representation %1>%2</Representation>").arg(attributes, segments);
}

// The streams FFmpeg opens of the manifest at `address`, in the form of
// describe(): its pictures' heights and the bandwidth of the manifest that
// FFmpeg tags each stream with.
QString ffmpegStreams(const QUrl &address)
{
    const TestSupport::ProcessResult probe = TestSupport::runProcess(
        QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                    QStringLiteral("stream=codec_type,height:stream_tags=variant_bitrate"),
                                    QStringLiteral("-of"), QStringLiteral("json"), address.toString()});
    if (!probe.succeeded())
        return QString::fromUtf8(probe.standardError);
    QStringList pictures;
    QStringList sounds;
    const QJsonArray streams = QJsonDocument::fromJson(probe.standardOutput).object().value(u"streams").toArray();
    for (const QJsonValue &value : streams) {
        const QJsonObject stream = value.toObject();
        const QJsonObject tags = stream.value(u"tags").toObject();
        const QString bandwidth = tags.value(u"variant_bitrate").toString(QStringLiteral("0"));
        if (stream.value(u"codec_type").toString() == u"video")
            pictures << QStringLiteral("%1@%2").arg(stream.value(u"height").toInt()).arg(bandwidth);
        else if (stream.value(u"codec_type").toString() == u"audio")
            sounds << QStringLiteral("-@%1").arg(bandwidth);
    }
    return QStringLiteral("pictures %1 | sounds %2").arg(pictures.join(u' '), sounds.join(u' '));
}

} // namespace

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

        QTest::newRow("a ladder as FFmpeg writes it")
            << manifest(QStringLiteral("<AdaptationSet id=\"0\" contentType=\"video\">%1%2</AdaptationSet>"
                                       "<AdaptationSet id=\"1\" contentType=\"audio\">%3</AdaptationSet>")
                            .arg(representation(QStringLiteral(
                                     "id=\"0\" mimeType=\"video/mp4\" bandwidth=\"437133\" width=\"640\" height=\"360\"")),
                                 representation(QStringLiteral(
                                     "id=\"1\" mimeType=\"video/mp4\" bandwidth=\"2896968\" width=\"1280\" height=\"720\"")),
                                 representation(QStringLiteral("id=\"2\" mimeType=\"audio/mp4\" bandwidth=\"69000\""))))
            << QStringLiteral("pictures 360@437133 720@2896968 | sounds -@69000");
        QTest::newRow("sounds after pictures, whatever the order")
            << manifest(QStringLiteral("<AdaptationSet mimeType=\"audio/mp4\">%1%2</AdaptationSet>"
                                       "<AdaptationSet mimeType=\"video/mp4\">%3</AdaptationSet>")
                            .arg(representation(QStringLiteral("bandwidth=\"64000\" lang=\"it\"")),
                                 representation(QStringLiteral("bandwidth=\"128000\" lang=\"en\"")),
                                 representation(QStringLiteral("bandwidth=\"900000\" height=\"480\""))))
            << QStringLiteral("pictures 480@900000 | sounds -@64000 -@128000");
        QTest::newRow("the representation's kind before its set's")
            << manifest(QStringLiteral("<AdaptationSet contentType=\"video\">%1%2</AdaptationSet>")
                            .arg(representation(QStringLiteral("mimeType=\"audio/mp4\" bandwidth=\"1\"")),
                                 representation(QStringLiteral("bandwidth=\"2\" height=\"720\""))))
            << QStringLiteral("pictures 720@2 | sounds -@1");
        QTest::newRow("the mime type decides over the content type")
            << manifest(QStringLiteral("<AdaptationSet>%1</AdaptationSet>")
                            .arg(representation(
                                QStringLiteral("contentType=\"audio\" mimeType=\"video/mp4\" bandwidth=\"5\""))))
            << QStringLiteral("pictures -@5 | sounds ");
        QTest::newRow("a mime type of neither: the set's kind")
            << manifest(QStringLiteral("<AdaptationSet contentType=\"video\" height=\"1080\">%1</AdaptationSet>")
                            .arg(representation(QStringLiteral("mimeType=\"application/mp4\" bandwidth=\"7\""))))
            << QStringLiteral("pictures 1080@7 | sounds ");
        QTest::newRow("the content component before the set")
            << manifest(QStringLiteral("<AdaptationSet mimeType=\"video/mp4\"><ContentComponent contentType=\"audio\"/>"
                                       "<ContentComponent contentType=\"video\"/>%1</AdaptationSet>")
                            .arg(representation(QStringLiteral("bandwidth=\"3\""))))
            << QStringLiteral("pictures  | sounds -@3");
        QTest::newRow("subtitles and unknown kinds are no stream kept")
            << manifest(QStringLiteral("<AdaptationSet contentType=\"text\">%1</AdaptationSet>"
                                       "<AdaptationSet mimeType=\"image/jpeg\">%2</AdaptationSet>"
                                       "<AdaptationSet>%3</AdaptationSet>")
                            .arg(representation(QStringLiteral("mimeType=\"text/vtt\" bandwidth=\"1\"")),
                                 representation(QStringLiteral("bandwidth=\"2\"")),
                                 representation(QStringLiteral("bandwidth=\"3\""))))
            << QStringLiteral("pictures  | sounds ");
        QTest::newRow("a representation FFmpeg cannot fetch is left out")
            << manifest(QStringLiteral("<AdaptationSet contentType=\"video\">"
                                       "<Representation bandwidth=\"9\" height=\"1080\"><SegmentBase/></Representation>"
                                       "<Representation bandwidth=\"8\" height=\"720\"><BaseURL>v.mp4</BaseURL></Representation>"
                                       "<Representation bandwidth=\"7\" height=\"480\"><SegmentList/></Representation>"
                                       "</AdaptationSet>"))
            << QStringLiteral("pictures 720@8 480@7 | sounds ");
        QTest::newRow("segments of the set")
            << manifest(QStringLiteral("<AdaptationSet contentType=\"video\">%1"
                                       "<Representation bandwidth=\"1\" height=\"240\"/></AdaptationSet>")
                            .arg(segments))
            << QStringLiteral("pictures 240@1 | sounds ");
        QTest::newRow("segments of the period")
            << manifest(segments
                        + QStringLiteral("<AdaptationSet contentType=\"audio\"><Representation bandwidth=\"4\"/>"
                                         "</AdaptationSet>"))
            << QStringLiteral("pictures  | sounds -@4");
        QTest::newRow("a height of the set, a bandwidth that does not read")
            << manifest(QStringLiteral("<AdaptationSet contentType=\"video\" height=\"576\">%1%2</AdaptationSet>")
                            .arg(representation(QStringLiteral("bandwidth=\"fast\"")),
                                 representation(QStringLiteral("bandwidth=\"10\" height=\"288\""))))
            << QStringLiteral("pictures 576@0 288@10 | sounds ");
        QTest::newRow("names in any case, with a prefix")
            << QStringLiteral("<dash:mpd xmlns:dash=\"urn:mpeg:dash:schema:mpd:2011\"><dash:period>"
                              "<dash:adaptationset contentType=\"video\"><dash:representation bandwidth=\"1\" "
                              "height=\"144\"><dash:segmenttemplate/></dash:representation></dash:adaptationset>"
                              "</dash:period></dash:mpd>")
            << QStringLiteral("pictures 144@1 | sounds ");
        QTest::newRow("two periods") << QStringLiteral("<MPD><Period>%1</Period><Period>%1</Period></MPD>")
                                            .arg(QStringLiteral("<AdaptationSet contentType=\"video\">%1</AdaptationSet>")
                                                     .arg(representation(QStringLiteral("bandwidth=\"1\""))))
                                     << QStringLiteral("nothing");
        QTest::newRow("no period") << QStringLiteral("<MPD/>") << QStringLiteral("nothing");
        QTest::newRow("another document") << QStringLiteral("<html><body>MPD</body></html>")
                                          << QStringLiteral("nothing");
        QTest::newRow("an HLS playlist") << QStringLiteral("#EXTM3U\n#EXTINF:1,\na.ts\n") << QStringLiteral("nothing");
        QTest::newRow("cut short") << manifest(representation(QString())).left(60) << QStringLiteral("nothing");
        QTest::newRow("empty") << QString() << QStringLiteral("nothing");
    }

    void read()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(describe(DashManifest::read(text)), expected);
    }

    // The reading tells the streams FFmpeg opens of the manifest, in its
    // order: manifests of one ladder (two pictures, one sound) written in
    // several ways, served with the ladder's segments.
    void asFFmpegOpensIt_data()
    {
        QTest::addColumn<QString>("from"); // replaced in the manifest FFmpeg wrote...
        QTest::addColumn<QString>("to");   // ...by this
        QTest::newRow("as FFmpeg writes it") << QString() << QString();
        QTest::newRow("kinds of the sets alone") << QStringLiteral(" mimeType=\"video/mp4\"") << QString();
        QTest::newRow("a representation without segments first")
            << QStringLiteral("<Representation id=\"0\"")
            << QStringLiteral("<Representation id=\"9\" mimeType=\"video/mp4\" bandwidth=\"9999999\" height=\"1080\"/>"
                              "<Representation id=\"0\"");
        QTest::newRow("mime types of neither kind") << QStringLiteral("mimeType=\"video/mp4\"")
                                                    << QStringLiteral("mimeType=\"application/mp4\"");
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
            const qsizetype end = text.indexOf(QLatin1String("</AdaptationSet>"), sound) + 16;
            const qsizetype picture = text.indexOf(QLatin1String("<AdaptationSet id=\"0\""));
            QVERIFY(picture >= 0 && sound > picture);
            const QString set = text.mid(sound, end - sound);
            text.remove(sound, end - sound);
            text.insert(picture, set);
        } else if (!from.isEmpty()) {
            QVERIFY(text.contains(from));
            text.replace(from, to);
        }
        TestHttpServer server;
        server.routeDirectory(QStringLiteral("/d/"), folder);
        server.route(QStringLiteral("/d/changed.mpd"), HttpResponse::text(text, "application/dash+xml"));
        const std::optional<DashManifest> read = DashManifest::read(text);
        QVERIFY(read);
        QCOMPARE(read->pictures.size(), 2);
        QCOMPARE(describe(read), ffmpegStreams(server.url(QStringLiteral("/d/changed.mpd"))));
    }
};

MIVELO_TEST_MAIN(TestDashManifest)
#include "tst_DashManifest.moc"
