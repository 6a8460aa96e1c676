/*
 * Runs ffprobe on one local file and turns its JSON answer into the titled sections and the
 * summary of a MediaInfo. probe() checks the file, readJSON() runs the process and has its output
 * parsed on a pool thread, and makeInfo() then builds the result, again on a pool thread. The
 * reading helpers turn absent or unexpected values into empty optionals, which usually leave their
 * row out. A file or an answer that cannot be used ends in a Failure, whose text is ready to show.
 */
#include "tools/MediaProbe.h"

#include "base/ProcessRunner.h"
#include "base/TextHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QVariant>

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <unicode/uloc.h>

#include <cmath>
#include <exception>
#include <limits>

namespace {

const QString separator = QStringLiteral(" · ");

// A text value of the object: a JSON string; absent for anything else.
std::optional<QString> jsonText(const QJsonObject &object, const QString &key)
{
    // A missing key reads as Undefined, which is no string either, so absent and wrongly typed
    // values take the same way out. An empty string counts as present.
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// A floating-point number written as the whole text, without white space.
std::optional<double> strictDouble(const QString &text)
{
    // QLocale would let white space around the number pass, so it is refused here. The test for an
    // empty text must come first, because front() and back() need a character.
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return std::nullopt;
    bool ok = false;
    // The C locale reads a point as the decimal separator whatever the interface's language. "inf"
    // and "nan" pass here, so callers have to test for finite results.
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// A number with that many digits after the decimal separator of the
// interface's language ("44,1" in Italian, "44.1" in English), without
// group separators.
QString decimalText(double value, int decimals)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

// The byte count as the file style of the desktop writes it ("1,2 MB" in
// Italian: decimal units).
QString byteCountText(qint64 bytes)
{
    const QLocale locale;
    QString text = locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
    // "5 kB" rather than "5,0 kB".
    text.replace(locale.decimalPoint() + QStringLiteral("0 "), QStringLiteral(" "));
    return text;
}

// One row of the two tables below: the codec as ffprobe names it and the text shown for it.
struct CodecName
{
    const char *codec;
    const char *name;
};

// Names for the "Codec" row. codecDescription() passes them through tr(), so the one that holds a
// word to translate is marked; a codec not listed falls back to ffprobe's long name.
const CodecName displayNames[] = {
    {"h264", "H.264 / AVC"},
    {"hevc", "HEVC / H.265"},
    {"av1", "AV1"},
    {"vp9", "VP9"},
    {"vp8", "VP8"},
    {"prores", "Apple ProRes"},
    {"mpeg4", "MPEG-4 Part 2"},
    {"mpeg2video", "MPEG-2"},
    {"aac", "AAC"},
    {"opus", "Opus"},
    {"mp3", "MP3"},
    {"ac3", "Dolby Digital (AC-3)"},
    {"eac3", "Dolby Digital Plus (E-AC-3)"},
    {"flac", "FLAC"},
    {"alac", "Apple Lossless"},
    {"vorbis", "Vorbis"},
    {"mov_text", QT_TRANSLATE_NOOP("MediaProbe", "Testo (mov_text)")},
    {"subrip", "SRT"},
    {"webvtt", "WebVTT"},
    {"ass", "ASS"},
    {"png", "PNG"},
    {"mjpeg", "JPEG"},
};

// Names for the summary line. shortCodecName() writes a codec not listed here in capitals, so
// "vp8" becomes "VP8".
const CodecName shortNames[] = {
    {"h264", "H.264"}, {"hevc", "HEVC"}, {"av1", "AV1"}, {"vp9", "VP9"},    {"aac", "AAC"},
    {"opus", "Opus"},  {"mp3", "MP3"},   {"eac3", "E-AC-3"}, {"ac3", "AC-3"},
};

// N is taken from the table itself, so rows can be added without touching a count. The comparison
// is exact, and the pointer returned stays valid because the tables live as long as the program.
template<size_t N>
const char *nameInTable(const CodecName (&table)[N], const QString &codec)
{
    for (const CodecName &row : table) {
        if (codec == QLatin1String(row.codec))
            return row.name;
    }
    return nullptr;
}

// The format tags shown in "Generale", in this order.
struct TagRow
{
    // Written in lower case, because tagDictionary() lowers the keys it is compared with.
    const char *tag;
    const char *label;
};

const TagRow formatTagRows[] = {
    {"title", QT_TRANSLATE_NOOP("MediaProbe", "Titolo")},
    {"artist", QT_TRANSLATE_NOOP("MediaProbe", "Autore")},
    {"album_artist", QT_TRANSLATE_NOOP("MediaProbe", "Artista album")},
    {"album", QT_TRANSLATE_NOOP("MediaProbe", "Album")},
    {"genre", QT_TRANSLATE_NOOP("MediaProbe", "Genere")},
    {"date", QT_TRANSLATE_NOOP("MediaProbe", "Data")},
    {"creation_time", QT_TRANSLATE_NOOP("MediaProbe", "Creato il")},
    {"comment", QT_TRANSLATE_NOOP("MediaProbe", "Commento")},
    {"purl", QT_TRANSLATE_NOOP("MediaProbe", "Indirizzo")},
    {"description", QT_TRANSLATE_NOOP("MediaProbe", "Descrizione")},
    {"encoder", QT_TRANSLATE_NOOP("MediaProbe", "Codificato con")},
};

// The value of a key of a JSON object when it is an array whose elements
// are all objects; empty otherwise.
QList<QJsonObject> objectsUnder(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // A malformed list looks to makeInfo() like an absent one: it gives no sections, and the rest
    // of the answer is still shown.
    if (!value.isArray())
        return {};
    QList<QJsonObject> objects;
    const QJsonArray array = value.toArray();
    objects.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return {};
        objects << element.toObject();
    }
    return objects;
}

// A stream without a type counts as "data", and makeInfo() makes no section for those.
QString streamType(const QJsonObject &stream)
{
    return jsonText(stream, QStringLiteral("codec_type")).value_or(QStringLiteral("data"));
}

// Without a disposition this is an empty object, in which a lookup finds nothing, so callers need
// no test of their own.
QJsonObject disposition(const QJsonObject &stream)
{
    return stream.value(QStringLiteral("disposition")).toObject();
}

// Cover art arrives as a video stream whose disposition has attached_pic set to 1. Telling it
// apart keeps a song with a cover from getting a "Video" section, or its cover's size in the
// summary.
bool isCoverPicture(const QJsonObject &stream)
{
    return streamType(stream) == QLatin1String("video")
        && MediaProbe::intValue(disposition(stream).value(QStringLiteral("attached_pic"))) == 1;
}

// A duration text, or none for a number that is not finite.
std::optional<QString> durationText(std::optional<double> seconds)
{
    if (!seconds || !std::isfinite(*seconds))
        return std::nullopt;
    return formatDuration(*seconds);
}

// Both are source texts; makeInfo() translates the title when it uses it.
struct SectionLook
{
    const char *title;
    const char *symbol;
};

// makeInfo() passes over "data" and "attachment" before it asks, so the last look serves types
// that are not named here.
SectionLook sectionLook(const QString &type)
{
    if (type == QLatin1String("video"))
        return {QT_TRANSLATE_NOOP("MediaProbe", "Video"), "film"};
    if (type == QLatin1String("audio"))
        return {QT_TRANSLATE_NOOP("MediaProbe", "Audio"), "waveform"};
    if (type == QLatin1String("subtitle"))
        return {QT_TRANSLATE_NOOP("MediaProbe", "Sottotitoli"), "captions.bubble"};
    return {QT_TRANSLATE_NOOP("MediaProbe", "Dati"), "doc.badge.gearshape"};
}

// The rows of one stream's section.
QList<MediaInfo::Field> streamFields(const QJsonObject &stream, const QString &type)
{
    QList<MediaInfo::Field> fields;
    // Labels come in as source texts and are translated here; QT_TRANSLATE_NOOP at the calls only
    // marks them for the translation tools.
    const auto add = [&fields](const char *label, const QString &value) { fields.append({MediaProbe::tr(label), value}); };
    // Shared by the video and audio branches, which each put the row at its own place in their
    // order.
    const auto addBitRate = [&] {
        if (const auto bitRate = MediaProbe::intValue(stream.value(QStringLiteral("bit_rate"))))
            add(QT_TRANSLATE_NOOP("MediaProbe", "Bitrate"), MediaProbe::bitRateText(*bitRate));
    };

    // This row is there for each stream, with a dash when no codec is named. The rows after it are
    // added only when they have something to show.
    add(QT_TRANSLATE_NOOP("MediaProbe", "Codec"), MediaProbe::codecDescription(stream).value_or(QStringLiteral("—")));

    if (type == QLatin1String("video")) {
        if (const auto resolution = MediaProbe::resolutionText(stream))
            add(QT_TRANSLATE_NOOP("MediaProbe", "Risoluzione"), *resolution);
        // "0:1" and "N/A" are what ffprobe writes for an unknown ratio, so they count as no value.
        const auto aspect = jsonText(stream, QStringLiteral("display_aspect_ratio"));
        if (aspect && *aspect != QLatin1String("0:1") && *aspect != QLatin1String("N/A"))
            add(QT_TRANSLATE_NOOP("MediaProbe", "Proporzioni"), *aspect);
        if (const auto rate = MediaProbe::frameRateText(stream))
            add(QT_TRANSLATE_NOOP("MediaProbe", "Fotogrammi"), *rate);
        addBitRate();
        // "yuv420p10le" becomes "yuv420p10le · 10 bit"; a format whose depth bitDepth() cannot
        // tell stands alone.
        if (const auto pixelFormat = jsonText(stream, QStringLiteral("pix_fmt"))) {
            QString value = *pixelFormat;
            if (const auto depth = MediaProbe::bitDepth(*pixelFormat))
                value += separator + QString::number(*depth) + QStringLiteral(" bit");
            add(QT_TRANSLATE_NOOP("MediaProbe", "Pixel"), value);
        }
        if (const auto range = MediaProbe::dynamicRangeText(stream))
            add(QT_TRANSLATE_NOOP("MediaProbe", "Gamma dinamica"), *range);
        // Gives for example "bt2020nc / bt2020". The primaries only add to the colour space:
        // without color_space there is no row, even when color_primaries is known.
        if (const auto space = jsonText(stream, QStringLiteral("color_space"))) {
            QString value = *space;
            if (const auto primaries = jsonText(stream, QStringLiteral("color_primaries")))
                value += QStringLiteral(" / ") + *primaries;
            add(QT_TRANSLATE_NOOP("MediaProbe", "Spazio colore"), value);
        }
    } else if (type == QLatin1String("audio")) {
        // Two channels with a known layout read "2 (stereo)"; without a layout the number stands
        // alone.
        if (const auto channels = MediaProbe::intValue(stream.value(QStringLiteral("channels")))) {
            QString value = QString::number(*channels);
            if (const auto layout = jsonText(stream, QStringLiteral("channel_layout")))
                value += QStringLiteral(" (") + *layout + QLatin1Char(')');
            add(QT_TRANSLATE_NOOP("MediaProbe", "Canali"), value);
        }
        // The rate is in hertz: 44100 divided by 1000 is shown as "44,1 kHz" in Italian.
        if (const auto rate = MediaProbe::intValue(stream.value(QStringLiteral("sample_rate"))))
            add(QT_TRANSLATE_NOOP("MediaProbe", "Frequenza"), decimalText(double(*rate) / 1000.0, 1) + QStringLiteral(" kHz"));
        addBitRate();
    }

    const MediaProbe::Tags tags = MediaProbe::tagDictionary(stream.value(QStringLiteral("tags")));
    // "und" is the ISO 639-2 code for an undetermined language, so it tells no more than a missing
    // tag.
    const QString language = tags.value(QStringLiteral("language"));
    if (!language.isEmpty() && language != QLatin1String("und"))
        add(QT_TRANSLATE_NOOP("MediaProbe", "Lingua"), MediaProbe::languageName(language));
    // A title that is present wins even when it is empty; handler_name is asked only when there is
    // no title tag at all.
    const QString trackName = tags.contains(QStringLiteral("title")) ? tags.value(QStringLiteral("title"))
                                                                     : tags.value(QStringLiteral("handler_name"));
    // Programs that write MP4 files fill handler_name with stock texts such as "SoundHandler",
    // which say nothing about the track. The test covers a title in the same way.
    if (!trackName.isEmpty() && !trackName.startsWith(QLatin1String("ISO Media"))
        && !trackName.endsWith(QLatin1String("Handler")))
        add(QT_TRANSLATE_NOOP("MediaProbe", "Nome traccia"), trackName);
    // Video streams never get this row, whatever their disposition says.
    if (type != QLatin1String("video") && MediaProbe::intValue(disposition(stream).value(QStringLiteral("default"))) == 1)
        add(QT_TRANSLATE_NOOP("MediaProbe", "Predefinita"), QCoreApplication::translate("MediaProbe", "Sì"));
    return fields;
}

// ffprobe names its input at the start of its messages; the name says
// nothing the window does not show already.
QString withoutInputName(const QString &errorOutput, const QString &input)
{
    // The input is the whole argument given after "-i", with its "file:" prefix, so
    // "file:/tmp/a.mp4: Permission denied" becomes "Permission denied".
    QString text = errorOutput;
    text.replace(input + QStringLiteral(": "), QString());
    return text;
}

// ffprobe's own words for the usual failures, in Italian.
struct KnownFailure
{
    const char *phrase;
    const char *message;
};

const KnownFailure knownFailures[] = {
    {"Invalid data found when processing input",
     QT_TRANSLATE_NOOP("MediaProbe", "non è un file audio o video riconosciuto.")},
    {"No such file or directory", QT_TRANSLATE_NOOP("MediaProbe", "il file non esiste.")},
    {"Permission denied", QT_TRANSLATE_NOOP("MediaProbe", "non hai il permesso di leggerlo.")},
    {"Is a directory", QT_TRANSLATE_NOOP("MediaProbe", "è una cartella, non un file.")},
    {"not on whitelist", QT_TRANSLATE_NOOP("MediaProbe", "rimanda a risorse fuori dal file, che non vengono lette.")},
};

// Works on a copy, so that errorMessage() sees the output without the input's name; words in a
// file's name are then less likely to pass for ffprobe's own. The first known phrase found
// decides, and a message that matches none is shown as it is.
QString failureMessage(const ProcessRunner::Output &output, const QString &input)
{
    ProcessRunner::Output shown = output;
    shown.stderr = withoutInputName(output.stderr, input);
    const QString message = shown.errorMessage();
    for (const KnownFailure &known : knownFailures) {
        if (message.contains(QLatin1String(known.phrase), Qt::CaseInsensitive))
            return MediaProbe::tr(known.message);
    }
    return message;
}

// What probe() asks ffprobe to show: the format, the streams and the chapters.
QStringList fullReport()
{
    return {QStringLiteral("-show_format"), QStringLiteral("-show_streams"), QStringLiteral("-show_chapters")};
}

// ffprobe's answer as a JSON object; nothing when it is not one.
std::optional<QJsonObject> jsonObjectOf(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Empty output, broken JSON and a document with an array at the top all end here.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// The sections built, or the reason there are none.
struct Built
{
    // After build() exactly one of the two is set: the info when makeInfo() returned, the failure
    // when it threw.
    std::optional<MediaInfo> info;
    std::exception_ptr failure;
};

Built build(const QJsonObject &json, const QUrl &file, std::optional<qint64> size)
{
    Built built;
    // This runs on a pool thread. The exception goes back as data, and probe() rethrows it in the
    // coroutine with its type unchanged.
    try {
        built.info = MediaProbe::makeInfo(json, file, size);
    } catch (...) {
        built.failure = std::current_exception();
    }
    return built;
}

} // namespace

QString MediaProbe::Failure::description() const
{
    // The unreadable case puts its message after a fixed opening, so the messages written in this
    // code go on with that sentence and start in lower case. missingFFprobe leaves the switch for
    // the text below it, which names no file.
    switch (m_case) {
    case unreadable:
        return QCoreApplication::translate("MediaProbe", "Impossibile leggere il file: ") + m_message;
    case missingFFprobe:
        break;
    }
    return QCoreApplication::translate(
        "MediaProbe", "Per leggere le specifiche serve un componente di Mivelo: installalo qui o da Impostazioni › Motore.");
}

QStringList MediaProbe::arguments(const QString &path, const QStringList &shown)
{
    // "-v error" limits stderr to the errors failureMessage() works on. The whitelist lets ffprobe
    // open local files only, so a playlist that points to the network fails with the "not on
    // whitelist" phrase of knownFailures.
    QStringList list{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-protocol_whitelist"),
                     QStringLiteral("file"), QStringLiteral("-print_format"), QStringLiteral("json")};
    // The "file:" prefix and the absolute path keep a name such as "-x.mp4" or "a:b.mp4" from
    // being taken for an option or a protocol. The input must stay last, because readJSON() takes
    // it from the end of the list.
    list << shown << QStringLiteral("-i") << QStringLiteral("file:") + QFileInfo(path).absoluteFilePath();
    return list;
}

QStringList MediaProbe::arguments(const QString &path)
{
    return arguments(path, fullReport());
}

// The parameters are taken by value because the coroutine outlives the call that starts it:
// references to the caller's temporaries could dangle after the first suspension.
QCoro::Task<QJsonObject> MediaProbe::readJSON(QUrl file, QUrl ffprobe, QStringList shown, CancellationToken token,
                                              qint64 outputLimit)
{
    token.throwIfCancelled();
    const QStringList arguments = MediaProbe::arguments(file.toLocalFile(), shown);
    QCoro::Task<ProcessRunner::Output> running =
        ProcessRunner::run(ffprobe.toLocalFile(), arguments, true, {}, token, outputLimit);
    const ProcessRunner::Output output = co_await std::move(running);
    // Checked again after the wait and before the output is looked at, so that a cancelled run is
    // reported as cancelled and not as an unreadable file.
    token.throwIfCancelled();
    // Tested before the status and the JSON: an answer cut at the limit would hardly parse, and
    // the message would then hide the real cause.
    if (output.outputLimitReached)
        throw Failure::unreadableFile(tr("la risposta di ffprobe è troppo lunga."));
    // The input exactly as ffprobe got it, which is the form its messages repeat.
    const QString input = arguments.last();
    if (output.status != 0)
        throw Failure::unreadableFile(failureMessage(output, input));
    // Parsing on a pool thread keeps a long answer from holding up the thread that awaits it. The
    // call takes its own copy of the bytes, so it does not depend on this frame.
    QFuture<std::optional<QJsonObject>> parsing = QtConcurrent::run(&jsonObjectOf, output.stdout);
    const std::optional<QJsonObject> json = co_await parsing;
    // A status of zero is not enough: output that is no JSON object is a failure too, explained by
    // whatever ffprobe reported.
    if (!json)
        throw Failure::unreadableFile(failureMessage(output, input));
    co_return *json;
}

QCoro::Task<MediaInfo> MediaProbe::probe(QUrl file, QUrl ffprobe, CancellationToken token, qint64 outputLimit)
{
    token.throwIfCancelled();
    if (!file.isLocalFile())
        throw Failure::unreadableFile(tr("non è un file locale."));
    const QFileInfo info(file.toLocalFile());
    // What the file system says at once is clearer than ffprobe's words.
    if (!info.exists())
        throw Failure::unreadableFile(tr("il file non esiste."));
    // This has to come before the test of the size, which for a folder says nothing about its
    // contents.
    if (info.isDir())
        throw Failure::unreadableFile(tr("è una cartella, non un file."));
    if (info.size() == 0)
        throw Failure::unreadableFile(tr("il file è vuoto."));

    QCoro::Task<QJsonObject> reading =
        readJSON(QUrl::fromLocalFile(info.filePath()), ffprobe, fullReport(), token, outputLimit);
    const QJsonObject json = co_await std::move(reading);

    // A new QFileInfo is needed, since the first may keep what it read before ffprobe ran, while a
    // file still being written has grown. If the file has gone meanwhile the size stays empty, and
    // makeInfo() falls back to the one ffprobe gave.
    const QFileInfo measured(info.filePath());
    const std::optional<qint64> size = measured.exists() ? std::optional<qint64>(measured.size()) : std::nullopt;
    QFuture<Built> building = QtConcurrent::run(&build, json, file, size);
    const Built built = co_await building;
    // This must come before the info is used: with a failure the optional is empty.
    if (built.failure)
        std::rethrow_exception(built.failure);
    co_return *built.info;
}

QString MediaProbe::folderText(const QString &folder, const QString &home)
{
    QString root = home;
    // Cuts closing slashes, so "/home/user/" compares as "/home/user"; the limit on the size
    // leaves a lone "/" whole.
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    // With no home, or with "/" as home, shortening would touch every absolute path, so the folder
    // is returned unchanged.
    if (root.isEmpty() || root == QLatin1String("/"))
        return folder;
    if (folder == root)
        return QStringLiteral("~");
    // The slash is part of the comparison, so that "/home/user2" is not taken for a folder inside
    // "/home/user". "/home/user/Video" becomes "~/Video".
    if (folder.startsWith(root + QLatin1Char('/')))
        return QLatin1Char('~') + folder.mid(root.size());
    return folder;
}

MediaInfo MediaProbe::makeInfo(const QJsonObject &json, const QUrl &file, std::optional<qint64> fileSize)
{
    // When "format" is missing or no object this is empty, and each value read from it below is
    // then simply absent.
    const QJsonObject format = json.value(QStringLiteral("format")).toObject();
    const QList<QJsonObject> streams = objectsUnder(json, QStringLiteral("streams"));
    const QList<QJsonObject> chapters = objectsUnder(json, QStringLiteral("chapters"));
    const Tags formatTags = tagDictionary(format.value(QStringLiteral("tags")));
    const std::optional<QString> duration = durationText(doubleValue(format.value(QStringLiteral("duration"))));
    // The size measured on disk wins; ffprobe's own is used only when the caller has none.
    const std::optional<qint64> size = fileSize ? fileSize : intValue(format.value(QStringLiteral("size")));

    MediaInfo info;
    info.file = file;

    // General
    const QFileInfo fileInfo(file.toLocalFile());
    MediaInfo::Section general(tr("Generale"), QStringLiteral("doc"));
    const auto add = [&general](const char *label, const QString &value) { general.fields.append({tr(label), value}); };
    add(QT_TRANSLATE_NOOP("MediaProbe", "Nome file"), file.fileName());
    add(QT_TRANSLATE_NOOP("MediaProbe", "Cartella"), folderText(fileInfo.path(), QDir::homePath()));
    // The row hangs on the long name, which containerName() needs as its last resort; format_name
    // alone gives no row.
    if (const auto longName = jsonText(format, QStringLiteral("format_long_name"))) {
        add(QT_TRANSLATE_NOOP("MediaProbe", "Contenitore"),
            containerName(jsonText(format, QStringLiteral("format_name")), *longName, fileInfo.suffix()));
    }
    // Shows the rounded size and the exact one, in Italian "1,2 MB (1.234.567 byte)".
    if (size) {
        add(QT_TRANSLATE_NOOP("MediaProbe", "Dimensione"),
            tr("%1 (%2 byte)").arg(byteCountText(*size), QLocale().toString(*size)));
    }
    if (duration)
        add(QT_TRANSLATE_NOOP("MediaProbe", "Durata"), *duration);
    if (const auto bitRate = intValue(format.value(QStringLiteral("bit_rate"))))
        add(QT_TRANSLATE_NOOP("MediaProbe", "Bitrate totale"), bitRateText(*bitRate));
    // Walking the table and not the tags gives the rows a fixed order and leaves out tags that it
    // does not list. A missing tag reads as an empty text and is skipped like an empty one.
    for (const TagRow &row : formatTagRows) {
        const QString key = QLatin1String(row.tag);
        const QString value = formatTags.value(key);
        if (value.isEmpty())
            continue;
        // When purl and comment hold the same address it is shown once, under "Commento", which
        // the table lists first.
        if (key == QLatin1String("purl") && formatTags.value(QStringLiteral("comment")) == value)
            continue;
        add(row.label, key == QLatin1String("date") ? dateText(value) : value);
    }
    info.sections << general;

    // Streams
    QHash<QString, int> sectionsOfType; // streams of each type that make a section
    // Counted in a pass of its own, because the title of the first stream already depends on
    // whether others of its type follow: a single one is "Audio", two are "Audio 1" and "Audio 2".
    for (const QJsonObject &stream : streams) {
        if (!isCoverPicture(stream))
            ++sectionsOfType[streamType(stream)];
    }
    QHash<QString, int> made;
    std::optional<QString> cover;
    for (const QJsonObject &stream : streams) {
        const QString type = streamType(stream);
        if (isCoverPicture(stream)) {
            QStringList parts;
            if (const auto codec = codecDescription(stream))
                parts << *codec;
            if (const auto resolution = resolutionText(stream))
                parts << *resolution;
            // Kept aside until the loop ends, so that the cover's section follows those of the
            // streams. With several pictures the last one stays.
            cover = parts.join(separator);
            continue;
        }
        if (type == QLatin1String("data") || type == QLatin1String("attachment"))
            continue;
        // A new entry starts at 0, so the first stream of a type gets position 1.
        const int position = ++made[type];
        const SectionLook look = sectionLook(type);
        QString title = tr(look.title);
        if (sectionsOfType.value(type) >= 2)
            title += QLatin1Char(' ') + QString::number(position);
        info.sections.append(MediaInfo::Section(title, QLatin1String(look.symbol), streamFields(stream, type)));
    }

    if (cover) {
        info.sections.append(MediaInfo::Section(tr("Copertina"), QStringLiteral("photo"),
                                                {MediaInfo::Field(tr("Immagine"), *cover)}));
    }

    if (!chapters.isEmpty()) {
        MediaInfo::Section section(tr("Capitoli (%1)").arg(chapters.size()), QStringLiteral("list.bullet"));
        for (qsizetype index = 0; index < chapters.size(); ++index)
            section.fields.append(chapterField(int(index), chapters.at(index)));
        info.sections.append(section);
    }

    // Summary
    QStringList summary;
    // The first real video stream speaks for the file. The break stands outside the two tests, so
    // the search ends there even when its resolution or codec is unknown.
    for (const QJsonObject &stream : streams) {
        if (streamType(stream) == QLatin1String("video") && !isCoverPicture(stream)) {
            if (const auto resolution = resolutionText(stream))
                summary << *resolution;
            if (const auto codec = shortCodecName(stream))
                summary << *codec;
            break;
        }
    }
    // The first audio stream alone is used in the same way, so further languages do not lengthen
    // the summary.
    for (const QJsonObject &stream : streams) {
        if (streamType(stream) == QLatin1String("audio")) {
            if (const auto codec = shortCodecName(stream))
                summary << *codec;
            break;
        }
    }
    if (duration)
        summary << *duration;
    if (size)
        summary << byteCountText(*size);
    // For a film this gives "1920 × 1080 (1080p) · H.264 · AAC", followed by the duration and the
    // size; unknown parts leave no empty place between separators.
    info.summary = summary.join(separator);
    return info;
}

MediaInfo::Field MediaProbe::chapterField(int index, const QJsonObject &chapter)
{
    // A chapter without a readable start is shown at zero, so that it keeps its row.
    const double start = doubleValue(chapter.value(QStringLiteral("start_time"))).value_or(0.0);
    const Tags tags = tagDictionary(chapter.value(QStringLiteral("tags")));
    // The iterator tells a missing title from an empty one: only a missing title is replaced by
    // the number, where index 0 gives "Capitolo 1".
    const auto title = tags.constFind(QStringLiteral("title"));
    return MediaInfo::Field(formatDuration(start),
                            title != tags.cend() ? *title : tr("Capitolo %1").arg(index + 1));
}

// --- Reading values ------------------------------------------------------

MediaProbe::Tags MediaProbe::tagDictionary(const QJsonValue &value)
{
    Tags tags;
    if (!value.isObject())
        return tags;
    const QJsonObject object = value.toObject();
    // Every value becomes text, whatever its JSON type, so that callers handle strings only;
    // arrays and objects are written as compact JSON.
    for (auto entry = object.begin(); entry != object.end(); ++entry) {
        const QJsonValue tag = entry.value();
        QString text;
        switch (tag.type()) {
        case QJsonValue::String:
            text = tag.toString();
            break;
        case QJsonValue::Double:
            text = tag.toVariant().toString();
            break;
        case QJsonValue::Bool:
            text = tag.toBool() ? QStringLiteral("true") : QStringLiteral("false");
            break;
        case QJsonValue::Array:
            text = QString::fromUtf8(QJsonDocument(tag.toArray()).toJson(QJsonDocument::Compact));
            break;
        case QJsonValue::Object:
            text = QString::fromUtf8(QJsonDocument(tag.toObject()).toJson(QJsonDocument::Compact));
            break;
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            text = QStringLiteral("null");
            break;
        }
        // Containers differ in how they write their keys ("TITLE", "title"), so lookups use lower
        // case. Of two keys that differ only in case, the one met later replaces the other.
        tags.insert(entry.key().toLower(), text);
    }
    return tags;
}

std::optional<double> MediaProbe::doubleValue(const QJsonValue &value)
{
    std::optional<double> number;
    // ffprobe writes some numbers as JSON numbers and others, durations among them, as text; both
    // forms are accepted.
    if (value.isDouble())
        number = value.toDouble();
    else if (value.isString())
        number = strictDouble(value.toString());
    // Durations and times are finite; anything else is not shown.
    if (number && !std::isfinite(*number))
        return std::nullopt;
    return number;
}

std::optional<qint64> MediaProbe::intValue(const QJsonValue &value)
{
    if (value.isString())
        return decimalInteger(value.toString());
    if (!value.isDouble())
        return std::nullopt;
    // An integer in the JSON comes out as LongLong and is returned exactly; by way of a double,
    // values beyond 2^53 could lose their last digits.
    const QVariant number = value.toVariant();
    if (number.typeId() == QMetaType::LongLong)
        return number.toLongLong();
    // A number with a fraction is cut towards zero, so 29.97 gives 29. The range is tested before
    // the cast, because converting a double that does not fit in qint64 is undefined behaviour.
    const double whole = std::trunc(value.toDouble());
    // 2^63 is the first double past the range.
    if (!std::isfinite(whole) || whole < -9223372036854775808.0 || whole >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(whole);
}

// --- Writing values ------------------------------------------------------

QString MediaProbe::containerName(const std::optional<QString> &name, const QString &longName, const QString &extension)
{
    if (!name)
        return longName;
    // ffprobe gives one name to the whole family, "mov,mp4,m4a,3gp,3g2,mj2", so only the extension
    // tells its members apart. The mov and m4a tests must come before the general mp4 one, which
    // would match them too.
    const QString ext = extension.toLower();
    if (ext == QLatin1String("mov") && name->contains(QLatin1String("mov")))
        return QStringLiteral("QuickTime (MOV)");
    if (ext == QLatin1String("m4a") && name->contains(QLatin1String("mp4")))
        return QStringLiteral("MPEG-4 Audio (M4A)");
    if (name->contains(QLatin1String("mp4")))
        return QStringLiteral("MPEG-4 (MP4)");
    // Matroska and WebM share one name as well; any extension other than "webm" counts as
    // Matroska.
    if (*name == QLatin1String("matroska,webm"))
        return ext == QLatin1String("webm") ? QStringLiteral("WebM") : QStringLiteral("Matroska (MKV)");
    return longName;
}

QString MediaProbe::bitRateText(qint64 bitsPerSecond)
{
    // Below one million the integer division drops the rest: 128000 gives "128 kb/s" and 999999
    // gives "999 kb/s". From there on two decimals are shown, so 2500000 is "2,50 Mb/s" in
    // Italian.
    if (bitsPerSecond < 1'000'000)
        return QString::number(bitsPerSecond / 1000) + QStringLiteral(" kb/s");
    return decimalText(double(bitsPerSecond) / 1'000'000.0, 2) + QStringLiteral(" Mb/s");
}

QString MediaProbe::dateText(const QString &value)
{
    // Only eight characters that read as a whole number are taken for a compact date: "20240131"
    // becomes "2024-01-31", while "2024" or a date already written with dashes stays as it is.
    if (value.size() != 8 || !decimalInteger(value))
        return value;
    return value.left(4) + QLatin1Char('-') + value.mid(4, 2) + QLatin1Char('-') + value.right(2);
}

std::optional<QString> MediaProbe::codecDescription(const QJsonObject &stream)
{
    const auto codec = jsonText(stream, QStringLiteral("codec_name"));
    if (!codec)
        return std::nullopt;
    // The name comes from the table, else from ffprobe's long name, else it is the bare codec
    // name, so a stream with a codec always has a text. A known profile follows it, as in "H.264 /
    // AVC · High".
    QString base;
    if (const char *name = nameInTable(displayNames, *codec))
        base = tr(name);
    else
        base = jsonText(stream, QStringLiteral("codec_long_name")).value_or(*codec);
    const auto profile = jsonText(stream, QStringLiteral("profile"));
    if (profile && !profile->isEmpty() && *profile != QLatin1String("unknown"))
        return base + separator + *profile;
    return base;
}

std::optional<QString> MediaProbe::shortCodecName(const QJsonObject &stream)
{
    const auto codec = jsonText(stream, QStringLiteral("codec_name"));
    if (!codec)
        return std::nullopt;
    if (const char *name = nameInTable(shortNames, *codec))
        return QString::fromLatin1(name);
    return codec->toUpper();
}

std::optional<QString> MediaProbe::resolutionText(const QJsonObject &stream)
{
    const auto width = intValue(stream.value(QStringLiteral("width")));
    const auto height = intValue(stream.value(QStringLiteral("height")));
    // Zero or negative sides describe no picture, so they count as unknown.
    if (!width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    // The shorter side decides, so an upright 1080 × 1920 video is "1080p" like a lying one. The
    // limits sit a little below the nominal 4320, 2160, 1440, 1080 and 720, which lets slightly
    // cropped pictures keep their name; 640 × 480 gets none.
    const qint64 shorter = std::min(*width, *height);
    const char *quality = shorter >= 4300 ? "8K"
        : shorter >= 2100                 ? "4K"
        : shorter >= 1400                 ? "1440p"
        : shorter >= 1000                 ? "1080p"
        : shorter >= 700                  ? "720p"
                                          : nullptr;
    QString text = QString::number(*width) + QStringLiteral(" × ") + QString::number(*height);
    if (quality)
        text += QStringLiteral(" (") + QLatin1String(quality) + QLatin1Char(')');
    return text;
}

std::optional<QString> MediaProbe::frameRateText(const QJsonObject &stream)
{
    // The average rate is preferred, and r_frame_rate is tried when the average is missing or
    // unusable.
    for (const char *key : {"avg_frame_rate", "r_frame_rate"}) {
        const auto text = jsonText(stream, QLatin1String(key));
        if (!text)
            continue;
        QList<double> numbers;
        for (const QString &piece : text->split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            if (const auto number = strictDouble(piece))
                numbers << *number;
        }
        // A rate is a fraction such as "30000/1001", so exactly two numbers are needed. "0/0",
        // written for an unknown rate, fails here, and the negated comparisons refuse NaN as well.
        if (numbers.size() != 2 || !(numbers[0] > 0) || !(numbers[1] > 0))
            continue;
        const double rate = numbers[0] / numbers[1];
        if (!std::isfinite(rate))
            continue;
        const double whole = std::round(rate); // halves away from zero
        // "25/1" gives "25 fps", while "30000/1001" goes on to three decimals, "29,970 fps" in
        // Italian. The bound stays below 2^53, where doubles still hold every whole number and the
        // cast fits.
        if (rate == whole && whole < 9.0e15)
            return QString::number(qint64(whole)) + QStringLiteral(" fps");
        return decimalText(rate, 3) + QStringLiteral(" fps");
    }
    return std::nullopt;
}

std::optional<int> MediaProbe::bitDepth(const QString &pixelFormat)
{
    // The deeper formats must be tested first: "yuv420p10le" also starts with "yuv" and would
    // otherwise be given 8 bits. A format that matches none of the tests has no depth shown.
    if (pixelFormat.contains(QLatin1String("p10")))
        return 10;
    if (pixelFormat.contains(QLatin1String("p12")))
        return 12;
    if (pixelFormat.startsWith(QLatin1String("yuv")) || pixelFormat.startsWith(QLatin1String("nv12")))
        return 8;
    return std::nullopt;
}

std::optional<QString> MediaProbe::dynamicRangeText(const QJsonObject &stream)
{
    const auto transfer = jsonText(stream, QStringLiteral("color_transfer"));
    if (!transfer)
        return std::nullopt;
    // smpte2084 is the PQ curve and arib-std-b67 the HLG one. Any other transfer name, such as
    // "bt709", reads as SDR, while a stream without one gets no row.
    if (*transfer == QLatin1String("smpte2084"))
        return QStringLiteral("HDR10 (PQ)");
    if (*transfer == QLatin1String("arib-std-b67"))
        return QStringLiteral("HLG");
    return QStringLiteral("SDR");
}

QString MediaProbe::languageName(const QString &code)
{
    // ffprobe gives ISO 639-2 codes ("ita", "ger"); the names are kept under
    // the two-letter code where a language has one.
    QString lookup = code;
    // "ger" and "deu" both lead to German and so to "de". A language without a two-letter code
    // keeps its three-letter one, and a code Qt does not know goes to ICU unchanged.
    const QLocale::Language language = QLocale::codeToLanguage(code, QLocale::AnyLanguageCode);
    if (language != QLocale::AnyLanguage && language != QLocale::C) {
        const QString twoLetters = QLocale::languageToCode(language, QLocale::ISO639Part1);
        lookup = twoLetters.isEmpty() ? QLocale::languageToCode(language, QLocale::ISO639Part3) : twoLetters;
    }
    const QLocale interface;
    // The C locale is no language to name things in, so English stands in for it.
    const QByteArray display =
        (interface.language() == QLocale::C ? QStringLiteral("en") : interface.name()).toUtf8();
    const QByteArray id = lookup.toUtf8();
    UChar buffer[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayLanguage(id.constData(), display.constData(), buffer, 128, &status);
    // A name too long for the buffer is a failure in ICU, and the code is shown. One of exactly
    // 128 units only raises a warning about the missing terminator; it is accepted, because the
    // text below is read by its length.
    if (U_FAILURE(status) || length <= 0 || length > 128)
        return code;
    // UChar and QChar are both UTF-16 units, which makes the cast possible; the QString copies
    // them out of the local buffer.
    const QString name(reinterpret_cast<const QChar *>(buffer), length);
    // Without a name ICU hands back the code (of the language part).
    const QString languagePart = lookup.section(QRegularExpression(QStringLiteral("[-_@]")), 0, 0);
    if (name.compare(lookup, Qt::CaseInsensitive) == 0 || name.compare(languagePart, Qt::CaseInsensitive) == 0)
        return code;
    // Italian language names come in lower case, so each word is given a capital, by the
    // interface's own rules: "italiano" becomes "Italiano". Empty pieces from double spaces stay
    // as they are.
    QStringList words = name.split(QLatin1Char(' '));
    for (QString &word : words) {
        if (!word.isEmpty())
            word = interface.toUpper(word.left(1)) + interface.toLower(word.mid(1));
    }
    return words.join(QLatin1Char(' '));
}
