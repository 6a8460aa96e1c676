/*
 * Derives what the form shows for one video from the candidate, the settings and the sheet's
 * current choices, recomputing on each call. The user's choices are written back to the sheet; its
 * signal and the engine's status signal both lead to sheetChanged, which resets the conversion
 * answer when the problematic codec has changed and then tells the form to reread. Until appear
 * has run, codec changes are not tracked. In the sheet's state an empty format means automatic and
 * "audio" means sound only.
 */
#include "app/add_sheet/SingleVideoOptions.h"

#include "app/add_sheet/AddURLSheet.h"
#include "app/add_sheet/Preselection.h"
#include "base/TextHelpers.h"
#include "model/DownloadItem.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "tools/EngineManager.h"

#include <QLocale>

#include <algorithm>

namespace {

// Serves both as the identifier of the audio entry in the candidate's formats and as the sheet's
// format value; Preselection returns the same text, so the two must stay equal.
const QString audioID = QStringLiteral("audio");
const QString origSuffix = QStringLiteral("-orig");

bool hasCodec(const MediaFormat &format, const QString &codec)
{
    return format.codecs && format.codecs->contains(codec);
}

} // namespace

SingleVideoOptions::SingleVideoOptions(AddURLSheet &sheet, MediaCandidate candidate, QObject *parent)
    : QObject(parent)
    , m_sheet(sheet)
    , m_candidate(std::move(candidate))
    , m_showsAutoDubbed(Preselection::includesAutoDubbedAudio(sheet.defaults()))
{
    // The engine's status matters because audio-only download of an HLS stream is offered only
    // while yt-dlp is ready. With this object as the receiver, Qt drops both connections when it
    // is destroyed.
    connect(&sheet, &AddURLSheet::choicesChanged, this, &SingleVideoOptions::sheetChanged);
    connect(&sheet.model().engine(), &EngineManager::ytdlpStatusChanged, this, &SingleVideoOptions::sheetChanged);
}

void SingleVideoOptions::appear()
{
    // candidateChanged may switch the sheet to audio only, which leaves no video codec to ask
    // about, so the codec is judged afterwards. m_shown is set last, so a sheet signal raised by
    // these writes skips the codec comparison.
    candidateChanged();
    m_lastProblematic = problematicCodec();
    codecChanged();
    m_shown = true;
    emit changed();
}

void SingleVideoOptions::sheetChanged()
{
    if (m_shown) {
        // Without this comparison, any other choice on the sheet would wipe the user's conversion
        // answer. The new value is stored before codecChanged writes to the sheet, so a nested
        // signal finds no difference and the recursion ends.
        const std::optional<QString> problematic = problematicCodec();
        if (problematic != m_lastProblematic) {
            m_lastProblematic = problematic;
            codecChanged();
        }
    }
    emit changed();
}

// --- View state ---------------------------------------------------------------------

void SingleVideoOptions::setShowAllManual(bool open)
{
    if (m_showAllManual == open)
        return;
    m_showAllManual = open;
    emit changed();
}

void SingleVideoOptions::setShowAllAutomatic(bool open)
{
    if (m_showAllAutomatic == open)
        return;
    m_showAllAutomatic = open;
    emit changed();
}

void SingleVideoOptions::setShowsAutoDubbed(bool on)
{
    if (m_showsAutoDubbed == on)
        return;
    // The flag is set first and the selection repaired next, so that when changed is emitted the
    // chosen track is no longer one the list has just hidden.
    m_showsAutoDubbed = on;
    autoDubbedSwitched(on);
    emit changed();
}

// --- Derived values -------------------------------------------------------------------

QList<MediaFormat> SingleVideoOptions::videoFormats() const
{
    QList<MediaFormat> formats;
    for (const MediaFormat &format : m_candidate.formats) {
        if (format.id != audioID)
            formats.append(format);
    }
    return formats;
}

const MediaFormat *SingleVideoOptions::audioFormat() const
{
    for (const MediaFormat &format : m_candidate.formats) {
        if (format.id == audioID)
            return &format;
    }
    return nullptr;
}

