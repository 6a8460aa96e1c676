/*
 * Builds the form once in the constructor and afterwards lets the stored defaults drive it. A
 * user's choice is written to the defaults, either directly or through FormatSettingsRules for the
 * audio switch and the video quality. The changed signal then leads to reload, which reads the
 * values back into the controls. A change made elsewhere shows up by the same path.
 */
#include "ui/settings/FormatPane.h"

#include "app/settings/FormatSettingsRules.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "ui/settings/SettingsControls.h"
#include "ui/settings/SettingsForm.h"
#include "ui/settings/ToggleSwitch.h"
#include "ui/theme/SegmentedControl.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

using SettingsControls::boundToggle;
using SettingsControls::display;
using SettingsControls::picker;
using SettingsControls::storeOnChoice;

FormatPane::FormatPane(UserDefaults &defaults, bool hardwareAV1Decoder, QWidget *parent)
    : QWidget(parent), m_defaults(defaults)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm(this);
    layout->addWidget(form);

    SettingsForm::Section &kind = form->addSection();
    // Index 0 is video and index 1 audio only; the handler below and reload both rely on this
    // order.
    m_kind = new SegmentedControl({tr("Video"), label(QualityPreset::audioOnly)}, SegmentedControl::Look::pane);
    kind.addRow(tr("Scarica"), m_kind);
    connect(m_kind, &SegmentedControl::activated, this, [this](int index) {
        if (index == 1)
            FormatSettingsRules::chooseAudioOnly(m_defaults);
        else
            FormatSettingsRules::chooseVideo(m_defaults);
    });

    SettingsForm::Section &video = form->addSection(tr("Video"));
    // Filled from videoCases rather than from the whole preset type, because audio only belongs to
    // the switch above.
    m_quality = picker(Settings::videoCases());
    video.addRow(tr("Qualità preferita"), m_quality);
    // QComboBox emits activated for a user's choice and not when code sets the index, so reload
    // does not write back through here. The item's data holds the raw value; text that matches no
    // preset leaves the defaults alone.
    connect(m_quality, &QComboBox::activated, this, [this] {
        if (const auto quality = fromRawValue<QualityPreset>(m_quality->currentData().toString()))
            FormatSettingsRules::chooseVideoQuality(*quality, m_defaults);
    });
    m_container = picker(allCases<VideoContainer>());
    video.addRow(tr("Contenitore"), m_container);
    storeOnChoice<VideoContainer>(m_container, m_defaults, this);
    m_compatible = boundToggle(m_defaults, SettingsKey::preferCompatibleCodecs, this);
    auto *compatibleRow = new QWidget;
    auto *compatibleLayout = new QHBoxLayout(compatibleRow);
    compatibleLayout->setContentsMargins(0, 6, 0, 6);
    compatibleLayout->addWidget(
        SettingsForm::titleWithDescription(tr("Preferisci H.264 e AAC"),
                                           tr("Massima compatibilità con lettori, telefoni e televisori. Su alcuni "
                                              "siti limita la risoluzione a 1080p.")),
        1);
    compatibleLayout->addWidget(m_compatible, 0, Qt::AlignVCenter);
    video.addWidgetRow(compatibleRow);

    SettingsForm::Section &conversion = form->addSection(tr("Video AV1 e VP9"));
    m_conversion = picker(allCases<AV1Conversion>());
    conversion.addRow(tr("Converti per i lettori più diffusi"), m_conversion);
    storeOnChoice<AV1Conversion>(m_conversion, m_defaults, this);
    m_keepOriginal = picker(allCases<AV1KeepOriginal>());
    conversion.addRow(tr("Cancella il file originale dopo la conversione"), m_keepOriginal);
    storeOnChoice<AV1KeepOriginal>(m_keepOriginal, m_defaults, this);
    // The text depends on the decoder flag alone, so it is set here once and reload leaves it out.
    m_footer = conversion.setFooter(FormatSettingsRules::conversionFooter(hardwareAV1Decoder));

    SettingsForm::Section &audio = form->addSection(tr("Audio"));
    m_audioFormat = picker(allCases<AudioFormat>());
    audio.addRow(tr("Formato per «Solo audio»"), m_audioFormat);
    storeOnChoice<AudioFormat>(m_audioFormat, m_defaults, this);

    SettingsForm::Section &extra = form->addSection(tr("Extra"));
    m_metadata = boundToggle(m_defaults, SettingsKey::embedMetadata, this);
    extra.addRow(tr("Incorpora titolo, copertina e capitoli"), m_metadata);
    m_singleVideo = boundToggle(m_defaults, SettingsKey::singleVideoFromPlaylistLinks, this);
    extra.addRow(tr("Dai link a un video in una playlist scarica solo quel video"), m_singleVideo);

    layout->addStretch(1);
    // Connected last, since reload uses the controls created above. The direct call fills them for
    // the first time.
    connect(&m_defaults, &UserDefaults::changed, this, &FormatPane::reload);
    reload();
}

void FormatPane::reload()
{
    m_kind->setCurrentIndex(FormatSettingsRules::isAudioOnly(m_defaults) ? 1 : 0);
    // Taken from the rules rather than from the stored preset directly, because the picker must
    // have a video quality to show even while audio only is on.
    display(m_quality, FormatSettingsRules::shownVideoQuality(m_defaults));
    display(m_container, Settings::current<VideoContainer>(m_defaults));
    display(m_compatible, m_defaults.boolean(SettingsKey::preferCompatibleCodecs));
    const AV1Conversion conversion = Settings::current<AV1Conversion>(m_defaults);
    display(m_conversion, conversion);
    display(m_keepOriginal, Settings::current<AV1KeepOriginal>(m_defaults));
    // The answer matters only with some conversion choices. For the others the picker is greyed
    // out but still shows its stored value.
    m_keepOriginal->setEnabled(FormatSettingsRules::keepOriginalEnabled(conversion));
    display(m_audioFormat, Settings::current<AudioFormat>(m_defaults));
    display(m_metadata, m_defaults.boolean(SettingsKey::embedMetadata));
    display(m_singleVideo, m_defaults.boolean(SettingsKey::singleVideoFromPlaylistLinks));
}
