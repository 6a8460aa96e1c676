/*
 * Shows the favourite and recent sites of the browser's library as tiles in a scrolling column.
 * The page keeps no list of its own: when the library signals a change, it queues one rebuild that
 * throws the sections away and makes them again. Tiles paint their own copy of a site and report
 * input through signals, which addSection() connects to the model and the library. TileGrid
 * derives its columns and height from the width it is given. The rebuild waits for the event loop
 * because a tile's own signal may be what changed the library, and the rebuild deletes that tile.
 */
#include "ui/browser/StartPage.h"

#include "browser/BrowserModel.h"
#include "ui/browser/SheetParts.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"
#include "ui/theme/PlainLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int maximumContentWidth = 820;

void useSecondary(QLabel *label)
{
    // Works on a copy of the label's palette, so its other colours stay.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, DraculaTheme::secondaryText());
    label->setPalette(palette);
}

} // namespace

// --- Derived values ---------------------------------------------------------------

QString StartPage::hostKey(const QUrl &url)
{
    return BrowserLibrary::siteKey(url);
}

QString StartPage::displayName(const BrowserLibrary::Site &site)
{
    return site.shownTitle();
}

QString StartPage::initial(const QUrl &url)
{
    const QString key = hostKey(url);
    // An address that yields no key still gets a sign to draw on its tile.
    if (key.isEmpty())
        return QStringLiteral("?");
    // The first character, a surrogate pair included.
    const qsizetype length = key.at(0).isHighSurrogate() && key.size() > 1 ? 2 : 1;
    return key.left(length).toUpper();
}

int StartPage::colorIndex(const QString &hostKey)
{
    // Adds up the code points, so a key has the same colour in each run, which a seeded hash
    // wouldn't give. "abc" is 97 + 98 + 99 = 294, and 294 % 5 = 4, cyan; an empty key sums to 0,
    // orange.
    quint64 sum = 0;
    for (const char32_t scalar : hostKey.toUcs4())
        sum += scalar;
    return int(sum % 5);
}

QColor StartPage::tileColor(const QString &hostKey)
{
    switch (colorIndex(hostKey)) {
    case 0:
        return DraculaTheme::orange();
    case 1:
        return DraculaTheme::green();
    case 2:
        return DraculaTheme::purple();
    case 3:
        return DraculaTheme::pink();
    default:
        return DraculaTheme::cyan();
    }
}

// Gives a second line to the sites whose shown name isn't unique in the list. It counts the names
// first, then walks the sites again: "Home", "News", "Home" gives a hint, none, a hint. The result
// has the length and order of `sites`, since addSection() reads both with the same index.
QList<std::optional<QString>> StartPage::hints(const QList<BrowserLibrary::Site> &sites)
{
    QHash<QString, int> counts;
    for (const BrowserLibrary::Site &site : sites)
        ++counts[displayName(site)];
    QList<std::optional<QString>> result;
    result.reserve(sites.size());
    for (const BrowserLibrary::Site &site : sites) {
        if (counts.value(displayName(site)) > 1)
            result.append(site.fallbackTitle());
        else
            result.append(std::nullopt);
    }
    return result;
}

// --- The page -----------------------------------------------------------------------

