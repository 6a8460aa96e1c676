#pragma once

#include "base/CancellationToken.h"
#include "base/Errors.h"
#include "tools/MediaInfo.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

// Reads the technical details of one local media file with ffprobe and turns
// ffprobe's JSON into a MediaInfo: a "Generale" section, one section per
// video, audio, subtitle or other stream, the cover picture and the chapters,
// plus a summary line. Also holds the small pure functions that read values
// out of ffprobe's JSON and write them as the window shows them (container
// and codec names, bit rates, resolutions with their class, frame rates,
// colour depth, dynamic range, dates); numbers with a fraction are written
// with the decimal separator of the interface's language (the application's
// default locale: "44,1 kHz" in Italian, "44.1 kHz" in English), as the file
// sizes are.
//
// No instances and no state: every function may run on any thread. The caller
// passes the ffprobe to use (the tool manager's EngineManager::ffprobeURL());
// the probe never looks for it.
//
//   const MediaInfo info = co_await MediaProbe::probe(file, *engine.ffprobeURL(), token);
//   clipboard->setText(info.plainText());
class MediaProbe
{
    Q_DECLARE_TR_FUNCTIONS(MediaProbe)

public:
    MediaProbe() = delete;

    // Why the details of a file are not available.
    class Failure : public MiveloError
    {
    public:
        enum Case {
            unreadable,     // ffprobe could not read the file; message() says why
            missingFFprobe, // there is no ffprobe to read it with
        };

        static Failure unreadableFile(QString message) { return Failure(unreadable, std::move(message)); }
        static Failure ffprobeMissing() { return Failure(missingFFprobe, {}); }

        Case kind() const { return m_case; }
        QString message() const { return m_message; }
        // "Impossibile leggere il file: " and the message, or the text that
        // asks to install the missing component.
        QString description() const override;

    private:
        Failure(Case kind, QString message) : m_case(kind), m_message(std::move(message)) {}
        Case m_case;
        QString m_message;
    };

    // ffprobe's answer (standard output and error output each) may not be
    // longer than this; a longer one stops ffprobe and fails the reading.
    static constexpr qint64 defaultOutputLimit = 32 * 1024 * 1024;

    // Runs ffprobe on the local file and builds its MediaInfo; the JSON is
    // read and the sections built on a worker thread. Fails with Failure
    // (unreadable) when ffprobe fails or its answer is not a JSON object or is
    // too long, with ProcessRunner::StartError when ffprobe cannot be
    // started, and with CancellationError when the token is cancelled before
    // or during the run (ffprobe is then stopped). Changes nothing on disk.
    static QCoro::Task<MediaInfo> probe(QUrl file, QUrl ffprobe, CancellationToken token = CancellationToken::none(),
                                        qint64 outputLimit = defaultOutputLimit);

    // The arguments of an ffprobe run on the local file at `path` that shows
    // what the options in `shown` ask for ("-show_streams", "-show_entries"
    // and its list, ...) as JSON: reading through the local file protocol
    // only, the file named as an absolute "file:" input so that no name is
    // taken for an option or another protocol.
    static QStringList arguments(const QString &path, const QStringList &shown);
    // The arguments probe() runs ffprobe with: the format, the streams and
    // the chapters.
    static QStringList arguments(const QString &path);

    // Runs ffprobe with arguments(path, shown) on the local file and reads
    // its JSON answer on a worker thread. Fails with Failure (unreadable)
    // when ffprobe fails or its answer is not a JSON object or is too long,
    // with ProcessRunner::StartError when ffprobe cannot be started, and with
    // CancellationError when the token is cancelled before or during the run
    // (ffprobe is then stopped).
    static QCoro::Task<QJsonObject> readJSON(QUrl file, QUrl ffprobe, QStringList shown,
                                             CancellationToken token = CancellationToken::none(),
                                             qint64 outputLimit = defaultOutputLimit);

    // The MediaInfo of ffprobe's top-level JSON object for the file, whose
    // size the file system gave as `fileSize` (absent when it gave none).
    static MediaInfo makeInfo(const QJsonObject &json, const QUrl &file, std::optional<qint64> fileSize);

    // The row of one chapter: its start time as the label, its title (or
    // "Capitolo n", counting from 1 for index 0) as the value.
    static MediaInfo::Field chapterField(int index, const QJsonObject &chapter);

    // A folder path as the "Cartella" row shows it: the home folder at its
    // start, followed by "/" or nothing, becomes "~"; anything else stays.
    static QString folderText(const QString &folder, const QString &home);

    // --- Reading values --------------------------------------------------

    using Tags = QHash<QString, QString>;

    // The entries of a JSON object with lower-cased keys and text values
    // (other JSON values in their JSON form); empty for anything else.
    static Tags tagDictionary(const QJsonValue &value);
    // A JSON number, or a JSON string that is wholly a floating-point number.
    static std::optional<double> doubleValue(const QJsonValue &value);
    // A JSON number (fraction dropped), or a JSON string that is an optional
    // sign and decimal digits within 64 bits.
    static std::optional<qint64> intValue(const QJsonValue &value);

    // --- Writing values --------------------------------------------------

    // "QuickTime (MOV)", "MPEG-4 Audio (M4A)", "MPEG-4 (MP4)", "WebM",
    // "Matroska (MKV)" for the formats and extensions that call for them,
    // else the long name.
    static QString containerName(const std::optional<QString> &name, const QString &longName, const QString &extension);
    // "128 kb/s" below one million bits per second, else "4,50 Mb/s" (the
    // default locale's decimal separator).
    static QString bitRateText(qint64 bitsPerSecond);
    // "20240131" as "2024-01-31"; any other text unchanged.
    static QString dateText(const QString &value);
    // The codec's display name and its profile ("H.264 / AVC · High").
    static std::optional<QString> codecDescription(const QJsonObject &stream);
    // The codec's short name for the summary ("H.264", "PCM_S16LE").
    static std::optional<QString> shortCodecName(const QJsonObject &stream);
    // "1920 × 1080 (1080p)", the class chosen by the shorter side.
    static std::optional<QString> resolutionText(const QJsonObject &stream);
    // "25 fps" or "29,970 fps" (the default locale's decimal separator).
    static std::optional<QString> frameRateText(const QJsonObject &stream);
    // 10, 12 or 8 from a pixel-format name, or none.
    static std::optional<int> bitDepth(const QString &pixelFormat);
    // "HDR10 (PQ)", "HLG" or "SDR" from the stream's transfer function.
    static std::optional<QString> dynamicRangeText(const QJsonObject &stream);
    // The name of a language code in the interface's language, each word
    // capitalised; the code itself when no name is known.
    static QString languageName(const QString &code);
};
