/*
 * Declares a scroll area that keeps its own SingleVideoOptions together with the widgets that show
 * it. The form is a member held by value, while the sheet is only referred to, so the two have
 * different lifetimes. Outside code can reach the form through form(), call refresh() on the view,
 * and get at single widgets through const accessors that return the stored pointers.
 */
#pragma once

#include "app/add_sheet/SingleVideoOptions.h"

#include <QScrollArea>

class AddURLSheet;
class CandidateThumbnail;
class FormSection;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class SegmentedControl;

// The add sheet's form for the one video it found: the video's header, the
// file name, the section "Video" (video or audio only, quality, format,
// audio track, metadata), the conversion question for codecs that common
// players handle badly, and the subtitles. The logic is SingleVideoOptions;
// this view shows it and passes the user's changes on.
class SingleVideoOptionsView : public QScrollArea
{
    Q_OBJECT

public:
    // The sheet is kept as a reference, so it has to outlive this view. Without a parent, the
    // caller owns the view and must delete it.
    SingleVideoOptionsView(AddURLSheet &sheet, const MediaCandidate &candidate, QWidget *parent = nullptr);

    // Gives the live form, not a copy; the reference is valid only as long as the view exists.
    SingleVideoOptions &form() { return m_form; }
    void refresh();

    // Const for the view only: the widget behind the pointer can still be changed. The pointer is
    // null as long as the widget has not been made.
    QLineEdit *nameField() const { return m_name; }
    QPushButton *suggestedNameButton() const { return m_suggested; }
    SegmentedControl *downloadPicker() const { return m_download; }
    QComboBox *qualityPicker() const { return m_quality; }
    QLabel *qualityText() const { return m_qualityText; }
    QComboBox *containerPicker() const { return m_container; }
    QComboBox *audioFormatPicker() const { return m_audioFormat; }
    QComboBox *audioPicker() const { return m_audio; }
    QCheckBox *autoDubbedSwitch() const { return m_autoDubbed; }
    QCheckBox *compatibleSwitch() const { return m_compatible; }
    FormSection *conversionSection() const { return m_conversion; }
    FormSection *keepSection() const { return m_keep; }
    QCheckBox *convertSwitch() const { return m_convert; }
    QCheckBox *deleteOriginalSwitch() const { return m_deleteOriginal; }
    FormSection *subtitlesSection() const { return m_subtitles; }
    QPushButton *noSubtitlesButton() const { return m_noSubtitles; }
    QComboBox *subtitleModePicker() const { return m_subtitleMode; }
    // Returns a copy of the list, so adding or removing entries in it leaves the view's list
    // alone; the check boxes themselves are shared.
    QList<QCheckBox *> subtitleSwitches() const { return m_subtitleSwitches; }
    QToolButton *manualGroupButton() const { return m_manualGroup; }
    QToolButton *automaticGroupButton() const { return m_automaticGroup; }
    QWidget *previousRow() const { return m_previous; }
    // The texts of a picker's entries (a divider is empty).
    static QStringList entries(const QComboBox *picker);

private:
    void buildHeader(QWidget *content);
    void buildName(QWidget *content);
    void buildVideo(QWidget *content);
    void buildConversion(QWidget *content);
    void buildSubtitles(QWidget *content);
    QWidget *subtitleRow(const SubtitleTrack &track, QWidget *parent);
    QWidget *disclosure(const QString &title, const QList<SubtitleTrack> &tracks, bool automatic, QWidget *parent,
                        QToolButton **button);

    AddURLSheet &m_sheet;
    // Destroyed with this class's members, before the QWidget base deletes the child widgets, so
    // nothing that runs while those children are deleted may use the form.
    SingleVideoOptions m_form;
    // The widget pointers start as null, so a test for null works even before the matching widget
    // is built.
    QLabel *m_previousText = nullptr;
    QWidget *m_previous = nullptr;
    QLineEdit *m_name = nullptr;
    QPushButton *m_suggested = nullptr;
    FormSection *m_video = nullptr;
    QWidget *m_downloadRow = nullptr;
    SegmentedControl *m_download = nullptr;
    QWidget *m_qualityRow = nullptr;
    QComboBox *m_quality = nullptr;
    QLabel *m_qualityText = nullptr;
    QWidget *m_formatRow = nullptr;
    QComboBox *m_container = nullptr;
    QComboBox *m_audioFormat = nullptr;
    QLabel *m_formatText = nullptr;
    QWidget *m_compatibleRow = nullptr;
    QCheckBox *m_compatible = nullptr;
    QWidget *m_audioRow = nullptr;
    QComboBox *m_audio = nullptr;
    QWidget *m_autoDubbedRow = nullptr;
    QCheckBox *m_autoDubbed = nullptr;
    QWidget *m_metadataRow = nullptr;
    QCheckBox *m_metadata = nullptr;
    FormSection *m_conversion = nullptr;
    QCheckBox *m_convert = nullptr;
    QLabel *m_convertDescription = nullptr;
    QCheckBox *m_rememberConvert = nullptr;
    FormSection *m_keep = nullptr;
    QCheckBox *m_deleteOriginal = nullptr;
    QCheckBox *m_rememberKeep = nullptr;
    FormSection *m_subtitles = nullptr;
    QPushButton *m_noSubtitles = nullptr;
    QComboBox *m_subtitleMode = nullptr;
    QList<QCheckBox *> m_subtitleSwitches;
    QToolButton *m_manualGroup = nullptr;
    QWidget *m_manualGroupContent = nullptr;
    QToolButton *m_automaticGroup = nullptr;
    QWidget *m_automaticGroupContent = nullptr;
};