StartPage::StartPage(BrowserModel &browser, Opener open, QWidget *parent)
    : QScrollArea(parent)
    , m_browser(browser)
    , m_open(std::move(open))
{
    setObjectName(QStringLiteral("startPage"));
    // The page follows the width of the viewport, which is what makes the grids work out their
    // columns again; it has no horizontal scrolling to fall back on.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette background = palette();
    background.setColor(QPalette::Window, DraculaTheme::background());
    background.setColor(QPalette::Base, DraculaTheme::background());
    setPalette(background);
    setAutoFillBackground(true);
    viewport()->setAutoFillBackground(true);
    viewport()->setPalette(background);

    auto *outer = new QWidget(this);
    outer->setAutoFillBackground(false);
    auto *centring = new QHBoxLayout(outer);
    centring->setContentsMargins(40, 48, 40, 48);
    m_content = new QWidget(outer);
    m_content->setMaximumWidth(maximumContentWidth);
    // The content takes the width up to its maximum; beyond that the two stretches share what is
    // left, which centres it.
    centring->addStretch(0);
    centring->addWidget(m_content, 1);
    centring->addStretch(0);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(34);
    setWidget(outer);

    const auto queue = [this] {
        // Several signals before the next turn of the event loop lead to one rebuild. The flag is
        // cleared before rebuilding, so a change signalled during the rebuild queues another.
        if (m_rebuildQueued)
            return;
        m_rebuildQueued = true;
        // With the page as its context, the timer's call is dropped if the page is destroyed
        // first.
        QTimer::singleShot(0, this, [this] {
            m_rebuildQueued = false;
            rebuild();
        });
    };
    BrowserLibrary &library = browser.library();
    connect(&library, &BrowserLibrary::favoritesChanged, this, queue);
    connect(&library, &BrowserLibrary::recentsChanged, this, queue);
    connect(&library, &BrowserLibrary::iconsVersionChanged, this, queue);
    rebuild();
}

void StartPage::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    // Asked for at each showing. A tile keeps the image it was built with, so an icon that arrives
    // later is seen only through the rebuild that iconsVersionChanged queues.
    m_browser.library().loadMissingIcons();
}

void StartPage::rebuild()
{
    // Emptied before the sections go, so that favoriteTiles() and recentTiles() never reach a grid
    // about to be deleted.
    m_grids.clear();
    // takeAt() hands over the layout item but not its widget, so both are deleted. The stretch at
    // the end has no widget. The widgets go later, through the event loop, as one of them may
    // still be handling an event.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const BrowserLibrary &library = m_browser.library();
    // With recents but no favourites, the favourites section still appears and holds its hint; the
    // recents section appears only when it has sites. The welcome text needs both lists empty.
    if (!library.favorites().isEmpty() || !library.recents().isEmpty()) {
        addSection(tr("Preferiti"), library.favorites(), true);
        if (!library.recents().isEmpty())
            addSection(tr("Visitati di recente"), library.recents(), false);
    } else {
        auto *empty = new QWidget(m_content);
        auto *column = new QVBoxLayout(empty);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        QLabel *title = PlainLabel::wrapping(tr("Apri una pagina con un video"), empty);
        title->setFont(SheetParts::scaled(font(), 1.45, QFont::DemiBold));
        column->addWidget(title);
        for (const QString &line :
             {tr("Scrivi un indirizzo o una ricerca nella barra in alto. Puoi anche accedere ai siti che lo richiedono: Mivelo userà quell'accesso per scaricare."),
              tr("Le pagine che visiti compaiono qui; quelle che segni con la stellina restano tra i preferiti.")}) {
            QLabel *label = PlainLabel::wrapping(line, empty);
            useSecondary(label);
            column->addWidget(label);
        }
        m_column->addWidget(empty);
    }

    auto *note = new QWidget(m_content);
    auto *noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(0, 0, 0, 0);
    noteRow->setSpacing(6);
    auto *noteIcon = new QLabel(note);
    noteIcon->setPixmap(IconMap::pixmap(QStringLiteral("info.circle"), DraculaTheme::secondaryText(), 14, devicePixelRatioF()));
    noteIcon->setAlignment(Qt::AlignTop);
    noteRow->addWidget(noteIcon, 0, Qt::AlignTop);
    QLabel *noteText = PlainLabel::wrapping(
        tr("Mivelo cattura i video che le pagine riproducono: li trovi in «Video trovati». Gli accessi fatti qui valgono anche per i download."),
        note);
    noteText->setFont(SheetParts::scaled(font(), 0.95));
    useSecondary(noteText);
    noteRow->addWidget(noteText, 1);
    m_column->addWidget(note);
    // Takes the spare height, so the sections stay at the top instead of spreading out.
    m_column->addStretch(1);
}

