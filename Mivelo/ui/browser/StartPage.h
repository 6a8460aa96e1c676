#pragma once

#include "browser/BrowserLibrary.h"

#include <QColor>
#include <QScrollArea>

#include <functional>
#include <optional>

class BrowserModel;
class QLabel;
class QVBoxLayout;
class SiteTile;
class TileGrid;

// What a browser panel shows while it has no page: the favourite sites and
// the recently visited ones as tiles (the site's icon or a coloured
// initial, the name below). A click opens the site here; the context menu
// opens it in a new panel or window, copies the address, and adds or
// removes it; a recent tile has a remove button while hovered; a favourite
// dropped on another favourite takes its place. With both lists empty a
// short explanation stands instead. Follows the library as it changes.
class StartPage : public QScrollArea
{
    Q_OBJECT

public:
    // Opens an address in a new panel (asTab) or a new window.
    using Opener = std::function<void(const QUrl &address, bool asTab)>;

    StartPage(BrowserModel &browser, Opener open, QWidget *parent = nullptr);

    // The host without any "www.", else the whole address.
    static QString hostKey(const QUrl &url);
    static QString displayName(const BrowserLibrary::Site &site);
    // The host key's first character in upper case; "?" without one.
    static QString initial(const QUrl &url);
    // 0 orange, 1 green, 2 purple, 3 pink, 4 cyan: the sum of the host
    // key's code points modulo 5.
    static int colorIndex(const QString &hostKey);
    static QColor tileColor(const QString &hostKey);
    // The second line of each tile of a section: the fallback title where
    // another tile of the section has the same name, else nothing.
    static QList<std::optional<QString>> hints(const QList<BrowserLibrary::Site> &sites);

    // The tiles shown now, favourites first (tests).
    QList<SiteTile *> favoriteTiles() const;
    QList<SiteTile *> recentTiles() const;
    // The texts shown now, top to bottom (tests).
    QStringList texts() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void addSection(const QString &title, const QList<BrowserLibrary::Site> &sites, bool favorites);

    BrowserModel &m_browser;
    Opener m_open;
    QWidget *m_content;
    QVBoxLayout *m_column;
    QList<TileGrid *> m_grids;
    bool m_rebuildQueued = false;
};

// One tile of the start page (a site with its icon or initial).
class SiteTile : public QWidget
{
    Q_OBJECT

public:
    SiteTile(BrowserLibrary::Site site, QImage icon, std::optional<QString> hint, bool favoriteSection,
             QWidget *parent = nullptr);

    const BrowserLibrary::Site &site() const { return m_site; }
    const std::optional<QString> &hint() const { return m_hint; }
    bool isFavoriteTile() const { return m_favoriteSection; }
    bool isHovering() const { return m_hovering; }
    QWidget *removeButton() const { return m_remove; }

    static constexpr int tileWidth = 100;
    static constexpr int squareSide = 76;

    QSize sizeHint() const override;

signals:
    void opened();
    void contextMenuAsked(const QPoint &globalPosition);
    void removeAsked();
    // A site address was dropped here; the handler says whether it took it.
    void dropped(const QUrl &address, bool *accepted);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setHovering(bool on);

    BrowserLibrary::Site m_site;
    QImage m_icon;
    std::optional<QString> m_hint;
    bool m_favoriteSection;
    bool m_hovering = false;
    QPoint m_pressPosition;
    bool m_pressed = false;
    QWidget *m_remove = nullptr;
};

// The tiles of a section in as many columns of 92 to 110 as fit, 18 apart.
class TileGrid : public QWidget
{
    Q_OBJECT

public:
    static constexpr int minimumColumn = 92;
    static constexpr int maximumColumn = 110;
    static constexpr int spacing = 18;

    explicit TileGrid(QWidget *parent = nullptr);
    void addTile(SiteTile *tile);
    const QList<SiteTile *> &tiles() const { return m_tiles; }
    static int columnsFor(int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QList<SiteTile *> m_tiles;
};
