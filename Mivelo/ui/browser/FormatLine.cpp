/*
 * Shows one video format as a row: title, optional badge and spinner, details, size and a download
 * button. The static functions turn a VideoFormat into texts and need no widget; the constructor
 * lays those texts out once. After that only two things change: setAdded switches the button
 * between arrow and check mark, and placeBadge moves the badge between the title's row and the row
 * below as the width changes. The work itself is done by the two callbacks given to the
 * constructor.
 */
#include "ui/browser/FormatLine.h"

#include "app/main_window/DownloadRowText.h"

#include "ui/browser/SheetParts.h"
#include "ui/browser/TabularLabel.h"
#include "ui/theme/ClampedLabel.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/TintedPlate.h"
#include "ui/theme/IconMap.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One value for all lines. It is read when a download starts, so a change does not affect marks
// already showing.
std::chrono::milliseconds sharedAddedMark{2000};

const QString separator = QStringLiteral(" · ");

} // namespace

std::chrono::milliseconds FormatLine::addedMarkDuration()
{
    return sharedAddedMark;
}

void FormatLine::setAddedMarkDuration(std::chrono::milliseconds duration)
{
    sharedAddedMark = duration;
}

std::optional<QString> FormatLine::resolutionText(std::optional<int> width, std::optional<int> height)
{
    // Without a height there is no text, even if the width is known; callers then fall back to
    // another title.
    if (!height)
        return std::nullopt;
    QString text = width ? QStringLiteral("%1×%2").arg(*width).arg(*height) : QStringLiteral("%1p").arg(*height);
    // The larger limit is tested first, or 8K would be labelled 4K. 3840 by 2160 gives "3840×2160
    // 4K", a height of 720 alone gives "720p". Only the height decides the suffix.
    if (*height >= 4320)
        text += QStringLiteral(" 8K");
    else if (*height >= 2160)
        text += QStringLiteral(" 4K");
    return text;
}

QString FormatLine::title(const VideoFormat &format)
{
    using Kind = VideoFormat::Kind;
    const std::optional<QString> resolution = resolutionText(format.width, format.height);
    switch (format.kind) {
    case Kind::best:
        // The resolution is left out here on purpose; detailParts puts it first in the details for
        // this kind.
        return tr("Qualità migliore");
    case Kind::quality:
    case Kind::stream:
        return resolution ? *resolution : tr("Flusso %1").arg(format.container.value_or(QString()));
    case Kind::file:
        return resolution ? *resolution : tr("File %1").arg(format.container.value_or(QStringLiteral("video")));
    case Kind::audio:
        return tr("Solo audio");
    case Kind::pending:
        return tr("Analisi in corso…");
    }
    // Reached only by a value outside the listed kinds. The switch has no default, so a compiler
    // can warn when a new kind is not handled.
    return QString();
}

QStringList FormatLine::detailParts(const VideoFormat &format)
{
    using Kind = VideoFormat::Kind;
    QStringList parts;
    const QString container = format.container.value_or(QString());
    switch (format.kind) {
    case Kind::best:
        if (const std::optional<QString> resolution = resolutionText(format.width, format.height))
            parts.append(*resolution);
        parts.append(tr("Playlist %1").arg(container));
        break;
    case Kind::quality:
        parts.append(tr("Dalla playlist %1").arg(container));
        break;
    case Kind::file:
        parts.append(tr("File %1 completo").arg(container));
        break;
    case Kind::stream:
        // Without a height the title already names the container, so the details say that nothing
        // more is known instead of repeating it.
        parts.append(format.height ? container : tr("Dettagli non disponibili"));
        break;
    case Kind::audio:
    case Kind::pending:
        parts.append(container);
        break;
    }
    // The codec and the subtitle note follow for every kind, after the part chosen above.
    if (format.codec)
        parts.append(*format.codec);
    if (format.withoutSubtitles)
        parts.append(tr("Senza sottotitoli"));
    return parts;
}

std::optional<QString> FormatLine::sizeText(const VideoFormat &format)
{
    // An exact size wins over an estimate, which is marked with "~". With neither, the constructor
    // adds no size label at all.
    if (format.size)
        return DownloadRowText::byteText(*format.size);
    if (format.estimatedSize)
        return u'~' + DownloadRowText::byteText(*format.estimatedSize);
    return std::nullopt;
}