void StartPage::addSection(const QString &title, const QList<BrowserLibrary::Site> &sites, bool favorites)
{
    auto *section = new QWidget(m_content);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    QLabel *heading = PlainLabel::wrapping(title, section);
    heading->setWordWrap(false);
    heading->setFont(SheetParts::scaled(font(), 1.25, QFont::Bold));
    header->addWidget(heading);
    header->addStretch(1);
    if (!favorites && !sites.isEmpty()) {
        auto *clear = new QPushButton(tr("Cancella"), section);
        clear->setObjectName(QStringLiteral("clearRecents"));
        clear->setFlat(true);
        clear->setCursor(Qt::PointingHandCursor);
        clear->setToolTip(tr("Toglie le pagine visitate di recente (i preferiti restano)"));
        clear->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 0; }"
                                            "QPushButton:hover { text-decoration: underline; }")
                                 .arg(DraculaTheme::cyan().name()));
        connect(clear, &QPushButton::clicked, this, [this] { m_browser.library().clearRecents(); });
        header->addWidget(clear);
    }
    column->addLayout(header);

    // No grid is made for empty favourites, so m_grids has no entry for them.
    if (favorites && sites.isEmpty()) {
        QLabel *hint = PlainLabel::wrapping(tr("Aggiungi una pagina con la stellina nella barra degli indirizzi."), section);
        useSecondary(hint);
        column->addWidget(hint);
    } else {
        auto *grid = new TileGrid(section);
        const QList<std::optional<QString>> tileHints = hints(sites);
        BrowserLibrary &library = m_browser.library();
        for (qsizetype i = 0; i < sites.size(); ++i) {
            // A copy, captured by value below: the handlers run later, when the library's list may
            // have changed.
            const BrowserLibrary::Site site = sites[i];
            auto *tile = new SiteTile(site, library.icon(site.url), tileHints[i], favorites, grid);
            // go() is given text, so the address is passed fully percent-encoded.
            connect(tile, &SiteTile::opened, this, [this, url = site.url] { m_browser.go(url.toString(QUrl::FullyEncoded)); });
            if (!favorites)
                connect(tile, &SiteTile::removeAsked, this, [this, site] { m_browser.library().removeRecent(site); });
            connect(tile, &SiteTile::contextMenuAsked, this, [this, site, favorites](const QPoint &at) {
                // exec() blocks until the menu closes, so the menu can live on the stack while its
                // actions run.
                QMenu menu(this);
                menu.addAction(tr("Apri"), this, [this, site] { m_browser.go(site.url.toString(QUrl::FullyEncoded)); });
                menu.addAction(tr("Apri in un nuovo pannello"), this, [this, site] {
                    // Without an opener this entry and the next do nothing. The second argument
                    // tells them apart: true for a panel, false for a window.
                    if (m_open)
                        m_open(site.url, true);
                });
                menu.addAction(tr("Apri in una nuova finestra"), this, [this, site] {
                    if (m_open)
                        m_open(site.url, false);
                });
                menu.addSeparator();
                menu.addAction(tr("Copia indirizzo"), this, [site] {
                    QApplication::clipboard()->clear();
                    QApplication::clipboard()->setText(site.url.toString(QUrl::FullyEncoded));
                });
                menu.addSeparator();
                BrowserLibrary &library = m_browser.library();
                if (favorites) {
                    menu.addAction(tr("Togli dai preferiti"), this, [&library, site] { library.removeFavorite(site); });
                } else {
                    // A recent site can be a favourite as well; the entry is left out then.
                    if (!library.isFavorite(site.url))
                        menu.addAction(tr("Aggiungi ai preferiti"), this,
                                       [&library, site] { library.toggleFavorite(site.url, site.title); });
                    menu.addAction(tr("Togli dai recenti"), this, [&library, site] { library.removeRecent(site); });
                }
                menu.exec(at);
            });
            connect(tile, &SiteTile::dropped, this, [this, site, favorites](const QUrl &address, bool *accepted) {
                *accepted = false;
                // Only the favourites can be put in another order by dropping; on a recent tile
                // the drop is refused.
                if (!favorites)
                    return;
                BrowserLibrary &library = m_browser.library();
                // The dropped address must equal a favourite's exactly, so a link from elsewhere
                // that isn't a favourite is refused. The return right after the move also ends the
                // loop over a list the move may have changed.
                for (const BrowserLibrary::Site &favorite : library.favorites()) {
                    if (favorite.url == address) {
                        library.moveFavorite(favorite, site);
                        *accepted = true;
                        return;
                    }
                }
            });
            grid->addTile(tile);
        }
        column->addWidget(grid);
        m_grids.append(grid);
    }
    m_column->addWidget(section);
}