bool SingleVideoOptions::isAudioOnly() const
{
    // An explicit format outweighs the quality preset: with a video format chosen the answer is
    // false even if the preset is audioOnly.
    const QString &format = m_sheet.singleFormat();
    if (format == audioID)
        return true;
    if (!format.isEmpty())
        return false;
    return m_sheet.options().quality == QualityPreset::audioOnly;
}

bool SingleVideoOptions::canDownloadAudioOnly() const
{
    switch (m_candidate.kind) {
    case MediaKind::extractor:
        return true;
    case MediaKind::hls:
        return m_sheet.model().engine().ytdlpStatus().is(EngineManager::Status::ready);
    case MediaKind::direct:
    case MediaKind::dash:
        break;
    }
    return false;
}

std::optional<int> SingleVideoOptions::heightCap(QualityPreset quality)
{
    switch (quality) {
    case QualityPreset::best:
    case QualityPreset::audioOnly:
        return std::nullopt;
    case QualityPreset::p2160:
        return 2160;
    case QualityPreset::p1440:
        return 1440;
    case QualityPreset::p1080:
        return 1080;
    case QualityPreset::p720:
        return 720;
    case QualityPreset::p480:
        return 480;
    }
    return std::nullopt;
}

QList<MediaFormat> SingleVideoOptions::automaticFormats() const
{
    // Formats of unknown height pass every cap. With p1080, heights 2160, 1080 and 720 leave 1080
    // and 720, in the candidate's order; callers take the first entry as the automatic choice, so
    // that order decides the result.
    const std::optional<int> cap = heightCap(m_sheet.options().quality);
    QList<MediaFormat> formats;
    for (const MediaFormat &format : videoFormats()) {
        if (!format.height || !cap || *format.height <= *cap)
            formats.append(format);
    }
    return formats;
}

std::optional<QString> SingleVideoOptions::suggestedName() const
{
    const std::optional<ExtractionResult> &result = m_sheet.result();
    if (!result || !result->pageTitle)
        return std::nullopt;
    const QString host = m_candidate.pageURL.host(QUrl::FullyDecoded);
    return cleanedPageTitle(*result->pageTitle, host.isEmpty() ? std::nullopt : std::optional<QString>(host));
}

bool SingleVideoOptions::canUseSuggestedName() const
{
    const std::optional<QString> suggested = suggestedName();
    return suggested && *suggested != m_sheet.name(m_candidate);
}

QString SingleVideoOptions::suggestedNameHelp() const
{
    if (const std::optional<QString> suggested = suggestedName())
        return tr("Usa «%1»").arg(*suggested);
    return tr("La pagina non ha un titolo");
}

QString SingleVideoOptions::automaticLabel() const
{
    const DownloadOptions &options = m_sheet.options();
    if (options.quality == QualityPreset::audioOnly)
        return tr("Automatica (%1)").arg(label(QualityPreset::audioOnly));
    // Follows the same H.264-first rule as chosenFormat. If the first H.264 format has no height,
    // the label falls back to the height of the first automatic format, and after that to the
    // preset's own name.
    const QList<MediaFormat> automatic = automaticFormats();
    if (m_candidate.kind == MediaKind::extractor && options.preferCompatibleCodecs) {
        const auto h264 = std::find_if(automatic.cbegin(), automatic.cend(),
                                       [](const MediaFormat &format) { return hasCodec(format, QStringLiteral("H.264")); });
        if (h264 != automatic.cend() && h264->height)
            return tr("Automatica (%1)").arg(QStringLiteral("%1p H.264").arg(*h264->height));
    }
    if (!automatic.isEmpty() && automatic.constFirst().height)
        return tr("Automatica (%1)").arg(QStringLiteral("%1p").arg(*automatic.constFirst().height));
    return tr("Automatica (%1)").arg(label(options.quality));
}

