#include "download/DownloadJob.h"

#include "download/JobLog.h"
#include "model/Settings.h"
#include "base/UserAgent.h"

#include <QDir>

#include <algorithm>
#include <limits>

namespace {

const QString progressTemplate = QStringLiteral(
    "download:MIVELO_DL %(progress.status)s|%(progress.downloaded_bytes)s|%(progress.total_bytes)s|"
    "%(progress.total_bytes_estimate)s|%(progress.speed)s|%(progress.eta)s|%(progress.fragment_index)s|"
    "%(progress.fragment_count)s|%(info.format_id)s");
const QString formatsTemplate = QStringLiteral(
    "before_dl:MIVELO_FMT %(requested_formats.:.format_id)j|%(requested_formats.:.filesize)j|"
    "%(requested_formats.:.filesize_approx)j");
const QString postprocessTemplate = QStringLiteral("postprocess:MIVELO_PP %(progress.postprocessor)s|%(progress.status)s");
const QString fileTemplate = QStringLiteral("after_move:MIVELO_FILE %(filepath)s");
// The engine names the one player of a page it reads itself "<page title>
// (1)", as the first of the page's players; the analysis shows the title
// without that number, and the file takes it so too. Every other reading
// matches the second branch, which sets nothing.
const QString lonePlayerTitle =
    QStringLiteral("%(extractor_key)s %(title)s:(?s)\\A(?:HTML5MediaEmbed (?P<title>.+) \\(1\\)|.*)\\Z");

bool isAudioMode(const DownloadOptions &options)
{
    return options.quality == QualityPreset::audioOnly || options.formatID == QStringLiteral("audio");
}

// The number after "height:" in the format choice, when it is a whole
// decimal number (an optional sign, then digits only).
std::optional<qint64> heightValue(const std::optional<QString> &formatID)
{
    static const QString prefix = QStringLiteral("height:");
    if (!formatID || !formatID->startsWith(prefix))
        return std::nullopt;
    const QStringView rest = QStringView(*formatID).mid(prefix.size());
    qsizetype digitsStart = (rest.startsWith(u'+') || rest.startsWith(u'-')) ? 1 : 0;
    if (rest.size() <= digitsStart)
        return std::nullopt;
    for (qsizetype i = digitsStart; i < rest.size(); ++i) {
        if (rest[i] < u'0' || rest[i] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = rest.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

std::optional<int> DownloadJob::chosenHeight() const
{
    const std::optional<qint64> height = heightValue(options.formatID);
    if (!height || *height <= 0 || *height > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*height);
}

std::optional<int> DownloadJob::presetHeight(QualityPreset quality)
{
    switch (quality) {
    case QualityPreset::p2160: return 2160;
    case QualityPreset::p1440: return 1440;
    case QualityPreset::p1080: return 1080;
    case QualityPreset::p720: return 720;
    case QualityPreset::p480: return 480;
    case QualityPreset::best:
    case QualityPreset::audioOnly: break;
    }
    return std::nullopt;
}

namespace {

QString resolutionKey(QualityPreset quality)
{
    return QStringLiteral("res:%1").arg(*DownloadJob::presetHeight(quality));
}

// An address handed to a tool: fully percent-encoded, so that it never holds
// white space or a line break.
QString addressArgument(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

// A text in a format filter's quotes, its quotes and backslashes escaped.
QString quotedFilterValue(const QString &text)
{
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'\'', QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// The referrer of a stream's own requests: the page it was found on,
// without a user and password.
QString pageReferer(const QUrl &page)
{
    return addressArgument(page.adjusted(QUrl::RemoveUserInfo));
}

// The headers of a stream's own request, for a file the job names (the
// engine does not read the page itself): its referrer and the browser's
// user agent.
QStringList pageHeaderArguments(const QUrl &page)
{
    return {QStringLiteral("--referer"), pageReferer(page), QStringLiteral("--add-header"),
            QStringLiteral("User-Agent:") + safariUserAgent()};
}

// The engine's metadata action that makes an address the page address of
// the file (its comment), before the secrets in it are masked: a text for
// the engine's template ("%" doubled) with its colons escaped, read whole.
QString pageAddressField(const QUrl &page)
{
    QString literal = addressArgument(page);
    literal.replace(u'%', QStringLiteral("%%"));
    literal.replace(u':', QStringLiteral("\\:"));
    return QStringLiteral("post_process:") + literal + QStringLiteral(":(?s)(?P<webpage_url>.+)");
}

// The choice of a variant whose sound a master playlist keeps apart: that
// variant's picture with its sound, else (when the engine names them
// otherwise) its picture with the best sound, else the best at its height,
// else the best with sound.
QStringList separateAudioSelection(const MediaFormat &format, const QUrl &audio)
{
    const QString picture = QStringLiteral("[url=%1]").arg(quotedFilterValue(addressArgument(*format.url)));
    const QString sound = QStringLiteral("[url=%1]").arg(quotedFilterValue(addressArgument(audio)));
    QStringList selectors{QStringLiteral("bv*") + picture + QStringLiteral("+ba") + sound,
                          QStringLiteral("bv*") + picture + QStringLiteral("+ba"), QStringLiteral("b") + picture};
    if (format.height) {
        const QString height = QStringLiteral("[height=%1]").arg(*format.height);
        selectors << QStringLiteral("bv*") + height + QStringLiteral("+ba") << QStringLiteral("b") + height;
    }
    selectors << QStringLiteral("bv*+ba") << QStringLiteral("b");
    return {QStringLiteral("-f"), selectors.join(u'/')};
}

// The choice of the variant a reading tells the sound of: that variant,
// with the rendition of its sound when the sound is apart; alone where its
// own sound plays or the reading does not list the rendition (the file is
// then checked for sound: no other rendition stands in for it).
QStringList readingSelection(const EngineReading::Choice &choice)
{
    QString selector = QStringLiteral("bv*[format_id=%1]").arg(quotedFilterValue(*choice.picture));
    if (choice.sound)
        selector += QStringLiteral("+ba[format_id=%1]").arg(quotedFilterValue(*choice.sound));
    return {QStringLiteral("-f"), selector};
}

void appendFormatSelection(QStringList &arguments, const DownloadJob &job, bool canMerge)
{
    const DownloadOptions &options = job.options;
    const QStringList audio = options.audioSelectors();
    const auto joinedWith = [](const QString &prefix, const QStringList &selectors) {
        QStringList pieces;
        for (const QString &selector : selectors)
            pieces << prefix + selector;
        return pieces;
    };

    if (isAudioMode(options)) {
        arguments << QStringLiteral("-f") << (QStringList(audio) << QStringLiteral("b")).join(u'/');
        if (canMerge) {
            arguments << QStringLiteral("-x");
            switch (options.audioFormat) {
            case AudioFormat::m4a: arguments << QStringLiteral("--audio-format") << QStringLiteral("m4a"); break;
            case AudioFormat::mp3: arguments << QStringLiteral("--audio-format") << QStringLiteral("mp3"); break;
            case AudioFormat::opus: arguments << QStringLiteral("--audio-format") << QStringLiteral("opus"); break;
            case AudioFormat::original: break;
            }
        }
        return;
    }

    if (const std::optional<QUrl> audio = job.separateAudio(); audio && canMerge) {
        arguments << separateAudioSelection(*job.chosenFormat(), *audio);
        return;
    }

    if (const std::optional<qint64> height = heightValue(options.formatID)) {
        const QString n = QString::number(*height);
        QStringList selectors;
        if (canMerge) {
            selectors << joinedWith(QStringLiteral("bv[height=%1]+").arg(n), audio)
                      << joinedWith(QStringLiteral("bv*[height=%1]+").arg(n), audio)
                      << QStringLiteral("b[height=%1]").arg(n)
                      << joinedWith(QStringLiteral("bv[height<=%1]+").arg(n), audio)
                      << joinedWith(QStringLiteral("bv*[height<=%1]+").arg(n), audio)
                      << QStringLiteral("b[height<=%1]").arg(n) << QStringLiteral("b");
        } else {
            selectors << QStringLiteral("b[height=%1]").arg(n) << QStringLiteral("b[height<=%1]").arg(n)
                      << QStringLiteral("b");
        }
        arguments << QStringLiteral("-f") << selectors.join(u'/');
        if (options.preferCompatibleCodecs)
            arguments << QStringLiteral("-S") << QStringLiteral("vcodec:h264,acodec:aac");
        return;
    }

    if (job.candidate.kind != MediaKind::extractor) {
        if (options.quality != QualityPreset::best)
            arguments << QStringLiteral("-S") << resolutionKey(options.quality);
        return;
    }

    QStringList sortKeys;
    if (options.preferCompatibleCodecs)
        sortKeys << QStringLiteral("vcodec:h264");
    if (options.quality != QualityPreset::best)
        sortKeys << resolutionKey(options.quality);
    if (options.preferCompatibleCodecs)
        sortKeys << QStringLiteral("acodec:aac");
    if (canMerge) {
        const QStringList selectors = QStringList()
            << joinedWith(QStringLiteral("bv+"), audio) << joinedWith(QStringLiteral("bv*+"), audio)
            << QStringLiteral("b");
        arguments << QStringLiteral("-f") << selectors.join(u'/');
    } else {
        arguments << QStringLiteral("-f") << QStringLiteral("b");
    }
    if (!sortKeys.isEmpty())
        arguments << QStringLiteral("-S") << sortKeys.join(u',');
}

} // namespace

QString pathAppending(const QUrl &folder, const QString &component)
{
    QString path = folder.toLocalFile();
    if (!path.endsWith(u'/'))
        path += u'/';
    return path + component;
}

QString DownloadJob::outputDirectoryPath() const
{
    return pathAppending(tempDirectory, QStringLiteral("out"));
}

QString DownloadJob::partsDirectoryPath() const
{
    return pathAppending(tempDirectory, QStringLiteral("parts"));
}

QString DownloadJob::outputTemplate(FileNameStyle style)
{
    switch (style) {
    case FileNameStyle::title: break;
    case FileNameStyle::uploaderTitle: return QStringLiteral("%(uploader,channel&{} \u2013 |)s%(title).160B");
    case FileNameStyle::dateTitle: return QStringLiteral("%(upload_date>%Y-%m-%d&{} \u2013 |)s%(title).160B");
    case FileNameStyle::titleID: return QStringLiteral("%(title).170B [%(id)s]");
    }
    return QStringLiteral("%(title).180B");
}

const MediaFormat *DownloadJob::chosenFormat() const
{
    if (!options.formatID)
        return nullptr;
    for (const MediaFormat &format : candidate.formats) {
        if (format.id == *options.formatID)
            return &format;
    }
    return nullptr;
}

std::optional<QUrl> DownloadJob::separateAudio() const
{
    const MediaFormat *format = chosenFormat();
    if (candidate.kind != MediaKind::hls || !format || !format->url || !format->audioURL)
        return std::nullopt;
    return format->audioURL;
}

bool DownloadJob::enginePicksTheName() const
{
    return candidate.kind == MediaKind::extractor && candidate.origin != MediaOrigin::browser;
}

const MediaFormat *DownloadJob::pictureFormat() const
{
    if (isAudioMode(options))
        return nullptr;
    if (const MediaFormat *chosen = chosenFormat())
        return chosen->hasVideo ? chosen : nullptr;
    for (const MediaFormat &format : candidate.formats) {
        if (format.hasVideo && format.url == candidate.mediaURL)
            return &format;
    }
    // A picture without any sound is taken only where none has sound.
    const auto hasSound = [](const MediaFormat &format) { return format.hasAudio || format.audioURL; };
    const bool anySound = std::any_of(candidate.formats.cbegin(), candidate.formats.cend(),
                                      [&hasSound](const MediaFormat &format) { return format.hasVideo && hasSound(format); });
    const std::optional<int> cap = chosenHeight() ? chosenHeight() : presetHeight(options.quality);
    const MediaFormat *within = nullptr;
    const MediaFormat *shortest = nullptr;
    for (const MediaFormat &format : candidate.formats) {
        if (!format.hasVideo || (anySound && !hasSound(format)))
            continue;
        const int height = format.height.value_or(0);
        if ((!cap || height <= *cap) && (!within || height > within->height.value_or(0)))
            within = &format;
        if (!shortest || height < shortest->height.value_or(0))
            shortest = &format;
    }
    return within ? within : shortest;
}

bool DownloadJob::readsTheStreamFirst() const
{
    if (candidate.kind != MediaKind::hls && candidate.kind != MediaKind::extractor)
        return false;
    const MediaFormat *picture = pictureFormat();
    if (!picture)
        return false;
    if (picture->audioURL)
        return true;
    // A variant of a master the application read: the engine takes it by
    // its address in its reading, whatever the engine would have chosen.
    return candidate.kind == MediaKind::hls && picture->url && *picture->url != candidate.mediaURL;
}

bool DownloadJob::keepsTheSoundApart() const
{
    const MediaFormat *picture = pictureFormat();
    return picture && picture->audioURL && (candidate.kind == MediaKind::hls || candidate.kind == MediaKind::extractor);
}

QString DownloadJob::readingPath() const
{
    return pathAppending(tempDirectory, QStringLiteral("reading.json"));
}

QStringList DownloadJob::ytdlpReadingArguments(bool canMerge) const
{
    QStringList arguments{QStringLiteral("-J"), QStringLiteral("--no-playlist")};
    if (!enginePicksTheName())
        arguments << pageHeaderArguments(candidate.pageURL);
    appendFormatSelection(arguments, *this, canMerge);
    if (cookiesFile)
        arguments << QStringLiteral("--cookies") << cookiesFile->toLocalFile();
    arguments << QStringLiteral("--") << addressArgument(candidate.mediaURL);
    return arguments;
}

QStringList DownloadJob::ytdlpArguments(bool canMerge, const QString &reading,
                                        const EngineReading::Choice &choice) const
{
    QStringList arguments{
        QStringLiteral("--newline"),
        QStringLiteral("--progress"),
        QStringLiteral("--progress-template"),
        progressTemplate,
        QStringLiteral("--print"),
        formatsTemplate,
        QStringLiteral("--progress-template"),
        postprocessTemplate,
        QStringLiteral("--print"),
        fileTemplate,
        QStringLiteral("--no-simulate"),
        QStringLiteral("-P"),
        outputDirectoryPath(),
        QStringLiteral("-P"),
        QStringLiteral("temp:") + partsDirectoryPath(),
        QStringLiteral("--no-mtime"),
        QStringLiteral("--http-chunk-size"),
        QStringLiteral("10M"),
        QStringLiteral("--retries"),
        QStringLiteral("30"),
        QStringLiteral("--fragment-retries"),
        QStringLiteral("30"),
        QStringLiteral("--retry-sleep"),
        QStringLiteral("exp=1:8"),
    };

    // The output name.
    if (!enginePicksTheName()) {
        QString base = Settings::baseName(fileNameStyle, candidate.title, candidate.uploader);
        base.replace(u'%', QStringLiteral("%%"));
        arguments << QStringLiteral("-o") << base + QStringLiteral(".%(ext)s")
                  << pageHeaderArguments(candidate.pageURL);
    } else {
        arguments << QStringLiteral("-o") << outputTemplate(fileNameStyle) + QStringLiteral(".%(ext)s")
                  << QStringLiteral("--no-playlist") << QStringLiteral("--parse-metadata") << lonePlayerTitle;
    }

    if (!reading.isEmpty() && choice.picture)
        arguments << readingSelection(choice);
    else
        appendFormatSelection(arguments, *this, canMerge);

    const bool audioMode = isAudioMode(options);
    if (!audioMode) {
        // The container.
        if (canMerge && options.container != VideoContainer::original) {
            const QString container = options.container == VideoContainer::mkv ? QStringLiteral("mkv")
                                                                                : QStringLiteral("mp4");
            arguments << QStringLiteral("--merge-output-format") << container << QStringLiteral("--remux-video")
                      << container;
        }
        // Subtitles.
        if (options.downloadSubtitles && !options.subtitleLanguages.isEmpty()) {
            arguments << QStringLiteral("--write-subs") << QStringLiteral("--sub-langs") << options.subtitleLanguages;
            if (options.includeAutomaticSubtitlesValue.value_or(false))
                arguments << QStringLiteral("--write-auto-subs");
            if (canMerge) {
                if (options.subtitleModeValue == SubtitleMode::separate
                    || options.container == VideoContainer::original)
                    arguments << QStringLiteral("--convert-subs") << QStringLiteral("srt");
                else
                    arguments << QStringLiteral("--embed-subs");
            }
        }
    }

    // Metadata, chapters and cover.
    if (candidate.kind == MediaKind::extractor && options.embedMetadata && canMerge) {
        // The page's address goes into the file (its comment); a user name
        // and password written in it stay out, and so do the parameters of
        // its query that carry secrets (a token, a signature: the secret
        // naming rule of the log), with the separators they leave. The
        // download itself still uses them.
        const QString addresses = QStringLiteral("post_process:webpage_url,original_url");
        // The page is the one the video was found on: the engine's own page
        // address is the stream's for a file the job names (a stream picked
        // in the browser), and a reading has none (EngineReading).
        if (!enginePicksTheName() || !reading.isEmpty())
            arguments << QStringLiteral("--parse-metadata") << pageAddressField(candidate.pageURL);
        arguments << QStringLiteral("--replace-in-metadata") << addresses
                  << QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)[^/?#]*@") << QStringLiteral("\\1");
        arguments << QStringLiteral("--replace-in-metadata") << addresses
                  << QStringLiteral("(?i)(?<=[?&;])") + JobLog::secretNamePattern() + QStringLiteral("=[^&;#]*[&;]?")
                  << QString();
        arguments << QStringLiteral("--replace-in-metadata") << addresses << QStringLiteral("[?&;]+(?=#|$)")
                  << QString();
        // A file the job names carries the title it is named after, not
        // the engine's reading of its stream (the playlist's file name):
        // the engine's title becomes that text (its backslashes doubled,
        // so that none reads as a group of the expression), and the file's
        // title is taken from it before a track name could stand in.
        if (!enginePicksTheName()) {
            QString title = candidate.title;
            title.replace(u'\\', QStringLiteral("\\\\"));
            arguments << QStringLiteral("--replace-in-metadata") << QStringLiteral("title")
                      << QStringLiteral("(?s)\\A.*\\Z") << title << QStringLiteral("--parse-metadata")
                      << QStringLiteral("title:(?s)(?P<meta_title>.+)");
        }
        arguments << QStringLiteral("--embed-metadata") << QStringLiteral("--embed-chapters");
        if (audioMode || options.container != VideoContainer::mkv)
            arguments << QStringLiteral("--embed-thumbnail");
    }

    // The reading's requests named a page as their referrer, which the
    // reading no longer holds: the download's requests name it again (a
    // file the job names already names its page).
    if (!reading.isEmpty() && !choice.referer.isEmpty()
        && (enginePicksTheName() || choice.referer != pageReferer(candidate.pageURL)))
        arguments << QStringLiteral("--referer") << choice.referer;

    if (cookiesFile)
        arguments << QStringLiteral("--cookies") << cookiesFile->toLocalFile();

    if (reading.isEmpty())
        arguments << QStringLiteral("--") << addressArgument(candidate.mediaURL);
    else
        arguments << QStringLiteral("--load-info-json") << reading;
    return arguments;
}