QList<SiteTile *> StartPage::favoriteTiles() const
{
    for (TileGrid *grid : m_grids) {
        // The first tile speaks for its grid, because addSection() gives one flag to all tiles of
        // a section. With no such grid the answer is an empty list.
        if (!grid->tiles().isEmpty() && grid->tiles().first()->isFavoriteTile())
            return grid->tiles();
    }
    return {};
}

QList<SiteTile *> StartPage::recentTiles() const
{
    for (TileGrid *grid : m_grids) {
        if (!grid->tiles().isEmpty() && !grid->tiles().first()->isFavoriteTile())
            return grid->tiles();
    }
    return {};
}

QStringList StartPage::texts() const
{
    QStringList result;
    const QList<QWidget *> widgets = m_content->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        // Qt counts a child not shown yet as hidden, so a hidden widget is left out only under a
        // visible parent; a page not yet on screen still gives its texts. Tile names are painted,
        // not labels, and don't appear here.
        if (widget->isHidden() && widget->parentWidget() && widget->parentWidget()->isVisible())
            continue;
        if (auto *label = qobject_cast<QLabel *>(widget); label && !label->text().isEmpty())
            result.append(label->text());
        else if (auto *button = qobject_cast<QPushButton *>(widget))
            result.append(button->text());
    }
    return result;
}

// --- Tiles ----------------------------------------------------------------------------

SiteTile::SiteTile(BrowserLibrary::Site site, QImage icon, std::optional<QString> hint, bool favoriteSection,
                   QWidget *parent)
    : QWidget(parent)
    , m_site(std::move(site))
    , m_icon(std::move(icon))
    , m_hint(std::move(hint))
    , m_favoriteSection(favoriteSection)
{
    setCursor(Qt::PointingHandCursor);
    // Recent tiles take drops too at this level; the page decides whether one counts.
    setAcceptDrops(true);
    setAttribute(Qt::WA_Hover);
    setToolTip(StartPage::displayName(m_site) + u'\n' + m_site.url.toString(QUrl::FullyEncoded));
    setAccessibleName(StartPage::displayName(m_site));
    if (!favoriteSection) {
        auto *remove = new QToolButton(this);
        remove->setObjectName(QStringLiteral("removeRecent"));
        remove->setAutoRaise(true);
        // Removing a site leaves the keyboard focus where it was.
        remove->setFocusPolicy(Qt::NoFocus);
        remove->setToolTip(tr("Togli dai recenti"));
        remove->setAccessibleName(remove->toolTip());
        remove->setIcon(IconMap::icon(QStringLiteral("xmark.circle.fill"), DraculaTheme::foreground(), 18));
        remove->setIconSize(QSize(18, 18));
        remove->setFixedSize(20, 20);
        remove->setStyleSheet(QStringLiteral("QToolButton { border: none; background: %1; border-radius: 10px; }")
                                  .arg(DraculaTheme::comment().name()));
        // On the square's top-left corner, 7 outside it.
        remove->move((tileWidth - squareSide) / 2 - 7, 0);
        remove->hide();
        // The button takes its own mouse clicks, so removing a site doesn't also open it.
        connect(remove, &QToolButton::clicked, this, &SiteTile::removeAsked);
        m_remove = remove;
    }
}

QSize SiteTile::sizeHint() const
{
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    // Room for two lines is kept even for a short name, so the tiles have one height for the same
    // font; TileGrid computes its height from the first tile alone.
    const int lines = QFontMetrics(caption).height() * 2;
    // The 7 above the square is where the remove button sticks out; 8 separates the square from
    // the caption, and the last 2 leave room for the hint line, which starts 1 lower.
    return {tileWidth, 7 + squareSide + 8 + lines + 2};
}

void SiteTile::setHovering(bool on)
{
    if (on == m_hovering)
        return;
    m_hovering = on;
    // Favourite tiles have no remove button, so the pointer can be null.
    if (m_remove)
        m_remove->setVisible(on);
    update();
}

