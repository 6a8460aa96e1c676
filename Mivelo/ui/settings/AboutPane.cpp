/*
 * Stacks the application's icon, name and version, three information cards, a feedback button and
 * a foot with the website and credits. Nothing here opens an address itself: the support button,
 * the feedback button and the website link all pass a URL to the one callback given to the
 * constructor. The texts and addresses that need deriving come from AboutInfo, and the layout is
 * built once and not updated later.
 */
#include "ui/settings/AboutPane.h"

#include "app/settings/AboutInfo.h"
#include "app/shell/WindowManagement.h"
#include "ui/settings/InfoCard.h"
#include "ui/settings/SettingsForm.h"
#include "ui/theme/DraculaButton.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

AboutPane::AboutPane(OpenURL openURL, bool checksForUpdates, QWidget *parent)
    : QWidget(parent), m_openURL(std::move(openURL))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(12);

    auto *header = new QVBoxLayout;
    header->setSpacing(2);
    auto *icon = new QLabel;
    const QIcon appIcon = QApplication::windowIcon();
    // Without an application icon the pane draws its own symbol, so the header is never left
    // blank. Both are asked for at 64 pixels.
    icon->setPixmap(appIcon.isNull() ? IconMap::pixmap(QStringLiteral("arrow.down.circle"), DraculaTheme::purple(), 64,
                                                       devicePixelRatioF())
                                     : appIcon.pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    header->addWidget(icon);
    auto *name = new QLabel(QStringLiteral("Mivelo"));
    name->setFont(DraculaTheme::titleFont(34));
    name->setAlignment(Qt::AlignCenter);
    header->addWidget(name);
    m_version = new QLabel(tr("Versione %1").arg(WindowManagement::appVersionString()));
    // Shown literally: by default a label guesses whether its text is markup.
    m_version->setTextFormat(Qt::PlainText);
    m_version->setAlignment(Qt::AlignCenter);
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SettingsForm::setTextColor(m_version, DraculaTheme::secondaryText());
    header->addWidget(m_version);
    layout->addLayout(header);

    // The flag is used only here, to pick the privacy text; it neither starts nor stops an update
    // check.
    layout->addWidget(new InfoCard(
        QStringLiteral("lock.shield"), DraculaTheme::green(), tr("Gratuita e completamente anonima"),
        AboutInfo::privacyText(checksForUpdates)));
    layout->addWidget(new InfoCard(QStringLiteral("exclamationmark.shield"), DraculaTheme::pink(),
                                   tr("Usalo con rispetto"),
                                   tr("Scarica solo ciò che hai il diritto di salvare. Mivelo non ospita contenuti: "
                                      "dell'uso di ciò che scarichi rispondi tu.")));
    auto *support = new DraculaButton(tr("Offrimi un caffè"), DraculaButtonStyle::Kind::support);
    support->setSymbol(QStringLiteral("cup.and.heat.waves"));
    support->setToolTip(AboutInfo::supportURL().toString());
    m_support = support;
    // Captures the pane, not the callback, so m_openURL is read at the time of the click. With an
    // empty callback the click does nothing.
    connect(support, &QPushButton::clicked, this, [this] {
        if (m_openURL)
            m_openURL(AboutInfo::supportURL());
    });
    // The button is handed to the card, which is why it isn't added to this layout as the feedback
    // button is.
    layout->addWidget(new InfoCard(QStringLiteral("cup.and.heat.waves.fill"), DraculaTheme::orange(),
                                   tr("Sostieni Mivelo"), tr("Se ti è utile, offrimi un caffè."), support));

    auto *feedback = new DraculaButton(tr("Invia feedback e suggerimenti"), DraculaButtonStyle::Kind::prominent);
    feedback->setSymbol(QStringLiteral("envelope"));
    feedback->setMinimumLabelWidth(240);
    feedback->setToolTip(tr("Scrivi a %1, con la versione di Mivelo e del sistema")
                             .arg(QString::fromLatin1(AboutInfo::feedbackAddress))
                             .toHtmlEscaped());
    m_feedback = feedback;
    connect(feedback, &QPushButton::clicked, this, [this] {
        // The mail address with its version details is put together at the click, not when the
        // pane is built.
        if (m_openURL)
            m_openURL(AboutInfo::feedbackMailURL(WindowManagement::appVersionString(), AboutInfo::systemVersion()));
    });
    layout->addSpacing(2);
    // Aligned to the centre, the button keeps its own width instead of filling the pane as the
    // cards do.
    layout->addWidget(feedback, 0, Qt::AlignHCenter);

    auto *foot = new QVBoxLayout;
    foot->setSpacing(2);
    auto *links = new QHBoxLayout;
    links->setSpacing(6);
    links->addStretch(1);
    // All three values go into one arg call, which replaces the markers in a single pass. With
    // chained calls a percent code in the encoded address, such as %20, could be taken for a
    // marker. The link shows just the host, while its target is the full address.
    auto *website = new QLabel(QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none\">%3</a>")
                                   .arg(AboutInfo::websiteURL().toString(QUrl::FullyEncoded), DraculaTheme::cyan().name(),
                                        AboutInfo::websiteURL().host().toHtmlEscaped()));
    website->setTextFormat(Qt::RichText);
    website->setCursor(Qt::PointingHandCursor);
    // QLabel doesn't open links itself unless told to; it only reports the click, so the website
    // takes the same way out as the buttons.
    connect(website, &QLabel::linkActivated, this, [this](const QString &link) {
        if (m_openURL)
            m_openURL(QUrl(link));
    });
    links->addWidget(website);
    const QString notice = AboutInfo::notice();
    // The dot only separates the link from the notice, so it is left out together with an empty
    // notice.
    if (!notice.isEmpty()) {
        auto *dot = new QLabel(QStringLiteral("·"));
        SettingsForm::setTextColor(dot, DraculaTheme::tertiaryText());
        links->addWidget(dot);
        auto *noticeLabel = new QLabel(notice);
        noticeLabel->setTextFormat(Qt::PlainText);
        SettingsForm::setTextColor(noticeLabel, DraculaTheme::secondaryText());
        links->addWidget(noticeLabel);
    }
    links->addStretch(1);
    foot->addLayout(links);
    auto *credits = new QLabel(tr("Software libero usato: yt-dlp, FFmpeg, deno, Qt e il carattere Space Grotesk."));
    credits->setTextFormat(Qt::PlainText);
    // Lets the long line break, so that it doesn't set the minimum width of the whole pane.
    credits->setWordWrap(true);
    credits->setAlignment(Qt::AlignCenter);
    credits->setFont(SettingsForm::captionFont());
    SettingsForm::setTextColor(credits, DraculaTheme::tertiaryText());
    foot->addWidget(credits);
    layout->addLayout(foot);
}
