/*
 * Turns a symbol name and a colour into a pixmap or icon. The name is looked up in a fixed table
 * that gives an SVG file and how to draw it; the file's text is read once, recoloured for each
 * rendering and drawn into a transparent square. Two static caches hold the SVG texts and the
 * finished pixmaps without a lock, so calls have to stay on one thread. icon() builds on pixmap()
 * and thereby on both caches.
 */
#include "ui/theme/IconMap.h"

#include "ui/theme/DraculaTheme.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace {

// One row of the table. A row that gives a file name alone is drawn as a plain symbol; the inset
// counts for discs only.
struct Symbol
{
    const char *file;
    // Drawn as a disc with the symbol cut out of it, inset by this share of the side.
    bool disc = false;
    // With 0.22 and a side of 36, 7.92 pixels stay free on each side and the symbol is 20.16 wide.
    double inset = 0.22;
};

// Built on the first call and never changed after, so iterators into it stay valid. Several names
// may share a file: trash and trash.circle.fill differ just in the disc flag. A new symbol needs a
// row here and an SVG of that file name among the icons.
const QHash<QString, Symbol> &symbols()
{
    static const QHash<QString, Symbol> table = {
        {QStringLiteral("sidebar.left"), {"layout-sidebar"}},
        {QStringLiteral("plus"), {"plus"}},
        {QStringLiteral("doc.on.clipboard"), {"clipboard-text"}},
        {QStringLiteral("doc.on.doc"), {"copy"}},
        {QStringLiteral("safari"), {"compass"}},
        {QStringLiteral("trash"), {"trash"}},
        {QStringLiteral("magnifyingglass"), {"search"}},
        {QStringLiteral("tray.full"), {"inbox"}},
        {QStringLiteral("arrow.down.circle"), {"circle-arrow-down"}},
        {QStringLiteral("arrow.down.circle.dotted"), {"download"}},
        {QStringLiteral("checkmark"), {"check"}},
        {QStringLiteral("checkmark.circle"), {"circle-check"}},
        {QStringLiteral("checkmark.seal"), {"rosette-discount-check"}},
        {QStringLiteral("exclamationmark.triangle"), {"alert-triangle"}},
        {QStringLiteral("puzzlepiece.extension"), {"puzzle"}},
        {QStringLiteral("film"), {"movie"}},
        {QStringLiteral("info.circle"), {"info-circle"}},
        {QStringLiteral("folder"), {"folder"}},
        {QStringLiteral("folder.badge.gearshape"), {"folder-cog"}},
        {QStringLiteral("cup.and.heat.waves.fill"), {"coffee"}},
        {QStringLiteral("questionmark.folder.fill"), {"folder-question"}},
        {QStringLiteral("checkmark.circle.fill"), {"circle-check-filled"}},
        {QStringLiteral("exclamationmark.triangle.fill"), {"alert-triangle-filled"}},
        {QStringLiteral("pause.circle.fill"), {"player-pause", true}},
        {QStringLiteral("play.circle.fill"), {"player-play", true}},
        {QStringLiteral("xmark.circle.fill"), {"x", true}},
        {QStringLiteral("trash.circle.fill"), {"trash", true}},
        {QStringLiteral("info.circle.fill"), {"info-small", true, 0.0}},
        {QStringLiteral("magnifyingglass.circle.fill"), {"search", true}},
        {QStringLiteral("list.bullet.circle.fill"), {"list", true}},
        {QStringLiteral("arrow.clockwise.circle.fill"), {"rotate-clockwise", true}},
        {QStringLiteral("link"), {"link"}},
        {QStringLiteral("lock.fill"), {"lock-filled"}},
        {QStringLiteral("doc.text"), {"file-text"}},
        {QStringLiteral("arrow.triangle.2.circlepath"), {"arrows-circle"}},
        {QStringLiteral("folder.fill"), {"folder-filled"}},
        {QStringLiteral("film.stack"), {"stack-film"}},
        {QStringLiteral("gearshape"), {"settings"}},
        {QStringLiteral("globe"), {"world"}},
        {QStringLiteral("engine.combustion"), {"engine"}},
        {QStringLiteral("slider.horizontal.3"), {"adjustments-horizontal"}},
        {QStringLiteral("lock.shield"), {"shield-lock"}},
        {QStringLiteral("exclamationmark.shield"), {"shield-exclamation"}},
        {QStringLiteral("envelope"), {"mail"}},
        {QStringLiteral("cup.and.heat.waves"), {"coffee"}},
        {QStringLiteral("chevron.backward"), {"chevron-left"}},
        {QStringLiteral("chevron.forward"), {"chevron-right"}},
        {QStringLiteral("house"), {"home"}},
        {QStringLiteral("arrow.clockwise"), {"refresh"}},
        {QStringLiteral("xmark"), {"x"}},
        {QStringLiteral("star"), {"star"}},
        {QStringLiteral("star.fill"), {"star-filled"}},
        {QStringLiteral("clock"), {"clock"}},
        {QStringLiteral("captions.bubble"), {"badge-cc"}},
        {QStringLiteral("arrow.down.circle.fill"), {"arrow-down", true}},
        {QStringLiteral("play.rectangle"), {"video"}},
        {QStringLiteral("text.magnifyingglass"), {"file-search"}},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), {"code"}},
        {QStringLiteral("arrow.down.doc"), {"file-download"}},
        {QStringLiteral("key.fill"), {"key"}},
        {QStringLiteral("person.badge.key"), {"user-key"}},
        {QStringLiteral("doc"), {"file"}},
        {QStringLiteral("waveform"), {"waveform"}},
        {QStringLiteral("doc.badge.gearshape"), {"file-settings"}},
        {QStringLiteral("photo"), {"photo"}},
        {QStringLiteral("list.bullet"), {"list"}},
    };
    return table;
}