void SiteTile::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void SiteTile::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

void SiteTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QString key = StartPage::hostKey(m_site.url);
    const QColor tint = StartPage::tileColor(key);

    QRectF box((width() - squareSide) / 2.0, 7, squareSide, squareSide);
    if (m_hovering) {
        // setSize() keeps the top-left corner, so the centre is saved and put back to make the
        // square grow evenly on all sides.
        const QPointF centre = box.center();
        box.setSize(box.size() * 1.04);
        box.moveCenter(centre);
    }
    QPainterPath shape;
    shape.addRoundedRect(box, 16, 16);
    if (!m_icon.isNull()) {
        QColor fill = DraculaTheme::currentLine();
        fill.setAlphaF(0.7);
        painter.fillPath(shape, fill);
        // Fits the icon in 44 by 44 with its proportions kept, enlarging small ones: 32 by 16
        // becomes 44 by 22.
        const QSizeF fitted = QSizeF(m_icon.size()).scaled(QSizeF(44, 44), Qt::KeepAspectRatio);
        QRectF iconRect(QPointF(), fitted);
        iconRect.moveCenter(box.center());
        QPainterPath clip;
        clip.addRoundedRect(iconRect, 9, 9);
        // The clip is limited to the icon; without the restore it would cut off the border and the
        // caption.
        painter.save();
        painter.setClipPath(clip);
        painter.drawImage(iconRect, m_icon);
        painter.restore();
    } else {
        QColor fill = tint;
        fill.setAlphaF(0.22);
        painter.fillPath(shape, fill);
        QFont letter = font();
        letter.setPixelSize(30);
        letter.setWeight(QFont::Bold);
        painter.setFont(letter);
        painter.setPen(tint);
        painter.drawText(box, Qt::AlignCenter, StartPage::initial(m_site.url));
    }
    QPainterPath border;
    border.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 15.5, 15.5);
    painter.setPen(QPen(QColor(255, 255, 255, int(255 * (m_hovering ? 0.35 : 0.06))), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);

    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    const QFontMetrics metrics(caption);
    painter.setFont(caption);
    painter.setPen(DraculaTheme::foreground());
    const int top = 7 + squareSide + 8;
    const QRect nameArea(0, top, width(), metrics.height() * (m_hint ? 1 : 2));
    const QString name = StartPage::displayName(m_site);
    if (m_hint) {
        painter.drawText(nameArea, Qt::AlignHCenter | Qt::AlignTop, metrics.elidedText(name, Qt::ElideRight, nameArea.width()));
        QFont small = caption;
        small.setPointSizeF(caption.pointSizeF() * 0.9);
        painter.setFont(small);
        painter.setPen(DraculaTheme::cyan());
        // Shortened in the middle, so both ends of the hint stay readable where they tell two
        // sites apart.
        painter.drawText(QRect(0, top + metrics.height() + 1, width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                         QFontMetrics(small).elidedText(*m_hint, Qt::ElideMiddle, width()));
    } else {
        // Up to two lines, the second shortened at its end.
        QString first = name;
        QString second;
        if (metrics.horizontalAdvance(name) > nameArea.width()) {
            // Drops characters until the first line fits, then goes back to the last space. If 12
            // characters fit, "Cucina italiana facile" is cut at "Cucina itali", then at the
            // space: "Cucina" above, "italiana facile" shortened below. At least one character
            // stays, however narrow the tile.
            int cut = int(name.size());
            while (cut > 1 && metrics.horizontalAdvance(name.left(cut)) > nameArea.width())
                --cut;
            // With no space, or only a leading one, the word itself is split.
            const qsizetype space = name.left(cut).lastIndexOf(u' ');
            if (space > 0)
                cut = int(space);
            first = name.left(cut);
            second = metrics.elidedText(name.mid(cut).trimmed(), Qt::ElideRight, nameArea.width());
        }
        painter.drawText(QRect(0, top, width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop, first);
        if (!second.isEmpty())
            painter.drawText(QRect(0, top + metrics.height(), width(), metrics.height()),
                             Qt::AlignHCenter | Qt::AlignTop, second);
    }
}

void SiteTile::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // A press only arms the tile: it becomes a drag if the pointer goes far enough, or a click
        // if it is let go inside.
        m_pressed = true;
        m_pressPosition = event->position().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void SiteTile::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || (event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the drag, so that later moves don't start a second one and the release isn't
    // taken for a click.
    m_pressed = false;
    auto *drag = new QDrag(this);
    auto *data = new QMimeData;
    data->setUrls({m_site.url});
    // The drag takes ownership of the data.
    drag->setMimeData(data);
    // The picture under the pointer is the square alone, without the caption.
    drag->setPixmap(grab(QRect((width() - squareSide) / 2, 7, squareSide, squareSide)));
    drag->exec(Qt::CopyAction | Qt::MoveAction);
}

void SiteTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Read before m_pressed is cleared. Letting go outside the tile cancels the click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
    if (click)
        emit opened();
}

void SiteTile::contextMenuEvent(QContextMenuEvent *event)
{
    emit contextMenuAsked(event->globalPos());
}

void SiteTile::dragEnterEvent(QDragEnterEvent *event)
{
    // Anything carrying addresses may hover here; the address itself is checked at the drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void SiteTile::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    bool accepted = false;
    // The receiver writes its answer through the pointer before emit returns. This needs a direct
    // connection: a queued one would answer too late, into a variable that is gone. With no
    // receiver the drop stays refused.
    if (!urls.isEmpty())
        emit dropped(urls.first(), &accepted);
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

// --- Grid -------------------------------------------------------------------------------

TileGrid::TileGrid(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes the layout ask heightForWidth(); with sizeHint() alone a narrow page would get the
    // height meant for four columns.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TileGrid::addTile(SiteTile *tile)
{
    m_tiles.append(tile);
    tile->setParent(this);
    // A child added to a parent already on screen stays hidden until it is shown.
    tile->show();
    updateGeometry();
    place();
}

int TileGrid::columnsFor(int width)
{
    // n columns need n minimum widths and n - 1 gaps; adding one gap to the width lets a plain
    // division count them. With a minimum of 100 and a gap of 20, a width of 340 gives 360 / 120 =
    // 3 columns, and 339 gives 2. Never below 1, as the callers divide by it.
    return std::max(1, (width + spacing) / (minimumColumn + spacing));
}

int TileGrid::heightForWidth(int width) const
{
    if (m_tiles.isEmpty())
        return 0;
    const int columns = columnsFor(width);
    // Rounds up, so a last row partly filled counts: 7 tiles in 3 columns give (7 + 2) / 3 = 3
    // rows.
    const int rows = int((m_tiles.size() + columns - 1) / columns);
    const int tileHeight = m_tiles.first()->sizeHint().height();
    return rows * tileHeight + (rows - 1) * spacing;
}

QSize TileGrid::sizeHint() const
{
    // The preferred size is four columns at their widest; the real width comes from the layout.
    return {maximumColumn * 4 + spacing * 3, heightForWidth(maximumColumn * 4 + spacing * 3)};
}

void TileGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void TileGrid::place()
{
    const int columns = columnsFor(width());
    // The columns share the width left by the gaps, within their limits. At the maximum the spare
    // width stays on the right; in a grid narrower than one column, the minimum holds and the tile
    // runs past the edge.
    const int column = std::clamp((width() - spacing * (columns - 1)) / columns, minimumColumn, maximumColumn);
    for (qsizetype i = 0; i < m_tiles.size(); ++i) {
        SiteTile *tile = m_tiles[i];
        // Fills row by row: with 3 columns, the tile at index 4 goes to row 1, column 1, counted
        // from 0.
        const int row = int(i / columns);
        const int col = int(i % columns);
        const QSize size = tile->sizeHint();
        // Tiles keep their own width and are centred in a wider column. The row step must match
        // heightForWidth(), or the last row would be cut off.
        const int x = col * (column + spacing) + (column - size.width()) / 2;
        tile->setGeometry(x, row * (size.height() + spacing), size.width(), size.height());
    }
}
