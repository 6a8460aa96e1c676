/*
 * Decides how addresses from outside reach the application, composes the version text, and drops a
 * saved split layout that is too tall for the saved window. routeIncomingURLs() checks the update
 * gate first, then uses isBrowseLink() to choose which window action precedes the address router.
 * repairSavedWindowLayout() reads both saved values and leaves the comparison to
 * splitLayoutExceedsWindow(). The settings store is changed only when that comparison finds a pane
 * that is too tall.
 */
#include "app/shell/WindowManagement.h"

#include "app/shell/AddressRouter.h"
#include "app/shell/AppModel.h"
#include "app/updates/UpdateGate.h"
#include "app/shell/WindowActions.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrl>

QString WindowManagement::versionString(const QString &version, const QString &build)
{
    // The dot is part of the test: "2.145" with build 45 does not match and becomes "2.145 (45)".
    if (version.endsWith(u'.' + build))
        return version;
    return QStringLiteral("%1 (%2)").arg(version, build);
}

// Without MIVELO_BUILD, "2.1.45" yields build "45" and is shown unchanged, while an unknown
// version gives "? (?)".
QString WindowManagement::appVersionString()
{
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral("?");
#ifdef MIVELO_BUILD
    const QString build = QStringLiteral(MIVELO_BUILD);
#else
    // Builds are not numbered apart from the version: its last number is the build.
    const QString build = version == QLatin1String("?") ? version : version.section(u'.', -1);
#endif
    return versionString(version, build);
}

// Compares the fourth number of the window frame with the fourth field of each pane. A window
// height of 800 and a pane "0, 0, 240, 900" give true. Text that cannot be read counts as fitting.
bool WindowManagement::splitLayoutExceedsWindow(const QStringList &frames, const QString &windowFrame)
{
    QList<double> numbers;
    for (const QString &piece : windowFrame.split(u' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        const double value = piece.toDouble(&ok);
        if (ok)
            numbers.append(value);
    }
    if (numbers.size() <= 3)
        return false;
    const double height = numbers.at(3);
    // Written as a negation so that NaN is turned away along with zero and negative heights.
    if (!(height > 0))
        return false;
    for (const QString &frame : frames) {
        QStringList pieces;
        for (const QString &piece : frame.split(u',', Qt::SkipEmptyParts)) {
            qsizetype start = 0;
            qsizetype end = piece.size();
            while (start < end && (piece.at(start) == u' ' || piece.at(start) == u'\t'))
                ++start;
            while (end > start && (piece.at(end - 1) == u' ' || piece.at(end - 1) == u'\t'))
                --end;
            pieces << piece.mid(start, end - start);
        }
        if (pieces.size() < 4)
            continue;
        bool ok = false;
        const double paneHeight = pieces.at(3).toDouble(&ok);
        if (ok && paneHeight > height)
            return true;
    }
    return false;
}

void WindowManagement::repairSavedWindowLayout(UserDefaults &defaults)
{
    const QString splitKey = QString::fromLatin1(splitFramesKey);
    const QVariant frames = defaults.storedValue(splitKey);
    if (!frames.isValid())
        return;
    QStringList texts;
    if (frames.typeId() == QMetaType::QStringList) {
        texts = frames.toStringList();
    } else if (frames.typeId() == QMetaType::QVariantList) {
        for (const QVariant &value : frames.toList()) {
            // One element that is not text ends the check, and the saved layout stays as it is.
            if (value.typeId() != QMetaType::QString)
                return;
            texts << value.toString();
        }
    } else if (frames.typeId() == QMetaType::QString) {
        // A list of one is kept as one text.
        texts << frames.toString();
    } else {
        return;
    }
    const std::optional<QString> windowFrame = defaults.string(QString::fromLatin1(windowFrameKey));
    if (!windowFrame)
        return;
    if (splitLayoutExceedsWindow(texts, *windowFrame))
        defaults.remove(splitKey);
}

bool WindowManagement::isBrowseLink(const QString &address)
{
    // Read from the text: an address parser would lower the letter case of
    // the scheme and the host.
    const QLatin1String prefix("mivelo://");
    if (!address.startsWith(prefix))
        return false;
    QStringView authority = QStringView(address).mid(prefix.size());
    const qsizetype end = authority.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (end >= 0)
        authority = authority.left(end);
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.mid(at + 1);
    if (const qsizetype colon = authority.indexOf(u':'); colon >= 0)
        authority = authority.left(colon);
    return authority == QLatin1String("browse");
}

void WindowManagement::routeIncomingURLs(AppModel &model, const QStringList &addresses)
{
    if (addresses.isEmpty())
        return;
    WindowActions &windows = model.windows();
    if (model.updateGate().isClosed()) {
        // While the gate is closed the addresses are dropped, not kept for later.
        windows.setMainWindowRequested(true);
        windows.showMainWindow();
        return;
    }
    // One browse link is enough to hold back the main window for the whole batch; the other
    // addresses are still routed below.
    const bool browse = std::any_of(addresses.cbegin(), addresses.cend(), &isBrowseLink);
    if (browse) {
        windows.activate();
    } else {
        windows.setMainWindowRequested(true);
        windows.showMainWindow();
    }
    model.addresses().handleURLs(addresses);
}