QString SingleVideoOptions::detailLine() const
{
    QStringList parts;
    if (m_candidate.uploader && !m_candidate.uploader->isEmpty())
        parts << *m_candidate.uploader;
    if (m_candidate.duration && *m_candidate.duration > 0)
        parts << formatDuration(*m_candidate.duration);
    const QString host = m_candidate.pageURL.host(QUrl::FullyDecoded);
    parts << (host.isEmpty() ? m_candidate.pageURL.toString() : host);
    return parts.join(QStringLiteral(" · "));
}

QString SingleVideoOptions::previousText(const DownloadItem &previous)
{
    // An item without a completion time uses its creation time. Conversion to local time comes
    // before taking the date, since 23:30 UTC can already be the next day for the user.
    const QDateTime when = previous.completedAt().value_or(previous.createdAt()).toLocalTime();
    return tr("Già scaricato il %1").arg(QLocale().toString(when.date(), QStringLiteral("d MMM yyyy")));
}

// An explicit identifier that is not among the video formats gives none and does not fall back to
// the automatic choice. In automatic mode with compatible codecs preferred, a 1080p VP9 format
// listed before a 720p H.264 one loses to it.
std::optional<MediaFormat> SingleVideoOptions::chosenFormat() const
{
    if (m_candidate.kind != MediaKind::extractor || isAudioOnly())
        return std::nullopt;
    const QString &format = m_sheet.singleFormat();
    if (!format.isEmpty()) {
        for (const MediaFormat &candidate : videoFormats()) {
            if (candidate.id == format)
                return candidate;
        }
        return std::nullopt;
    }
    const QList<MediaFormat> automatic = automaticFormats();
    if (m_sheet.options().preferCompatibleCodecs) {
        for (const MediaFormat &candidate : automatic) {
            if (hasCodec(candidate, QStringLiteral("H.264")))
                return candidate;
        }
    }
    if (automatic.isEmpty())
        return std::nullopt;
    return automatic.constFirst();
}

// One format can list several codecs, so the preference order decides which counts: with H.264 and
// AV1 the result is H.264 when compatible codecs are preferred and AV1 otherwise.
std::optional<QString> SingleVideoOptions::chosenVideoCodec() const
{
    const std::optional<MediaFormat> format = chosenFormat();
    if (!format || !format->codecs || format->codecs->isEmpty())
        return std::nullopt;
    static const QStringList compatibleFirst{QStringLiteral("H.264"), QStringLiteral("HEVC"), QStringLiteral("VP9"),
                                             QStringLiteral("AV1")};
    static const QStringList newestFirst{QStringLiteral("AV1"), QStringLiteral("VP9"), QStringLiteral("HEVC"),
                                         QStringLiteral("H.264")};
    for (const QString &codec : m_sheet.options().preferCompatibleCodecs ? compatibleFirst : newestFirst) {
        if (format->codecs->contains(codec))
            return codec;
    }
    return std::nullopt;
}

// AV1 counts only when the machine lacks a hardware decoder, while VP9 counts regardless. The
// result drives the conversion section and, through m_lastProblematic, the reset of its answer.
std::optional<QString> SingleVideoOptions::problematicCodec() const
{
    const std::optional<QString> codec = chosenVideoCodec();
    if (!codec)
        return std::nullopt;
    if (*codec == QLatin1String("AV1") && !m_sheet.hasHardwareAV1Decoder())
        return codec;
    if (*codec == QLatin1String("VP9"))
        return codec;
    return std::nullopt;
}

bool SingleVideoOptions::showsDownloadRow() const
{
    return canDownloadAudioOnly() && !videoFormats().isEmpty();
}

// When audio is possible but no video format is listed, the row stays a picker, because that is
// then where "Solo audio" is offered.
SingleVideoOptions::QualityRow SingleVideoOptions::qualityRow() const
{
    const bool noVideoFormats = videoFormats().isEmpty();
    if (noVideoFormats && !canDownloadAudioOnly())
        return QualityRow::fixedText;
    if (canDownloadAudioOnly() && !noVideoFormats && isAudioOnly())
        return QualityRow::audioText;
    return QualityRow::picker;
}

