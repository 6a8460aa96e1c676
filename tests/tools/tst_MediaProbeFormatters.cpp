/*
 * Checks, on literal input, the MediaProbe functions that turn single ffprobe values into numbers
 * and display texts. The object() and value() helpers parse the JSON, the function under test
 * reads it, and shown() makes an empty optional comparable as "absent". Qt Test runs a test once
 * for each row of the _data function that shares its name. initTestCase sets the German default
 * locale that later tests rely on; a test that needs another one sets it, stores the result and
 * puts the old locale back before comparing.
 */
#include "support/TestMain.h"
#include "tools/MediaProbe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTest>

#include <clocale>

// The readers and writers of ffprobe's values. Every table runs under a
// locale whose decimal separator is a comma: the texts must not change.
// (Raw strings here never hold two slashes in a row: moc would take them for
// a comment. JSON's "\/" stands in.)
class TestMediaProbeFormatters : public QObject
{
    Q_OBJECT

private:
    // Text that does not parse gives an empty object, not an error. A typing mistake in a row
    // therefore looks like a stream without keys, which matters most in rows that expect "absent".
    static QJsonObject object(const char *json) { return QJsonDocument::fromJson(json).object(); }
    // For example, 12.9 becomes [12.9] and element 0 is the number. If the text does not parse,
    // the array is empty and at(0) returns an undefined value, which the readers may report as
    // absent.
    static QJsonValue value(const char *json)
    {
        // A JSON value on its own, read from inside an array.
        return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
    }

    // "absent" stands for no value in the tables below.
    static QString shown(const std::optional<QString> &text) { return text.value_or(QStringLiteral("absent")); }

private slots:
    void initTestCase()
    {
        // QLocale objects made without arguments take this default, and so do the texts expected
        // with a comma, such as "29,970 fps".
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // This sets the locale of the C library, which QLocale::setDefault does not touch;
        // functions such as strtod follow it. When the system lacks the locale, the call returns
        // null and changes nothing, so the result is not checked.
        std::setlocale(LC_ALL, "de_DE.UTF-8"); // where the system has it
        // Guards the precondition of the tables below: with a decimal point here, the rows about
        // the comma would prove nothing.
        QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
    }

