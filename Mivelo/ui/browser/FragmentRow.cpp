#include "ui/browser/FragmentRow.h"

#include "app/main_window/DownloadRowText.h"

#include "base/Enumeration.h"
#include "ui/browser/FormatLine.h"
#include "ui/browser/SheetParts.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QFont fontScaledBy(QFont font, double factor)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

// A one-line label that shortens its text where asked as it narrows.
class ElidingLabel : public QLabel
{
public:
    ElidingLabel(QString text, Qt::TextElideMode mode, QWidget *parent)
        : QLabel(parent)
        , m_full(std::move(text))
        , m_mode(mode)
    {
        setTextFormat(Qt::PlainText);
        setMinimumWidth(0);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(m_full);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(m_full, m_mode, width()));
    }

private:
    QString m_full;
    Qt::TextElideMode m_mode;
};

QString host(const QUrl &url)
{
    return url.host(QUrl::FullyEncoded);
}

} // namespace

QString FragmentRow::title(const SniffedMedia &item, const std::optional<StreamDetails> &details)
{
    if (details && details->container)
        return tr("Video %1").arg(*details->container);
    const QString last = item.url.fileName(QUrl::FullyDecoded);
    if (!last.isEmpty())
        return last;
    return host(item.url);
}

QString FragmentRow::summary(const SniffedMedia &item, const std::optional<StreamDetails> &details)
{
    QStringList parts;
    parts.append(details && details->container ? *details->container : label(item.kind));
    if (details && details->size)
        parts.append(DownloadRowText::byteText(*details->size));
    return parts.join(QStringLiteral(" · "));
}

FragmentRow::FragmentRow(SniffedMedia item, std::optional<StreamDetails> details, std::function<void()> download,
                         QWidget *parent)
    : QWidget(parent)
    , m_item(std::move(item))
    , m_download(std::move(download))
{
    setObjectName(QStringLiteral("fragmentRow"));
    setToolTip(m_item.url.toString(QUrl::FullyEncoded));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *icon = new QLabel(this);
    icon->setFixedWidth(18);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(IconMap::pixmap(m_item.kind == MediaKind::direct ? QStringLiteral("film") : QStringLiteral("play.rectangle"),
                                    DraculaTheme::secondaryText(), 15, devicePixelRatioF()));
    row->addWidget(icon);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new ElidingLabel(title(m_item, details), Qt::ElideMiddle, this));
    auto *line = new QHBoxLayout;
    line->setSpacing(0);
    auto *kind = new QLabel(summary(m_item, details) + QStringLiteral(" · "), this);
    kind->setTextFormat(Qt::PlainText);
    kind->setFont(fontScaledBy(font(), 0.85));
    SheetParts::setTextColor(kind, DraculaTheme::secondaryText());
    line->addWidget(kind);
    auto *where = new ElidingLabel(host(m_item.url), Qt::ElideLeft, this);
    where->setFont(fontScaledBy(font(), 0.85));
    SheetParts::setTextColor(where, DraculaTheme::secondaryText());
    line->addWidget(where, 1);
    texts->addLayout(line);
    row->addLayout(texts, 1);
    row->addSpacing(4);

    auto *button = new QToolButton(this);
    button->setObjectName(QStringLiteral("fragmentDownload"));
    button->setText(tr("Scarica"));
    button->setAccessibleName(button->text());
    button->setToolTip(tr("Scarica questo flusso"));
    button->setAutoRaise(true);
    button->setIcon(IconMap::icon(QStringLiteral("arrow.down.circle.fill"), DraculaTheme::foreground(), 20));
    button->setIconSize(QSize(20, 20));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(button, &QToolButton::clicked, this, [this] {
        if (m_download)
            m_download();
    });
    row->addWidget(button);
}

void FragmentRow::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(tr("Scarica"), this, [this] {
        if (m_download)
            m_download();
    });
    menu.addSeparator();
    const QString address = m_item.url.toString(QUrl::FullyEncoded);
    menu.addAction(tr("Copia URL"), this, [address] {
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(address);
    });
    menu.exec(event->globalPos());
}