QString SingleVideoOptions::sizeText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString SingleVideoOptions::qualityText() const
{
    switch (qualityRow()) {
    case QualityRow::fixedText:
        if (m_candidate.height)
            return QStringLiteral("%1p").arg(*m_candidate.height);
        return tr("Unica disponibile");
    case QualityRow::audioText:
        if (const MediaFormat *audio = audioFormat(); audio && audio->filesize)
            return tr("Migliore disponibile — ~%1").arg(sizeText(*audio->filesize));
        return tr("Migliore disponibile");
    case QualityRow::picker:
        break;
    }
    return QString();
}

QList<SingleVideoOptions::Entry> SingleVideoOptions::qualityEntries() const
{
    // The empty value of the first entry is what the sheet reads as automatic. "Solo audio" is
    // added only when there are no video formats, since otherwise the download row offers that
    // choice.
    QList<Entry> entries{{automaticLabel(), QString()}};
    const QList<MediaFormat> formats = videoFormats();
    if (!formats.isEmpty()) {
        entries << Entry::separator();
        for (const MediaFormat &format : formats) {
            QString text = format.label;
            if (format.filesize)
                text += QStringLiteral(" — ~") + sizeText(*format.filesize);
            entries << Entry{text, format.id};
        }
    } else if (canDownloadAudioOnly()) {
        entries << Entry::separator();
        const MediaFormat *audio = audioFormat();
        entries << Entry{audio && audio->filesize ? tr("Solo audio — ~%1").arg(sizeText(*audio->filesize))
                                                  : tr("Solo audio"),
                         audioID};
    }
    return entries;
}

QString SingleVideoOptions::directFormatText() const
{
    if (m_candidate.fileExtension && !m_candidate.fileExtension->isEmpty())
        return m_candidate.fileExtension->toUpper();
    return tr("Originale");
}

bool SingleVideoOptions::showsAudioRow() const
{
    return m_candidate.audioTracks && m_candidate.audioTracks->size() >= 2;
}

QList<AudioTrack> SingleVideoOptions::visibleAudioTracks() const
{
    QList<AudioTrack> tracks;
    for (const AudioTrack &track : m_candidate.audioTracks.value_or(QList<AudioTrack>())) {
        if (m_showsAutoDubbed || track.kind != AudioTrack::Kind::autoDubbed)
            tracks.append(track);
    }
    return tracks;
}

// The site's default, with an empty code, is offered only when no original track is visible;
// otherwise the originals lead the list. The divider needs both groups, so it never opens or
// closes the list.
QList<SingleVideoOptions::Entry> SingleVideoOptions::audioEntries() const
{
    QList<AudioTrack> originals;
    QList<AudioTrack> others;
    for (const AudioTrack &track : visibleAudioTracks())
        (track.kind == AudioTrack::Kind::original ? originals : others).append(track);
    QList<Entry> entries;
    if (originals.isEmpty())
        entries << Entry{tr("Predefinito del sito"), QString()};
    for (const AudioTrack &track : std::as_const(originals))
        entries << Entry{track.displayName(), track.code};
    if (!originals.isEmpty() && !others.isEmpty())
        entries << Entry::separator();
    for (const AudioTrack &track : std::as_const(others))
        entries << Entry{track.displayName(), track.code};
    return entries;
}

bool SingleVideoOptions::showsAutoDubbedSwitch() const
{
    // This looks at all the candidate's tracks, not the visible ones; otherwise turning the switch
    // off would hide the switch itself. The local copy keeps both iterators on the same list.
    const QList<AudioTrack> tracks = m_candidate.audioTracks.value_or(QList<AudioTrack>());
    return showsAudioRow() && std::any_of(tracks.cbegin(), tracks.cend(), [](const AudioTrack &track) {
               return track.kind == AudioTrack::Kind::autoDubbed;
           });
}

bool SingleVideoOptions::showsSubtitles() const
{
    return m_candidate.kind == MediaKind::extractor && !isAudioOnly();
}

