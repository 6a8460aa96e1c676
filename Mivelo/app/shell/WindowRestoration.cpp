/*
 * Writes the open windows to the settings store as one compact JSON text and reads them back.
 * save() and load() both pass every window through isRestorable(), so a record edited or damaged
 * in the store meets the same rules as one just saved. They differ on faulty panels: save() leaves
 * out the whole window, while load() drops the panels and keeps the window if its value alone is
 * acceptable.
 */
#include "app/shell/WindowRestoration.h"

#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cmath>

namespace {

const QString identifierKey = QStringLiteral("id");
const QString valueKey = QStringLiteral("value");
const QString frameKey = QStringLiteral("frame");
const QString panelsKey = QStringLiteral("panels");
const QString currentKey = QStringLiteral("current");
const QString titlesKey = QStringLiteral("titles");

QJsonArray frameJson(const QRect &frame)
{
    return QJsonArray{frame.x(), frame.y(), frame.width(), frame.height()};
}

// Reads [x, y, width, height]; a missing or unusable frame gives an empty rectangle, which the
// window record takes as unknown.
QRect frameFrom(const QJsonValue &value)
{
    const QJsonArray numbers = value.toArray();
    if (numbers.size() != 4)
        return {};
    for (const QJsonValue &number : numbers) {
        // The bound keeps the numbers well inside the range of int, so the rectangle's edges
        // cannot overflow.
        if (!number.isDouble() || std::abs(number.toDouble()) > 100'000)
            return {};
    }
    // toInt() gives 0 for a number with a fraction, so a width of 800.5 leaves the frame empty,
    // while an x of 10.5 merely becomes 0.
    const QRect frame(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt());
    return frame.width() > 0 && frame.height() > 0 ? frame : QRect();
}

} // namespace

// Checks the length, then the panels, then the value by the rules of its window kind; an unknown
// kind is refused.
bool WindowRestoration::isRestorable(const Window &window)
{
    if (window.value.size() > maximumValueLength)
        return false;
    if (!window.panels.isEmpty()) {
        // The order matters: the index is checked against the panel count before at() uses it. The
        // current panel's address must equal the value, so the two cannot name different pages.
        if (window.identifier != QLatin1String("browser") || window.panels.size() > maximumPanels
            || window.currentPanel < 0 || window.currentPanel >= window.panels.size()
            || window.panels.at(window.currentPanel) != window.value)
            return false;
        for (const QString &panel : window.panels) {
            // Each panel is tested as a browser window without panels, so the recursion goes one
            // level deep.
            if (!isRestorable(Window{window.identifier, panel, {}}))
                return false;
        }
    }
    if (window.identifier == QLatin1String("main"))
        return window.value.isEmpty();
    if (window.identifier == QLatin1String("mediainfo")) {
        const QUrl file(window.value, QUrl::StrictMode);
        return file.isValid() && file.isLocalFile();
    }
    if (window.identifier == QLatin1String("browser")) {
        // An empty value stands for the start page.
        if (window.value.isEmpty())
            return true;
        const QUrl page(window.value, QUrl::StrictMode);
        const QString scheme = page.scheme().toLower();
        return page.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    }
    if (window.identifier == QLatin1String("settings")) {
        static const QStringList panes{QStringLiteral("general"), QStringLiteral("format"),
                                       QStringLiteral("language"), QStringLiteral("engine"),
                                       QStringLiteral("advanced"), QStringLiteral("updates"),
                                       QStringLiteral("about")};
        // An empty value is not among the panes, so a settings window has to name its pane.
        return panes.contains(window.value);
    }
    return false;
}

void WindowRestoration::save(UserDefaults &defaults, const QList<Window> &windows)
{
    QJsonArray list;
    for (const Window &window : windows) {
        // Refused windows do not count towards the limit; once it is reached, the later windows in
        // the list are left out.
        if (!isRestorable(window) || list.size() >= maximumWindows)
            continue;
        QJsonObject record{{identifierKey, window.identifier}};
        // Empty fields are omitted, and load() reads a missing field as empty again.
        if (!window.value.isEmpty())
            record.insert(valueKey, window.value);
        if (window.frame.isValid())
            record.insert(frameKey, frameJson(window.frame));
        if (!window.panels.isEmpty()) {
            record.insert(panelsKey, QJsonArray::fromStringList(window.panels));
            record.insert(currentKey, window.currentPanel);
            // Titles are matched to panels by position, so a list of another length is not
            // written.
            if (window.titles.size() == window.panels.size()) {
                QStringList titles;
                for (const QString &title : window.titles) {
                    QString kept = title.left(maximumTitleLength);
                    // Never half a character.
                    if (kept.size() < title.size() && !kept.isEmpty() && kept.back().isHighSurrogate())
                        kept.chop(1);
                    titles.append(kept);
                }
                record.insert(titlesKey, QJsonArray::fromStringList(titles));
            }
        }
        list.append(record);
    }
    defaults.setString(QString::fromLatin1(key), QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

QList<WindowRestoration::Window> WindowRestoration::load(const UserDefaults &defaults)
{
    const std::optional<QString> text = defaults.string(QString::fromLatin1(key));
    if (!text)
        return {};
    // Text that is not valid JSON gives a null document, whose array is empty, so the result is an
    // empty list.
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    QList<Window> windows;
    for (const QJsonValue &value : document.array()) {
        const QJsonObject record = value.toObject();
        const QJsonValue identifier = record.value(identifierKey);
        const QJsonValue stored = record.value(valueKey);
        // A missing value is allowed, as for the main window; a value of another type, such as a
        // number, skips the record.
        if (!identifier.isString() || !(stored.isString() || stored.isUndefined()))
            continue;
        Window window{identifier.toString(), stored.toString(), frameFrom(record.value(frameKey))};
        // Damaged panels leave the window with the value's page alone.
        const QJsonArray panels = record.value(panelsKey).toArray();
        const QJsonValue current = record.value(currentKey);
        if (!panels.isEmpty() && panels.size() <= maximumPanels && current.isDouble()) {
            const double index = current.toDouble();
            // An index must be whole and in range: with three panels 2 is kept, while 3 or 1.5
            // becomes -1, which isRestorable() refuses below.
            window.currentPanel = index >= 0 && index < panels.size() && index == std::floor(index) ? int(index) : -1;
            for (const QJsonValue &panel : panels) {
                if (!panel.isString()) {
                    window.panels.clear();
                    break;
                }
                window.panels.append(panel.toString());
            }
            // Also catches panels whose current address differs from the value.
            if (!isRestorable(window))
                window.panels.clear();
            // Titles that do not match the panels are left out.
            const QJsonArray titles = record.value(titlesKey).toArray();
            if (titles.size() == window.panels.size()) {
                for (const QJsonValue &title : titles) {
                    if (!title.isString() || title.toString().size() > maximumTitleLength) {
                        // One bad title discards them all, because leaving out a single one would
                        // shift the rest onto the wrong panels.
                        window.titles.clear();
                        break;
                    }
                    window.titles.append(title.toString());
                }
            }
        }
        // Clears what may remain from dropped panels, such as an index of -1, so the window equals
        // one saved without panels.
        if (window.panels.isEmpty()) {
            window.currentPanel = 0;
            window.titles.clear();
        }
        // The test is needed here too: a record without panels has not been checked yet, and one
        // that lost its panels must stand on its value alone.
        if (isRestorable(window))
            windows.append(window);
        if (windows.size() >= maximumWindows)
            break;
    }
    return windows;
}
