/*
 * Draws the address suggestions as a rounded card of clickable rows on a translucent widget whose
 * margins hold the shadow. When the model's suggestions change, rebuild() replaces the rows and
 * ends with refreshSelection(); a change of the selected index alone runs only refreshSelection(),
 * so the rows stay. The model owns the index, and a row just stores whether it is highlighted. A
 * click hands the row's address back to the model through go().
 */
#include "ui/browser/AddressSuggestions.h"

#include "browser/BrowserModel.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// One suggestion: icon, title over address, highlighted while selected.
class SuggestionRow : public QAbstractButton
{
public:
    SuggestionRow(BrowserLibrary::Site site, bool favorite, QWidget *parent)
        : QAbstractButton(parent)
        , m_site(std::move(site))
        , m_favorite(favorite)
    {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(AddressSuggestions::rowTitle(m_site));
    }

    const BrowserLibrary::Site &site() const { return m_site; }
    void setSelected(bool on)
    {
        // Repaints only on a real change, since refreshSelection() calls this on every row each
        // time the selection moves.
        if (on != m_selected) {
            m_selected = on;
            update();
        }
    }

    QSize sizeHint() const override
    {
        QFont caption = font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        // The height must match paintEvent(): 6 above and 6 below, the title line, a gap of 1 and
        // the caption line. With line heights of 16 and 14 that makes 12 + 16 + 1 + 14 = 43.
        return {200, 12 + fontMetrics().height() + 1 + QFontMetrics(caption).height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_selected) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 8, 8);
            painter.fillPath(shape, DraculaTheme::currentLine());
        }
        const QRect inner = rect().adjusted(12, 6, -12, -6);
        const QString symbol = m_favorite ? QStringLiteral("star.fill") : QStringLiteral("clock");
        const QColor tint = m_favorite ? DraculaTheme::orange() : DraculaTheme::secondaryText();
        const QPixmap icon = IconMap::pixmap(symbol, tint, 14, devicePixelRatioF());
        painter.drawPixmap(inner.left() + 1, inner.center().y() - 7, icon);

        // The 14-pixel icon sits in a slot 16 wide, followed by a gap of 10; with inner starting
        // at 12 the text begins at 38.
        const int textLeft = inner.left() + 16 + 10;
        const int textWidth = inner.right() - textLeft;
        QFont caption = font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        const QFontMetrics titleMetrics = fontMetrics();
        const QFontMetrics captionMetrics(caption);
        painter.setPen(DraculaTheme::foreground());
        painter.drawText(QRect(textLeft, inner.top(), textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         titleMetrics.elidedText(AddressSuggestions::rowTitle(m_site), Qt::ElideRight, textWidth));
        painter.setFont(caption);
        painter.setPen(DraculaTheme::secondaryText());
        painter.drawText(QRect(textLeft, inner.top() + titleMetrics.height() + 1, textWidth, captionMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         captionMetrics.elidedText(m_site.url.toString(QUrl::FullyEncoded), Qt::ElideMiddle, textWidth));
    }

private:
    BrowserLibrary::Site m_site;
    bool m_favorite;
    bool m_selected = false;
};

} // namespace

AddressSuggestions::AddressSuggestions(BrowserModel &browser, QWidget *parent)
    : QWidget(parent)
    , m_browser(browser)
{
    setObjectName(QStringLiteral("addressSuggestions"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    m_column = new QVBoxLayout(this);
    // Room for the shadow around the list.
    m_column->setContentsMargins(6 + 12, 6 + 6, 6 + 12, 6 + 18);
    m_column->setSpacing(0);
    connect(&browser, &BrowserModel::suggestionsChanged, this, &AddressSuggestions::rebuild);
    connect(&browser, &BrowserModel::selectedSuggestionChanged, this, &AddressSuggestions::refreshSelection);
    rebuild();
}

QString AddressSuggestions::rowTitle(const BrowserLibrary::Site &site)
{
    return site.shownTitle();
}

void AddressSuggestions::rebuild()
{
    qDeleteAll(m_rows);
    m_rows.clear();
    for (const BrowserLibrary::Site &site : m_browser.suggestions()) {
        auto *row = new SuggestionRow(site, m_browser.library().isFavorite(site.url), this);
        // The lambda keeps its own copy of the address, so a click does not depend on the model's
        // list, which may have changed by then.
        connect(row, &QAbstractButton::clicked, this, [this, url = site.url] {
            m_browser.go(url.toString(QUrl::FullyEncoded));
        });
        m_column->addWidget(row);
        m_rows.append(row);
    }
    // New rows start unselected, so the current index has to be applied again.
    refreshSelection();
    adjustSize();
}

// An index that matches no row leaves them all plain. The cast holds because rebuild() puts
// nothing but SuggestionRow objects in m_rows.
void AddressSuggestions::refreshSelection()
{
    const int selected = m_browser.selectedSuggestionIndex();
    for (int i = 0; i < m_rows.size(); ++i)
        static_cast<SuggestionRow *>(m_rows[i])->setSelected(i == selected);
}

void AddressSuggestions::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The constructor's margins are these insets plus 6, which leaves 6 of padding between the
    // card and its rows.
    const QRectF card = QRectF(rect()).adjusted(12, 6, -12, -18);
    // A soft shadow: rings of falling opacity, 6 down.
    for (int ring = 12; ring > 0; ring -= 2) {
        QPainterPath shadow;
        // The largest ring just fits the widget: its top is at 6 + 6 - 12 = 0, and below the card
        // the 18 left free equals 6 + 12. A larger offset or ring needs larger margins, or the
        // shadow is cut off.
        const QRectF area = card.translated(0, 6).adjusted(-ring, -ring, ring, ring);
        shadow.addRoundedRect(area, 12 + ring, 12 + ring);
        // The rings overlap, so the shade adds up toward the card: the outermost has an alpha of
        // 2, the innermost 14.
        painter.fillPath(shadow, QColor(0, 0, 0, int(255 * 0.35 * (12 - ring + 2) / 12.0 / 6.0)));
    }
    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    painter.fillPath(shape, DraculaTheme::panel());
    QPainterPath border;
    border.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
    painter.setPen(QPen(QColor(255, 255, 255, int(255 * 0.08)), 1));
    painter.drawPath(border);
}
