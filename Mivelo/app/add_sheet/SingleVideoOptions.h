#pragma once

#include "model/AudioTrack.h"
#include "model/MediaCandidate.h"
#include "model/MediaFormat.h"
#include "model/SettingEnumerations.h"
#include "model/SubtitleTrack.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class AddURLSheet;
class DownloadItem;

// The options of the one video the add sheet found: which rows and sections
// the form shows, the entries of its pickers, the automatic quality, the
// subtitle groups, the codec that needs a conversion question, and what the
// form does when it is shown and when the user switches. Every choice is
// read from and written to the sheet's state (AddURLSheet); only the form's
// own view state (open groups, the format before "Solo audio", whether
// machine-translated dubbings are listed) lives here.
//
// Made anew for every result; main thread only.
class SingleVideoOptions final : public QObject
{
    Q_OBJECT

public:
    // One entry of a picker: its text and the value it writes; a divider
    // carries neither.
    struct Entry
    {
        QString text;
        QString value;
        bool divider = false;

        static Entry separator() { return {QString(), QString(), true}; }
        bool operator==(const Entry &other) const = default;
    };

    // The subtitle tracks shown directly and those kept in a closed group.
    struct SubtitleGroups
    {
        QList<SubtitleTrack> shown;
        QList<SubtitleTrack> closed;
    };

    // What the "Qualità" row shows.
    enum class QualityRow {
        fixedText, // the candidate's height or "Unica disponibile"
        audioText, // "Migliore disponibile" for audio only
        picker,
    };

    // More subtitle tracks than this are grouped.
    static constexpr int directSubtitleLimit = 6;

    // The sheet must outlive the form.
    SingleVideoOptions(AddURLSheet &sheet, MediaCandidate candidate, QObject *parent = nullptr);

    const MediaCandidate &candidate() const { return m_candidate; }
    AddURLSheet &sheet() const { return m_sheet; }

    // The form is shown: the candidate's defaults, then the conversion
    // answer; from now on a change of the codec resets the answer.
    void appear();

    // --- View state ----------------------------------------------------------

    bool showAllManual() const { return m_showAllManual; }
    void setShowAllManual(bool open);
    bool showAllAutomatic() const { return m_showAllAutomatic; }
    void setShowAllAutomatic(bool open);
    const QString &lastVideoFormat() const { return m_lastVideoFormat; }
    bool showsAutoDubbed() const { return m_showsAutoDubbed; }
    // The switch "Includi le traduzioni automatiche".
    void setShowsAutoDubbed(bool on);

    // --- Derived values --------------------------------------------------------

    QList<MediaFormat> videoFormats() const;
    bool isAudioOnly() const;
    bool canDownloadAudioOnly() const;
    static std::optional<int> heightCap(QualityPreset quality);
    QList<MediaFormat> automaticFormats() const;
    std::optional<QString> suggestedName() const;
    QString automaticLabel() const;
    QString detailLine() const;
    static QString previousText(const DownloadItem &previous);
    std::optional<MediaFormat> chosenFormat() const;
    std::optional<QString> chosenVideoCodec() const;
    std::optional<QString> problematicCodec() const;

    // Rows and sections.
    bool showsDownloadRow() const;
    QualityRow qualityRow() const;
    // The text of a quality row that is not a picker.
    QString qualityText() const;
    QList<Entry> qualityEntries() const;
    bool isDirect() const { return m_candidate.kind == MediaKind::direct; }
    // "MP4", or "Originale" for a file without an extension.
    QString directFormatText() const;
    bool showsCompatibleSwitch() const { return m_candidate.kind == MediaKind::extractor; }
    bool showsAudioRow() const;
    QList<AudioTrack> visibleAudioTracks() const;
    QList<Entry> audioEntries() const;
    bool showsAutoDubbedSwitch() const;
    bool showsMetadataSwitch() const { return m_candidate.kind == MediaKind::extractor; }
    bool showsSubtitles() const;
    QSet<QString> featuredSubtitleLanguages() const;
    static SubtitleGroups subtitleGroups(const QList<SubtitleTrack> &tracks, const QSet<QString> &featured);
    static bool subtitleTrackPrecedes(const SubtitleTrack &a, const SubtitleTrack &b);
    SubtitleGroups manualSubtitleGroups() const;
    SubtitleGroups automaticSubtitleGroups() const;
    bool hasAutomaticSubtitles() const;
    bool showsConversion() const { return problematicCodec().has_value(); }
    bool showsSecondConversion() const;
    // The name button can be used, and its tool tip.
    bool canUseSuggestedName() const;
    QString suggestedNameHelp() const;

    // --- Operations --------------------------------------------------------------

    void candidateChanged();
    // The segmented picker "Video" / "Solo audio".
    void setAudioOnly(bool on);
    void useSuggestedName();
    void codecChanged();
    void autoDubbedSwitched(bool on);
    void clearSubtitles();
    void setSubtitle(const SubtitleTrack &track, bool on);
    // A byte count as the file manager writes it.
    static QString sizeText(qint64 bytes);

signals:
    // Anything the form shows may have changed.
    void changed();

private:
    void sheetChanged();
    const MediaFormat *audioFormat() const;

    AddURLSheet &m_sheet;
    MediaCandidate m_candidate;
    bool m_showAllManual = false;
    bool m_showAllAutomatic = false;
    QString m_lastVideoFormat;
    bool m_showsAutoDubbed = true;
    bool m_shown = false;
    std::optional<QString> m_lastProblematic;
};
