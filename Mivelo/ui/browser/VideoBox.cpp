/*
 * Builds the box of one video from a MediaGroup: a header with the name and, when known, the
 * duration and subtitles, then a line per format with thin rules between them. Everything is built
 * once in the constructor, from values the box keeps as its own copies. User actions leave through
 * two callbacks: rename, reached from the header's menu and handed to each format line, and
 * download, bound to the format of its line.
 */
#include "ui/browser/VideoBox.h"

#include "base/TextHelpers.h"
#include "ui/browser/FormatLine.h"
#include "ui/browser/SheetParts.h"
#include "ui/browser/TabularLabel.h"
#include "ui/theme/ClampedLabel.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A symbol before a one-line text (its digits of equal width when `tabular`).
QWidget *iconLabel(const QString &symbol, const QString &text, const QColor &color, const QFont &font, QWidget *parent,
                   bool tabular = false)
{
    auto *label = new QWidget(parent);
    auto *row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    auto *icon = new QLabel(label);
    // The symbol is as tall as the font's ascent, so it grows with the text beside it.
    const int side = QFontMetrics(font).ascent();
    icon->setPixmap(IconMap::pixmap(symbol, color, side, label->devicePixelRatioF()));
    row->addWidget(icon);
    QLabel *words = tabular ? new TabularLabel(text, label) : new QLabel(text, label);
    // A QLabel left to itself guesses whether its text is rich text; this shows any markup in it
    // as typed.
    words->setTextFormat(Qt::PlainText);
    words->setFont(font);
    QPalette palette = words->palette();
    palette.setColor(QPalette::WindowText, color);
    words->setPalette(palette);
    row->addWidget(words);
    return label;
}

// The header answers right clicks over its whole rectangle.
class BoxHeader : public QWidget
{
public:
    BoxHeader(std::function<void()> rename, QWidget *parent)
        : QWidget(parent)
        , m_rename(std::move(rename))
    {
        // The class has no Q_OBJECT and so no translation context of its own; its strings go
        // through VideoBox::tr.
        setToolTip(VideoBox::tr("Clic destro per rinominare il video"));
    }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        QMenu menu(this);
        menu.addAction(VideoBox::tr("Rinomina il video…"), this, [this] {
            if (m_rename)
                m_rename();
        });
        menu.exec(event->globalPos());
    }

private:
    std::function<void()> m_rename;
};

} // namespace

std::optional<QString> VideoBox::durationText(std::optional<double> seconds)
{
    // A missing, negative, infinite or NaN duration gives no text; zero is a valid duration and is
    // formatted.
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0)
        return std::nullopt;
    return formatDuration(*seconds);
}

VideoBox::VideoBox(MediaGroup group, QString name, std::function<void()> rename,
                   std::function<void(const VideoFormat &)> download, QWidget *parent)
    : InspectorBox(parent)
    , m_group(std::move(group))
    , m_name(std::move(name))
{
    setObjectName(QStringLiteral("videoBox"));
    // The callback is copied, not moved, because each format line below is given it too.
    m_header = new BoxHeader(rename, this);
    auto *header = new QVBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(4);
    // At most three lines; a longer name ends in "…".
    auto *title = new ClampedLabel(m_name, 3, m_header);
    title->setObjectName(QStringLiteral("videoName"));
    title->setFont(SheetParts::scaled(font(), 1.0, QFont::Bold));
    header->addWidget(title);
    const std::optional<QString> duration = durationText(m_group.duration);
    // Without a duration and subtitles no row is added, so the header has no empty gap under the
    // name.
    if (duration || m_group.subtitles) {
        auto *facts = new QHBoxLayout;
        facts->setSpacing(12);
        if (duration) {
            QFont big = SheetParts::scaled(font(), 1.2, QFont::DemiBold);
            facts->addWidget(
                iconLabel(QStringLiteral("clock"), *duration, DraculaTheme::foreground(), big, m_header, true));
        }
        if (m_group.subtitles)
            facts->addWidget(iconLabel(QStringLiteral("captions.bubble"),
                                       tr("Sottotitoli %1").arg(m_group.subtitles->join(QStringLiteral(", "))),
                                       DraculaTheme::secondaryText(), SheetParts::scaled(font(), 0.92), m_header));
        // Takes up the spare width, so the facts stay together on the left.
        facts->addStretch(1);
        header->addLayout(facts);
    }
    column()->addWidget(m_header);

    auto *formats = new QVBoxLayout;
    formats->setSpacing(0);
    for (qsizetype i = 0; i < m_group.formats.size(); ++i) {
        const VideoFormat format = m_group.formats[i];
        // The rule goes before each format but the first: three formats get two rules.
        if (i > 0) {
            auto *line = new QFrame(this);
            line->setFrameShape(QFrame::NoFrame);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 0.08);"));
            formats->addWidget(line);
        }
        // The callback holds its own copies of download and the format, so it stays valid after
        // the constructor returns and each line downloads its own format.
        auto *formatLine = new FormatLine(format, rename, [download, format] {
            if (download)
                download(format);
        }, this);
        formats->addWidget(formatLine);
        // Kept in the order of m_group.formats, so the same index finds a format and its line.
        m_lines.append(formatLine);
    }
    column()->addLayout(formats);
}

QStringList VideoBox::headerTexts() const
{
    QStringList texts;
    // The search goes down through the nested icon-and-text widgets. Their icon labels hold a
    // pixmap and no text, which is why empty ones are skipped.
    for (QLabel *label : m_header->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            texts.append(label->text());
    }
    return texts;
}