FormatLine::FormatLine(VideoFormat format, std::function<void()> rename, std::function<void()> download,
                       QWidget *parent)
    : QWidget(parent)
    , m_format(std::move(format))
    , m_rename(std::move(rename))
    , m_download(std::move(download))
{
    setObjectName(QStringLiteral("formatLine"));
    setToolTip(m_format.item.url.toString(QUrl::FullyEncoded));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 7, 0, 7);
    row->setSpacing(8);

    auto *texts = new QVBoxLayout;
    m_texts = texts;
    texts->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    m_titleRow = titleRow;
    titleRow->setSpacing(6);
    // The title is fixed at construction from m_format; a changed format needs a new line.
    m_title = new TabularLabel(title(m_format), this);
    m_title->setObjectName(QStringLiteral("formatTitle"));
    m_title->setFont(SheetParts::scaled(font(), 1.0, QFont::DemiBold));
    titleRow->addWidget(m_title);
    // The badge starts in the title's row, right after the title; placeBadge moves it once the
    // real width is known.
    if (m_format.recommended) {
        TintedPlate *badge = TintedPlate::capsuleLabel(tr("Consigliato"), DraculaTheme::purple(),
                                                       TintedPlate::tint(DraculaTheme::purple(), 0.18),
                                                       SheetParts::scaled(font(), 0.78, QFont::DemiBold),
                                                       QMargins(6, 1, 6, 1), this);
        badge->label()->setObjectName(QStringLiteral("recommendedBadge"));
        m_badge = badge;
        titleRow->addWidget(m_badge);
    }
    if (m_format.kind == VideoFormat::Kind::pending) {
        auto *spinner = new QProgressBar(this);
        // A range of 0 to 0 turns the bar into a busy indicator without a percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(28, 6);
        titleRow->addWidget(spinner);
        m_spinner = spinner;
    }
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    // Where the badge goes when the title leaves it no room.
    m_badgeRow = new QHBoxLayout;
    // This row holds only a stretch until placeBadge puts the badge in front of it, which keeps
    // the badge to the left.
    m_badgeRow->setSpacing(0);
    m_badgeRow->addStretch(1);
    texts->addLayout(m_badgeRow);
    // At most two lines; more ends in "…".
    m_detail = new ClampedLabel(detailParts(m_format).join(separator), 2, this);
    m_detail->setObjectName(QStringLiteral("formatDetail"));
    m_detail->setFont(SheetParts::scaled(font(), 0.85));
    SheetParts::setTextColor(m_detail, DraculaTheme::secondaryText());
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    row->addSpacing(4);

    if (const std::optional<QString> size = sizeText(m_format)) {
        auto *sizeLabel = new TabularLabel(*size, this);
        sizeLabel->setObjectName(QStringLiteral("formatSize"));
        // The size is never shortened; the title gives way first.
        sizeLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        sizeLabel->setFont(SheetParts::scaled(font(), 1.0, QFont::DemiBold));
        // A size without an exact value is an estimate, and is set apart by the dimmer colour and
        // a tooltip.
        if (!m_format.size) {
            SheetParts::setTextColor(sizeLabel, DraculaTheme::secondaryText());
            sizeLabel->setToolTip(tr("Stima dalla velocità media dichiarata dalla playlist"));
        }
        row->addWidget(sizeLabel);
    }

    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("formatDownload"));
    m_button->setText(tr("Scarica"));
    // The button shows only its icon, so the name is given to assistive tools explicitly.
    m_button->setAccessibleName(m_button->text());
    m_button->setToolTip(tr("Scarica questo formato"));
    m_button->setAutoRaise(true);
    m_button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_button->setIconSize(QSize(22, 22));
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(m_button, &QToolButton::clicked, this, &FormatLine::startDownload);
    row->addWidget(m_button);
    // Gives the button its first icon and enabled state, so it must come after the button is
    // created.
    setAdded(false);
}

QString FormatLine::detailText() const
{
    // Returns the whole text, not the two lines that may be cut on screen.
    return m_detail->fullText();
}

void FormatLine::setAdded(bool added)
{
    m_added = added;
    const QString symbol = added ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("arrow.down.circle.fill");
    QIcon icon;
    for (const qreal scale : {1.0, 2.0}) {
        // Pixmaps are added for scales 1 and 2 so the icon stays sharp on dense screens. The
        // disabled state gets its own pixmap, since Qt would otherwise derive a greyed one from
        // the normal icon.
        icon.addPixmap(IconMap::pixmap(symbol, DraculaTheme::green(), 22, scale), QIcon::Normal);
        // The check mark stays green while the button waits.
        icon.addPixmap(IconMap::pixmap(symbol, added ? DraculaTheme::green() : DraculaTheme::comment(), 22, scale),
                       QIcon::Disabled);
    }
    m_button->setIcon(icon);
    // The button is disabled while the mark shows, which keeps a second click from starting the
    // download twice. For a pending format it stays disabled after the mark is cleared too.
    m_button->setEnabled(!added && m_format.kind != VideoFormat::Kind::pending);
}

void FormatLine::startDownload()
{
    if (m_download)
        m_download();
    // The mark appears whether or not a callback was given. The timer is tied to this object, so
    // it does not fire if the line is destroyed first.
    setAdded(true);
    // Each start resets the mark on its own, 2 s after it began.
    QTimer::singleShot(sharedAddedMark, this, [this] { setAdded(false); });
}

void FormatLine::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBadge();
}

void FormatLine::placeBadge()
{
    if (!m_badge)
        return;
    // The texts' column takes what the size and the button leave, wherever
    // the badge stands, so the choice does not swing back and forth.
    int needed = m_title->sizeHint().width() + m_titleRow->spacing() + m_badge->sizeHint().width();
    if (m_spinner)
        needed += m_titleRow->spacing() + m_spinner->width();
    const bool below = needed > m_texts->geometry().width();
    // Nothing is touched unless the choice changes, as each move makes the layouts run again.
    if (below == m_badgeBelow)
        return;
    m_badgeBelow = below;
    // Removed from both rows, since removing a widget from a layout that does not hold it does
    // nothing. That spares asking where it stands.
    m_titleRow->removeWidget(m_badge);
    m_badgeRow->removeWidget(m_badge);
    // Index 0 puts it before the stretch in the lower row; index 1 in the title's row puts it
    // between the title and the spinner or stretch.
    if (below)
        m_badgeRow->insertWidget(0, m_badge);
    else
        m_titleRow->insertWidget(1, m_badge);
}

void FormatLine::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(tr("Scarica"), this, &FormatLine::startDownload);
    menu.addAction(tr("Rinomina il video…"), this, [this] {
        if (m_rename)
            m_rename();
    });
    menu.addSeparator();
    // The same encoded form as in the tooltip, copied into the lambda so the action does not
    // depend on m_format.
    const QString address = m_format.item.url.toString(QUrl::FullyEncoded);
    menu.addAction(tr("Copia URL"), this, [address] {
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(address);
    });
    menu.exec(event->globalPos());
}