// The text of an icon file, read on its first use. A file that can't be opened is kept as an empty
// text, so it is not tried again and renderSymbol() then draws nothing.
QByteArray svgSource(const char *file)
{
    static QHash<QByteArray, QByteArray> sources;
    const QByteArray key(file);
    auto found = sources.constFind(key);
    if (found != sources.cend())
        return *found;
    DraculaTheme::ensureResources();
    QFile svg(QStringLiteral(":/theme/icons/%1.svg").arg(QLatin1String(file)));
    QByteArray data = svg.open(QIODevice::ReadOnly) ? svg.readAll() : QByteArray();
    sources.insert(key, data);
    return data;
}

// The SVG drawn in one colour into the square.
void renderSymbol(QPainter &painter, const char *file, const QColor &color, const QRectF &square)
{
    QByteArray data = svgSource(file);
    // Changes this function's own copy, so the cached text keeps its placeholder for the next
    // colour. The hex form carries no alpha, hence the painter's opacity below, multiplied so that
    // an opacity already set still counts.
    data.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(data);
    if (!renderer.isValid())
        return;
    painter.save();
    painter.setOpacity(painter.opacity() * color.alphaF());
    renderer.render(&painter, square);
    painter.restore();
}

} // namespace

bool IconMap::contains(const QString &name)
{
    return symbols().contains(name);
}

QPixmap IconMap::pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio)
{
    const auto found = symbols().constFind(name);
    if (found == symbols().cend() || size <= 0)
        return QPixmap();

    static QHash<QString, QPixmap> cache;
    // The key holds all that shapes the picture, alpha included: trash in red at size 18 and scale
    // 2 gives trash|#ffff5555|18|2.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(name, color.name(QColor::HexArgb)).arg(size).arg(devicePixelRatio);
    const auto cached = cache.constFind(key);
    if (cached != cache.cend())
        return *cached;

    // Whole device pixels: 18 at scale 1.25 is 22.5 and becomes 23.
    const int side = qRound(size * devicePixelRatio);
    QPixmap result(side, side);
    result.fill(Qt::transparent);
    {
        // The enclosing block ends the painter before the pixmap is changed and copied below.
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF square(0, 0, side, side);
        if (found->disc) {
            // The disc in the colour, the symbol cut out of it.
            QPainterPath disc;
            disc.addEllipse(square.adjusted(side * 0.04, side * 0.04, -side * 0.04, -side * 0.04));
            painter.fillPath(disc, color);
            // Erases the disc where the symbol is opaque. Only the symbol's alpha counts in this
            // mode, so black could be any opaque colour.
            painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            const qreal inset = side * found->inset;
            renderSymbol(painter, found->file, QColor(Qt::black), square.adjusted(inset, inset, -inset, -inset));
        } else {
            renderSymbol(painter, found->file, color, square);
        }
    }
    // Set after drawing, so that the painting above works in device pixels.
    result.setDevicePixelRatio(devicePixelRatio);
    // Bounds the memory: the cache is emptied once it holds more than 512 entries, so it never
    // exceeds 513. Pixmaps already handed out share their data and stay valid.
    if (cache.size() > 512)
        cache.clear();
    cache.insert(key, result);
    return result;
}

// Adds the normal state at scales 1 and 2, for sharp drawing on dense screens. The disabled state
// has the comment colour whatever colour is asked for. For an unknown name the pixmaps are null
// and the icon stays empty.
QIcon IconMap::icon(const QString &name, const QColor &color, int size)
{
    QIcon icon;
    icon.addPixmap(pixmap(name, color, size, 1.0), QIcon::Normal);
    icon.addPixmap(pixmap(name, color, size, 2.0), QIcon::Normal);
    icon.addPixmap(pixmap(name, DraculaTheme::comment(), size, 1.0), QIcon::Disabled);
    return icon;
}