    void intValue_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<bool>("present");
        QTest::newRow("number") << QByteArray("48000") << qint64(48000) << true;
        // Fractions of JSON numbers are cut towards zero, not rounded: 12.9 gives 12, and in the
        // next row -12.9 gives -12, where rounding down would give -13.
        QTest::newRow("fraction dropped") << QByteArray("12.9") << qint64(12) << true;
        QTest::newRow("negative fraction") << QByteArray("-12.9") << qint64(-12) << true;
        QTest::newRow("text") << QByteArray("\"48000\"") << qint64(48000) << true;
        QTest::newRow("plus sign") << QByteArray("\"+7\"") << qint64(7) << true;
        QTest::newRow("minus sign") << QByteArray("\"-3\"") << qint64(-3) << true;
        // The largest qint64, 2^63 - 1. The next row is one higher and must be absent, not wrapped
        // to a negative number or held at the limit.
        QTest::newRow("largest") << QByteArray("\"9223372036854775807\"") << qint64(9223372036854775807LL) << true;
        QTest::newRow("too large") << QByteArray("\"9223372036854775808\"") << qint64(0) << false;
        // The whole text has to be a number; a valid start such as "7" followed by a space is not
        // enough.
        QTest::newRow("trailing space") << QByteArray("\"7 \"") << qint64(0) << false;
        QTest::newRow("empty text") << QByteArray("\"\"") << qint64(0) << false;
        // Unlike the JSON number 12.9, a text with a fraction is not cut to a whole number but
        // counts as no value.
        QTest::newRow("fraction text") << QByteArray("\"12.5\"") << qint64(0) << false;
        QTest::newRow("N/A") << QByteArray("\"N/A\"") << qint64(0) << false;
        QTest::newRow("bare sign") << QByteArray("\"-\"") << qint64(0) << false;
        // Only numbers and texts are read: true does not become 1, and null and objects give no
        // value, so a caller can tell them from a real 0.
        QTest::newRow("true") << QByteArray("true") << qint64(0) << false;
        QTest::newRow("null") << QByteArray("null") << qint64(0) << false;
        QTest::newRow("object") << QByteArray("{}") << qint64(0) << false;
        // Far outside the range of qint64. Converting such a double to an integer is undefined
        // behaviour in C++, so the range has to be tested before the conversion.
        QTest::newRow("huge number") << QByteArray("1e300") << qint64(0) << false;
    }

    void intValue()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, expected);
        QFETCH(bool, present);
        const std::optional<qint64> read = MediaProbe::intValue(value(json.constData()));
        // Compared first because reading an empty optional is undefined; the number is looked at
        // only in rows that expect one. The 0 in the other rows is a filler.
        QCOMPARE(read.has_value(), present);
        if (present)
            QCOMPARE(*read, expected);
    }

    void intValueOfAbsentKey()
    {
        // A key that is not there yields an undefined QJsonValue, a different case from the JSON
        // null in the table above. Both must read as no value.
        QVERIFY(!MediaProbe::intValue(QJsonObject().value(QStringLiteral("bit_rate"))));
    }

    void doubleValue_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("present");
        QTest::newRow("number") << QByteArray("2.5") << 2.5 << true;
        QTest::newRow("text") << QByteArray("\"123.456000\"") << 123.456 << true;
        QTest::newRow("text with exponent") << QByteArray("\"1e3\"") << 1000.0 << true;
        // Numbers in JSON texts use a point whatever the locale. Under the German default a parser
        // that follows the locale would take "2,5" as 2.5, and this row would catch it.
        QTest::newRow("comma is no decimal point") << QByteArray("\"2,5\"") << 0.0 << false;
        QTest::newRow("leading space") << QByteArray("\" 2.5\"") << 0.0 << false;
        QTest::newRow("N/A") << QByteArray("\"N/A\"") << 0.0 << false;
        // Common number parsers accept "nan" and "inf" as doubles. Both must be absent, so that
        // values which are not finite do not reach later arithmetic.
        QTest::newRow("not a number") << QByteArray("\"nan\"") << 0.0 << false;
        QTest::newRow("infinite") << QByteArray("\"inf\"") << 0.0 << false;
        QTest::newRow("array") << QByteArray("[1]") << 0.0 << false;
    }

    void doubleValue()
    {
        QFETCH(QByteArray, json);
        QFETCH(double, expected);
        QFETCH(bool, present);
        const std::optional<double> read = MediaProbe::doubleValue(value(json.constData()));
        QCOMPARE(read.has_value(), present);
        if (present)
            QCOMPARE(*read, expected);
    }

    // Keys are stored in lower case, so look-ups must use lower case too: "TITLE" is found as
    // "title" and no longer under its own spelling. Numbers and booleans become text, with a point
    // in 1.5 despite the German locale. A value that is no JSON object, such as a text or an
    // array, gives an empty dictionary.
    void tagDictionary()
    {
        const MediaProbe::Tags tags = MediaProbe::tagDictionary(
            value(R"({"TITLE": "Prova", "Track": 3, "rate": 1.5, "flag": true, "Language": "ita"})"));
        QCOMPARE(tags.value(QStringLiteral("title")), QStringLiteral("Prova"));
        QCOMPARE(tags.value(QStringLiteral("track")), QStringLiteral("3"));
        QCOMPARE(tags.value(QStringLiteral("rate")), QStringLiteral("1.5"));
        QCOMPARE(tags.value(QStringLiteral("flag")), QStringLiteral("true"));
        QCOMPARE(tags.value(QStringLiteral("language")), QStringLiteral("ita"));
        QVERIFY(!tags.contains(QStringLiteral("TITLE")));
        QVERIFY(MediaProbe::tagDictionary(value("\"title\"")).isEmpty());
        QVERIFY(MediaProbe::tagDictionary(value("[]")).isEmpty());
    }

    void containerName_data()
    {
        QTest::addColumn<QString>("name"); // "absent" for none
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("expected");
        // One name stands for a whole family of formats here, so the name alone cannot decide the
        // text. The file extension picks it, in either case, and MPEG-4 (MP4) is the fallback for
        // extensions such as 3gp.
        const QString quickTime = QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2");
        QTest::newRow("mov file") << quickTime << "mov" << "QuickTime (MOV)";
        QTest::newRow("MOV upper case") << quickTime << "MOV" << "QuickTime (MOV)";
        QTest::newRow("m4a file") << quickTime << "m4a" << "MPEG-4 Audio (M4A)";
        QTest::newRow("mp4 file") << quickTime << "mp4" << "MPEG-4 (MP4)";
        QTest::newRow("other extension") << quickTime << "3gp" << "MPEG-4 (MP4)";
        QTest::newRow("mkv") << "matroska,webm" << "mkv" << "Matroska (MKV)";
        QTest::newRow("webm") << "matroska,webm" << "webm" << "WebM";
        // Without a format name the extension is not used for guessing: "mp4" still yields the
        // long name. The next two rows expect the same for a name in another case and for one that
        // has no text of its own.
        QTest::newRow("no name") << "absent" << "mp4" << "Long Name";
        QTest::newRow("case-sensitive name") << "MP4" << "mp4" << "Long Name";
        QTest::newRow("unknown") << "mpegts" << "ts" << "Long Name";
    }

    void containerName()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QFETCH(QString, expected);
        // Turns the marker of the table into an empty optional, because a QString column cannot
        // hold a missing value.
        const std::optional<QString> formatName = name == QLatin1String("absent") ? std::nullopt : std::optional(name);
        QCOMPARE(MediaProbe::containerName(formatName, QStringLiteral("Long Name"), extension), expected);
    }

    // Fractions take the decimal separator of the interface's language
    // (the default locale), without group separators.
    void bitRateText_data()
    {
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("expected");
        const QLocale italian(QLocale::Italian, QLocale::Italy);
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("zero") << qint64(0) << italian << "0 kb/s";
        // Kilobits are whole and cut, not rounded: 999 / 1000 gives 0.
        QTest::newRow("below one kilobit") << qint64(999) << italian << "0 kb/s";
        QTest::newRow("128 kb/s") << qint64(128'000) << italian << "128 kb/s";
        // Cutting also keeps the units apart: 999,999 bits give 999 kb/s, where rounding would
        // show 1000 kb/s just below the step to Mb/s at 1,000,000.
        QTest::newRow("just below a megabit") << qint64(999'999) << italian << "999 kb/s";
        QTest::newRow("one megabit") << qint64(1'000'000) << italian << "1,00 Mb/s";
        QTest::newRow("4.5 megabits") << qint64(4'500'000) << italian << "4,50 Mb/s";
        QTest::newRow("4.5 megabits, English") << qint64(4'500'000) << english << "4.50 Mb/s";
        // Megabits are rounded to two decimals, unlike kilobits: 5,156,856 bits are 5.156856 Mb/s,
        // shown as 5,16.
        QTest::newRow("rounded") << qint64(5'156'856) << italian << "5,16 Mb/s";
        // 123,456.789 Mb/s is rounded to 123456,79. There is no larger unit and no separator
        // between the thousands, which a plain QLocale number would add by default.
        QTest::newRow("large") << qint64(123'456'789'000) << italian << "123456,79 Mb/s";
        QTest::newRow("large, English") << qint64(123'456'789'000) << english << "123456.79 Mb/s";
        QTest::newRow("German") << qint64(4'500'000) << QLocale(QLocale::German, QLocale::Germany) << "4,50 Mb/s";
    }

    void bitRateText()
    {
        QFETCH(qint64, bits);
        QFETCH(QLocale, locale);
        QFETCH(QString, expected);
        // A QLocale made without arguments is a copy of the current default. It is put back before
        // QCOMPARE, because a failing QCOMPARE returns from the function at once and would leave
        // the locale of this row to the tests that follow.
        const QLocale before;
        QLocale::setDefault(locale);
        const QString text = MediaProbe::bitRateText(bits);
        QLocale::setDefault(before);
        QCOMPARE(text, expected);
    }

    void dateText_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // Only a text of exactly eight digits is split, as 2024, 01 and 31. All other rows expect
        // their input back unchanged, including seven or nine digits, eight letters and a full
        // time stamp.
        QTest::newRow("eight digits") << "20240131" << "2024-01-31";
        QTest::newRow("year only") << "2024" << "2024";
        QTest::newRow("already a date") << "2024-01-31" << "2024-01-31";
        QTest::newRow("eight letters") << "abcdefgh" << "abcdefgh";
        QTest::newRow("seven digits") << "2024013" << "2024013";
        QTest::newRow("nine digits") << "202401310" << "202401310";
        QTest::newRow("time stamp") << "2024-01-31T10:00:00.000000Z" << "2024-01-31T10:00:00.000000Z";
    }

    void dateText()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(MediaProbe::dateText(value), expected);
    }

    void codecDescription_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("shortName");
        // The description joins the codec's name and its profile with a middle dot. The third
        // column is the result of shortCodecName, which leaves the profile out.
        QTest::newRow("h264 with profile") << QByteArray(R"({"codec_name": "h264", "profile": "High"})")
                                           << "H.264 / AVC · High" << "H.264";
        // The profile "unknown" and an empty one, in the next row, count as no profile, so no dot
        // is left hanging at the end.
        QTest::newRow("unknown profile") << QByteArray(R"({"codec_name": "h264", "profile": "unknown"})")
                                         << "H.264 / AVC" << "H.264";
        QTest::newRow("empty profile") << QByteArray(R"({"codec_name": "hevc", "profile": ""})") << "HEVC / H.265" << "HEVC";
        QTest::newRow("aac LC") << QByteArray(R"({"codec_name": "aac", "profile": "LC"})") << "AAC · LC" << "AAC";
        QTest::newRow("e-ac-3") << QByteArray(R"({"codec_name": "eac3"})") << "Dolby Digital Plus (E-AC-3)" << "E-AC-3";
        QTest::newRow("ac-3") << QByteArray(R"({"codec_name": "ac3"})") << "Dolby Digital (AC-3)" << "AC-3";
        QTest::newRow("av1") << QByteArray(R"({"codec_name": "av1", "profile": "Main"})") << "AV1 · Main" << "AV1";
        QTest::newRow("vp9") << QByteArray(R"({"codec_name": "vp9", "profile": "Profile 0"})") << "VP9 · Profile 0" << "VP9";
        QTest::newRow("vp8") << QByteArray(R"({"codec_name": "vp8"})") << "VP8" << "VP8";
        QTest::newRow("opus") << QByteArray(R"({"codec_name": "opus"})") << "Opus" << "Opus";
        QTest::newRow("mp3") << QByteArray(R"({"codec_name": "mp3"})") << "MP3" << "MP3";
        // The short name is codec_name in upper case unless the codec has its own spelling, as
        // H.264, E-AC-3, AC-3 and Opus do in the rows above. That is why ProRes is PRORES here and
        // Vorbis is VORBIS further down.
        QTest::newRow("prores") << QByteArray(R"({"codec_name": "prores", "profile": "HQ"})") << "Apple ProRes · HQ" << "PRORES";
        QTest::newRow("mpeg4") << QByteArray(R"({"codec_name": "mpeg4", "profile": "Simple Profile"})")
                               << "MPEG-4 Part 2 · Simple Profile" << "MPEG4";
        QTest::newRow("mpeg2") << QByteArray(R"({"codec_name": "mpeg2video"})") << "MPEG-2" << "MPEG2VIDEO";
        QTest::newRow("flac") << QByteArray(R"({"codec_name": "flac"})") << "FLAC" << "FLAC";
        QTest::newRow("alac") << QByteArray(R"({"codec_name": "alac"})") << "Apple Lossless" << "ALAC";
        QTest::newRow("vorbis") << QByteArray(R"({"codec_name": "vorbis"})") << "Vorbis" << "VORBIS";
        QTest::newRow("mov_text") << QByteArray(R"({"codec_name": "mov_text"})") << "Testo (mov_text)" << "MOV_TEXT";
        QTest::newRow("subrip") << QByteArray(R"({"codec_name": "subrip"})") << "SRT" << "SUBRIP";
        QTest::newRow("webvtt") << QByteArray(R"({"codec_name": "webvtt"})") << "WebVTT" << "WEBVTT";
        QTest::newRow("ass") << QByteArray(R"({"codec_name": "ass"})") << "ASS" << "ASS";
        QTest::newRow("png") << QByteArray(R"({"codec_name": "png"})") << "PNG" << "PNG";
        QTest::newRow("mjpeg") << QByteArray(R"({"codec_name": "mjpeg", "profile": "Baseline"})") << "JPEG · Baseline" << "MJPEG";
        // A codec without a text of its own is described by codec_long_name. If that is missing
        // too, as for theora in the next row, codec_name is used as it stands.
        QTest::newRow("unlisted with long name")
            << QByteArray(R"({"codec_name": "pcm_s16le", "codec_long_name": "PCM signed 16-bit little-endian"})")
            << "PCM signed 16-bit little-endian" << "PCM_S16LE";
        QTest::newRow("unlisted without long name") << QByteArray(R"({"codec_name": "theora"})") << "theora" << "THEORA";
        // "H264" does not match the entry for "h264": the description is the raw name, and the
        // short name is the upper-case form without the dot.
        QTest::newRow("case-sensitive look-up") << QByteArray(R"({"codec_name": "H264"})") << "H264" << "H264";
        // codec_name decides whether there is a result at all: a long name and a profile do not
        // make up for it. A codec_name that is a number, as in the next row, counts as missing.
        QTest::newRow("no codec name") << QByteArray(R"({"codec_long_name": "Something", "profile": "High"})")
                                       << "absent" << "absent";
        QTest::newRow("codec name not text") << QByteArray(R"({"codec_name": 264})") << "absent" << "absent";
    }

    void codecDescription()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QString, expected);
        QFETCH(QString, shortName);
        QCOMPARE(shown(MediaProbe::codecDescription(object(stream.constData()))), expected);
        QCOMPARE(shown(MediaProbe::shortCodecName(object(stream.constData()))), shortName);
    }

    void resolutionText_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("expected");
        QTest::newRow("8K") << QByteArray(R"({"width": 7680, "height": 4320})") << "7680 × 4320 (8K)";
        // The classes have lower limits somewhat below their nominal height, so slightly cropped
        // pictures keep their class. At the same width, 4299 lines already fall to 4K, while 2100
        // lines still count as 4K and 700 as 720p.
        QTest::newRow("just below 8K") << QByteArray(R"({"width": 7680, "height": 4299})") << "7680 × 4299 (4K)";
        QTest::newRow("4K UHD") << QByteArray(R"({"width": 3840, "height": 2160})") << "3840 × 2160 (4K)";
        QTest::newRow("4K DCI") << QByteArray(R"({"width": 4096, "height": 2160})") << "4096 × 2160 (4K)";
        QTest::newRow("lowest 4K") << QByteArray(R"({"width": 3840, "height": 2100})") << "3840 × 2100 (4K)";
        QTest::newRow("1440p") << QByteArray(R"({"width": 2560, "height": 1440})") << "2560 × 1440 (1440p)";
        QTest::newRow("1080p") << QByteArray(R"({"width": 1920, "height": 1080})") << "1920 × 1080 (1080p)";
        // The shorter side sets the class. Going by the height, 1920 lines would pass the 1440p
        // limit, and a portrait clip would be put in too high a class. The text itself keeps width
        // before height.
        QTest::newRow("portrait 1080p") << QByteArray(R"({"width": 1080, "height": 1920})") << "1080 × 1920 (1080p)";
        QTest::newRow("720p") << QByteArray(R"({"width": 1280, "height": 720})") << "1280 × 720 (720p)";
        QTest::newRow("lowest 720p") << QByteArray(R"({"width": 1280, "height": 700})") << "1280 × 700 (720p)";
        // One line below the lowest 720p height: the size is still shown, only without a class in
        // brackets.
        QTest::newRow("no class") << QByteArray(R"({"width": 1280, "height": 699})") << "1280 × 699";
        QTest::newRow("small") << QByteArray(R"({"width": 640, "height": 360})") << "640 × 360";
        QTest::newRow("sizes as text") << QByteArray(R"({"width": "1920", "height": "1080"})") << "1920 × 1080 (1080p)";
        // Both sides must be present and above zero. If one is not, there is no text at all,
        // rather than half a resolution.
        QTest::newRow("zero width") << QByteArray(R"({"width": 0, "height": 1080})") << "absent";
        QTest::newRow("negative height") << QByteArray(R"({"width": 1920, "height": -1})") << "absent";
        QTest::newRow("no height") << QByteArray(R"({"width": 1920})") << "absent";
    }

    void resolutionText()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QString, expected);
        QCOMPARE(shown(MediaProbe::resolutionText(object(stream.constData()))), expected);
    }

    // In the default locale of the tests (German: a decimal comma, as the
    // Italian interface writes it); English in a row of its own.
    void frameRateText_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("expected");
        QTest::newRow("25") << QByteArray(R"({"avg_frame_rate": "25/1"})") << "25 fps";
        // 30000 / 1001 is 29.97003, shown with three decimals. The last zero stays, so fractional
        // rates have the same number of decimals.
        QTest::newRow("NTSC") << QByteArray(R"({"avg_frame_rate": "30000/1001"})") << "29,970 fps";
        QTest::newRow("film NTSC") << QByteArray(R"({"avg_frame_rate": "24000/1001"})") << "23,976 fps";
        // avg_frame_rate wins when it is usable; r_frame_rate is read only if the average gives no
        // rate.
        QTest::newRow("average first") << QByteArray(R"({"avg_frame_rate": "50/1", "r_frame_rate": "25/1"})") << "50 fps";
        // 0/0 means no rate. It must be caught before dividing, since the quotient would be NaN.
        QTest::newRow("0/0 falls back") << QByteArray(R"({"avg_frame_rate": "0/0", "r_frame_rate": "24000/1001"})")
                                        << "23,976 fps";
        QTest::newRow("both 0/0") << QByteArray(R"({"avg_frame_rate": "0/0", "r_frame_rate": "0/0"})") << "absent";
        // Whether decimals are shown depends on the quotient, not on the way it is written: 60000
        // / 1000 is exactly 60, so none appear.
        QTest::newRow("whole from fraction") << QByteArray(R"({"avg_frame_rate": "60000/1000"})") << "60 fps";
        QTest::newRow("decimal pieces") << QByteArray(R"({"avg_frame_rate": "12.5/1"})") << "12,500 fps";
        // The JSON text reads //25//1/. Splitting it at the slashes leaves empty pieces, and once
        // they are dropped 25 and 1 remain as numerator and denominator.
        QTest::newRow("empty pieces dropped") << QByteArray(R"({"avg_frame_rate": "\/\/25\/\/1\/"})") << "25 fps";
        // After the pieces that are no numbers are dropped, exactly two must be left. Three or one
        // give no rate, whereas 25/x/1 two rows below loses its x and passes as 25/1.
        QTest::newRow("three numbers") << QByteArray(R"({"avg_frame_rate": "25/1/1"})") << "absent";
        QTest::newRow("one number") << QByteArray(R"({"avg_frame_rate": "25"})") << "absent";
        QTest::newRow("text piece dropped") << QByteArray(R"({"avg_frame_rate": "25/x/1"})") << "25 fps";
        // The rate is read from a text only; a JSON number is not taken as 25 fps.
        QTest::newRow("not text") << QByteArray(R"({"avg_frame_rate": 25})") << "absent";
        QTest::newRow("missing") << QByteArray(R"({})") << "absent";
    }

    void frameRateText()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QString, expected);
        QCOMPARE(shown(MediaProbe::frameRateText(object(stream.constData()))), expected);
    }

    // The same fraction as the NTSC row, to show that the separator comes from the default locale
    // at the time of the call and is not fixed to a comma. The old locale is back in place before
    // the comparison can end the test.
    void frameRateTextInEnglish()
    {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        const std::optional<QString> text = MediaProbe::frameRateText(object(R"({"avg_frame_rate": "30000/1001"})"));
        QLocale::setDefault(before);
        QCOMPARE(shown(text), QStringLiteral("29.970 fps"));
    }

    void bitDepth_data()
    {
        QTest::addColumn<QString>("pixelFormat");
        QTest::addColumn<int>("expected"); // 0 for none
        QTest::newRow("yuv420p10le") << "yuv420p10le" << 10;
        QTest::newRow("p010le") << "p010le" << 0;
        QTest::newRow("yuv420p12le") << "yuv420p12le" << 12;
        QTest::newRow("yuv420p") << "yuv420p" << 8;
        QTest::newRow("yuvj420p") << "yuvj420p" << 8;
        // Digits in a format name are not a depth by themselves: the 12 of nv12 must not be read
        // as 12 bits, and the 24 of rgb24 in the next row gives no depth.
        QTest::newRow("nv12") << "nv12" << 8;
        QTest::newRow("rgb24") << "rgb24" << 0;
        QTest::newRow("gbrp10le") << "gbrp10le" << 10;
    }

    void bitDepth()
    {
        QFETCH(QString, pixelFormat);
        QFETCH(int, expected);
        // An empty optional becomes 0 to match the table, which works because no row expects a
        // real depth of 0.
        QCOMPARE(MediaProbe::bitDepth(pixelFormat).value_or(0), expected);
    }

    void dynamicRangeText_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("expected");
        QTest::newRow("PQ") << QByteArray(R"({"color_transfer": "smpte2084"})") << "HDR10 (PQ)";
        QTest::newRow("HLG") << QByteArray(R"({"color_transfer": "arib-std-b67"})") << "HLG";
        // A transfer name other than the two HDR ones counts as SDR, even "unknown" or a known
        // name in upper case. Only a missing value, or one that is no text, leaves the range open
        // as "absent".
        QTest::newRow("bt709") << QByteArray(R"({"color_transfer": "bt709"})") << "SDR";
        QTest::newRow("unknown") << QByteArray(R"({"color_transfer": "unknown"})") << "SDR";
        QTest::newRow("case-sensitive") << QByteArray(R"({"color_transfer": "SMPTE2084"})") << "SDR";
        QTest::newRow("missing") << QByteArray(R"({})") << "absent";
        QTest::newRow("not text") << QByteArray(R"({"color_transfer": 16})") << "absent";
    }

    void dynamicRangeText()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QString, expected);
        QCOMPARE(shown(MediaProbe::dynamicRangeText(object(stream.constData()))), expected);
    }

    void languageName_data()
    {
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Italian in Italian") << "it_IT" << "ita" << "Italiano";
        QTest::newRow("English in Italian") << "it_IT" << "eng" << "Inglese";
        // German has two three-letter codes in ISO 639-2, "ger" and "deu". Media files use both,
        // so the bibliographic one must find the name too.
        QTest::newRow("bibliographic code") << "it_IT" << "ger" << "Tedesco";
        QTest::newRow("two letters") << "it_IT" << "fr" << "Francese";
        QTest::newRow("in English") << "en_US" << "ita" << "Italian";
        // Names of several words get a capital on each word, not just on the first.
        QTest::newRow("each word capitalised") << "it_IT" << "nds" << "Basso Tedesco";
        // ISO 639-2 reserves qaa for local use, so it has no language name. A code without a name
        // is returned as it came, with no capital added.
        QTest::newRow("unknown code kept") << "it_IT" << "qaa" << "qaa";
        QTest::newRow("nonsense kept") << "it_IT" << "xx-nonsense" << "xx-nonsense";
    }

    void languageName()
    {
        QFETCH(QString, interface);
        QFETCH(QString, code);
        QFETCH(QString, expected);
        // The name depends on the default locale, so each row sets its own interface language and
        // puts the old one back before a failing comparison can leave the function.
        const QLocale before;
        QLocale::setDefault(QLocale(interface));
        const QString name = MediaProbe::languageName(code);
        QLocale::setDefault(before);
        QCOMPARE(name, expected);
    }
};

MIVELO_TEST_MAIN(TestMediaProbeFormatters)
#include "tst_MediaProbeFormatters.moc"