QSet<QString> SingleVideoOptions::featuredSubtitleLanguages() const
{
    QSet<QString> languages = Preselection::subtitleLanguageSet(m_sheet.defaults());
    const QLocale locale;
    QString language;
    // A locale named "it_IT" adds "it". The C locale has no usable language, so Italian takes its
    // place below.
    if (locale.language() != QLocale::C && locale.language() != QLocale::AnyLanguage)
        language = locale.name().section(u'_', 0, 0).toLower();
    languages.insert(language.isEmpty() ? QStringLiteral("it") : language);
    return languages;
}

// Tracks with the "-orig" suffix come first, then names ascending. Comparing names only when both
// suffix tests agree keeps this a strict weak ordering, which std::stable_sort requires.
bool SingleVideoOptions::subtitleTrackPrecedes(const SubtitleTrack &a, const SubtitleTrack &b)
{
    const bool aOrig = a.code.endsWith(origSuffix);
    const bool bOrig = b.code.endsWith(origSuffix);
    if (aOrig != bOrig)
        return aOrig;
    return a.name < b.name;
}

SingleVideoOptions::SubtitleGroups SingleVideoOptions::subtitleGroups(const QList<SubtitleTrack> &tracks,
                                                                      const QSet<QString> &featured)
{
    SubtitleGroups groups;
    // Six tracks are all shown in their given order; a seventh triggers grouping, and then only
    // featured and "-orig" tracks stay open, so the shown group can be empty.
    if (tracks.size() <= directSubtitleLimit) {
        groups.shown = tracks;
        return groups;
    }
    QSet<QString> featuredKeys;
    for (const SubtitleTrack &track : tracks) {
        if (track.code.endsWith(origSuffix) || featured.contains(AudioTrack::baseLanguage(track.code))) {
            groups.shown.append(track);
            featuredKeys.insert(track.identity());
        }
    }
    std::stable_sort(groups.shown.begin(), groups.shown.end(), &SingleVideoOptions::subtitleTrackPrecedes);
    for (const SubtitleTrack &track : tracks) {
        if (!featuredKeys.contains(track.identity()))
            groups.closed.append(track);
    }
    return groups;
}

SingleVideoOptions::SubtitleGroups SingleVideoOptions::manualSubtitleGroups() const
{
    // Manual and automatic tracks are split before grouping, so each kind has its own limit: 4
    // manual tracks stay open even beside 100 automatic ones.
    QList<SubtitleTrack> manual;
    for (const SubtitleTrack &track : m_candidate.subtitles.value_or(QList<SubtitleTrack>())) {
        if (!track.isAutomatic)
            manual.append(track);
    }
    return subtitleGroups(manual, featuredSubtitleLanguages());
}

SingleVideoOptions::SubtitleGroups SingleVideoOptions::automaticSubtitleGroups() const
{
    QList<SubtitleTrack> automatic;
    for (const SubtitleTrack &track : m_candidate.subtitles.value_or(QList<SubtitleTrack>())) {
        if (track.isAutomatic)
            automatic.append(track);
    }
    return subtitleGroups(automatic, featuredSubtitleLanguages());
}

bool SingleVideoOptions::hasAutomaticSubtitles() const
{
    const QList<SubtitleTrack> tracks = m_candidate.subtitles.value_or(QList<SubtitleTrack>());
    return std::any_of(tracks.cbegin(), tracks.cend(), [](const SubtitleTrack &track) { return track.isAutomatic; });
}

bool SingleVideoOptions::showsSecondConversion() const
{
    return showsConversion() && m_sheet.av1().convert;
}

// --- Operations ----------------------------------------------------------------------------

