#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class SegmentedControl;
class ToggleSwitch;
class UserDefaults;

// The settings' Format pane: video or audio only, the preferred video
// quality (kept while audio only is on), the container, H.264 and AAC, the
// conversion of videos common players cannot open, the audio format, and
// the extras. The rules of the audio switch are FormatSettingsRules'.
class FormatPane : public QWidget
{
    Q_OBJECT

public:
    FormatPane(UserDefaults &defaults, bool hardwareAV1Decoder, QWidget *parent = nullptr);

    SegmentedControl *downloadKind() const { return m_kind; }
    QComboBox *qualityPicker() const { return m_quality; }
    QComboBox *containerPicker() const { return m_container; }
    QComboBox *conversionPicker() const { return m_conversion; }
    QComboBox *keepOriginalPicker() const { return m_keepOriginal; }
    QComboBox *audioFormatPicker() const { return m_audioFormat; }
    QLabel *conversionFooter() const { return m_footer; }

private:
    void reload();

    UserDefaults &m_defaults;
    SegmentedControl *m_kind = nullptr;
    QComboBox *m_quality = nullptr;
    QComboBox *m_container = nullptr;
    ToggleSwitch *m_compatible = nullptr;
    QComboBox *m_conversion = nullptr;
    QComboBox *m_keepOriginal = nullptr;
    QLabel *m_footer = nullptr;
    QComboBox *m_audioFormat = nullptr;
    ToggleSwitch *m_metadata = nullptr;
    ToggleSwitch *m_singleVideo = nullptr;
};
