#pragma once

#include "model/AudioTrack.h"
#include "base/Errors.h"
#include "model/ExtractionResult.h"
#include "model/MediaFormat.h"
#include "model/SubtitleTrack.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// Reads the JSON document the download engine (yt-dlp) prints with "-J": a
// single video with its formats, audio languages and subtitles, or a playlist
// with its entries. The engine's many formats collapse into one choice per
// picture height plus one audio-only choice, each labelled for the user.
//
// Every operation depends only on its arguments and the current locale: no
// state, no files, no network, and no failure (except readDocument). Keys of
// the wrong type count as absent; numbers outside the range of what they
// measure (negative or overflowing sizes, non-finite values, heights that are
// not positive) count as absent too; only http and https addresses are taken
// from the document. May run on any thread.
class YTDLPExtractor
{
    Q_DECLARE_TR_FUNCTIONS(YTDLPExtractor)

public:
    YTDLPExtractor() = delete;

    // The error of a failed engine run. Its description is `message`.
    class Failure : public MiveloError
    {
    public:
        Failure(QString message, bool isUnsupported, bool isUnavailable)
            : message(std::move(message)), isUnsupported(isUnsupported), isUnavailable(isUnavailable) {}
        QString description() const override { return message; }

        QString message;           // Italian, shown to the user
        bool isUnsupported = false; // the engine does not know the site
        bool isUnavailable = false; // the video exists but cannot be had
    };

    // The engine's standard output is not JSON.
    class UnreadableOutput : public MiveloError
    {
    public:
        explicit UnreadableOutput(QString detail) : m_detail(std::move(detail)) {}
        QString description() const override;
        // The JSON reader's own (English) reason, for logs.
        QString detail() const { return m_detail; }

    private:
        QString m_detail;
    };

    // The top-level object of the engine's standard output. The bare words
    // NaN, Infinity and -Infinity, which the engine may write for numbers it
    // could not compute, read as null. Throws UnreadableOutput when the bytes
    // are not JSON and Failure (invalidResponseMessage(), neither flag) when
    // the top-level value is not an object.
    static QJsonObject readDocument(const QByteArray &output);
    // "Risposta del motore di download non valida".
    static QString invalidResponseMessage();

    // The page's media as the document describes them; every candidate has
    // origin ytdlp and `pageURL` as its page.
    static ExtractionResult parse(const QJsonObject &document, const QUrl &pageURL);

    // Whether the engine's error output says that it does not know the site.
    static bool isUnsupported(const QString &errorOutput);
    // Whether it says that the video exists but cannot be had (private,
    // members only, login, DRM, removed, blocked in the country).
    static bool isUnavailable(const QString &errorOutput);
    // The phrases of isUnsupported and isUnavailable, lower case, in order.
    static const QStringList &unsupportedPhrases();
    static const QStringList &unavailablePhrases();

    // "H.264", "HEVC", "VP9" or "AV1" for a video codec as the engine writes
    // it ("avc1.64001F", "vp09.00.40.08", …); nothing for other codecs.
    static std::optional<QString> codecName(const QString &codec);

    // The engine's formats as one entry per picture height, tallest first
    // ("height:1080", labelled like "1080p60 4K HDR · VP9, H.264"), then the
    // audio-only entry ("audio", "Solo audio") when the engine offers sound
    // without picture or no height at all.
    static QList<MediaFormat> formats(const QJsonArray &formats);

    // The audio languages of the audio-only formats, original first, then by
    // language title; empty when fewer than two languages are offered.
    static QList<AudioTrack> audioTracks(const QJsonArray &formats);
    // The kind of one audio format from its address, its note and its
    // "language_preference".
    static AudioTrack::Kind audioKind(const QString &address, const QString &note,
                                      const std::optional<double> &preference);

    // The subtitle languages under the key ("subtitles" or
    // "automatic_captions"), sorted by name; "live_chat" is never one.
    static QList<SubtitleTrack> subtitles(const QJsonObject &document, const QString &key, bool automatic);

    // A finite JSON number; nothing for anything else.
    static std::optional<double> number(const QJsonValue &value);
    // The byte count of a format: "filesize", else "filesize_approx", whole
    // bytes; nothing when neither is a number from 0 to the largest 64-bit
    // integer.
    static std::optional<qint64> fileSize(const QJsonObject &format);
};