void SingleVideoOptions::candidateChanged()
{
    if (!canDownloadAudioOnly() || videoFormats().isEmpty())
        return;
    if (!m_sheet.singleFormat().isEmpty())
        return;
    // An audio-only preset becomes the explicit "audio" format, and the preset is replaced by the
    // settings' video quality. Otherwise switching to video would restore an empty format and
    // isAudioOnly would still read audioOnly from the preset. The format is written first so that
    // the form stays audio only between the two writes.
    if (m_sheet.options().quality == QualityPreset::audioOnly) {
        m_sheet.setSingleFormat(audioID);
        DownloadOptions options = m_sheet.options();
        options.quality = Settings::effectiveVideoQuality(m_sheet.defaults());
        m_sheet.setOptions(options);
    }
}

void SingleVideoOptions::setAudioOnly(bool on)
{
    // The previous format is saved only when leaving video, so turning audio on twice does not
    // overwrite it with "audio". If nothing was saved, switching back writes the empty string,
    // which is the automatic choice.
    if (on) {
        if (!isAudioOnly())
            m_lastVideoFormat = m_sheet.singleFormat();
        m_sheet.setSingleFormat(audioID);
    } else {
        m_sheet.setSingleFormat(m_lastVideoFormat);
    }
}

void SingleVideoOptions::useSuggestedName()
{
    if (const std::optional<QString> suggested = suggestedName())
        m_sheet.setName(m_candidate.id, *suggested);
}

void SingleVideoOptions::codecChanged()
{
    // With no problematic codec only applies changes. Otherwise the settings are read afresh and
    // replace earlier answers: conversion starts on unless the setting is never, the original is
    // kept unless it is delete_, and both remember flags are cleared.
    const std::optional<QString> problematic = problematicCodec();
    AV1Choice choice = m_sheet.av1();
    choice.applies = problematic.has_value();
    if (problematic) {
        const UserDefaults &defaults = m_sheet.defaults();
        choice.codec = *problematic;
        choice.convert = Settings::current<AV1Conversion>(defaults) != AV1Conversion::never;
        choice.rememberConvert = false;
        choice.keepOriginal = Settings::current<AV1KeepOriginal>(defaults) != AV1KeepOriginal::delete_;
        choice.rememberKeep = false;
    }
    m_sheet.setAV1(choice);
}

void SingleVideoOptions::autoDubbedSwitched(bool on)
{
    if (on)
        return;
    // The full list is searched because the visible one already omits the dubbings. A selection
    // that matches no track, or one that is not dubbed, stays as it is.
    const QList<AudioTrack> tracks = m_candidate.audioTracks.value_or(QList<AudioTrack>());
    const auto chosen = std::find_if(tracks.cbegin(), tracks.cend(),
                                     [this](const AudioTrack &track) { return track.code == m_sheet.singleAudio(); });
    if (chosen == tracks.cend() || chosen->kind != AudioTrack::Kind::autoDubbed)
        return;
    QList<AudioTrack> kept;
    for (const AudioTrack &track : tracks) {
        if (track.kind != AudioTrack::Kind::autoDubbed)
            kept.append(track);
    }
    // The replacement is the preferred language's track among the rest, then the first original;
    // if neither exists it stays empty, which selects the site's default.
    QString replacement;
    if (const std::optional<AudioTrack> preferred =
            AudioTrack::preferredTrack(kept, Settings::preferredAudioLanguages(m_sheet.defaults()), false)) {
        replacement = preferred->code;
    } else {
        const auto original = std::find_if(kept.cbegin(), kept.cend(), [](const AudioTrack &track) {
            return track.kind == AudioTrack::Kind::original;
        });
        if (original != kept.cend())
            replacement = original->code;
    }
    m_sheet.setSingleAudio(replacement);
}

void SingleVideoOptions::clearSubtitles()
{
    m_sheet.setSelectedSubtitles({});
}

void SingleVideoOptions::setSubtitle(const SubtitleTrack &track, bool on)
{
    // The set is copied, edited and written back whole. Repeating an insert or a remove changes
    // nothing, and the identity's prefix keeps a manual and an automatic track of the same code
    // apart.
    QSet<QString> keys = m_sheet.selectedSubtitles();
    if (on)
        keys.insert(track.identity());
    else
        keys.remove(track.identity());
    m_sheet.setSelectedSubtitles(keys);
}
