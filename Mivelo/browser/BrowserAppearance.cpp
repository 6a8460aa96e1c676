/*
 * Carries the dark-pages setting to the web engine through an environment variable. The launch
 * step merges the switch into the flags found there, and the later queries read the same variable
 * back, so the environment itself records what this process shows.
 */
#include "browser/BrowserAppearance.h"

#include "model/Settings.h"
#include "platform/UserDefaults.h"

#include <QList>
#include <QtGlobal>

namespace {

constexpr const char flagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";

bool holdsSwitch(const QByteArray &flags)
{
    // Whole words are compared, so a longer switch that merely begins with the same text does not
    // count as this one.
    const QList<QByteArray> words = flags.simplified().split(' ');
    return words.contains(QByteArray(BrowserAppearance::darkModeSwitch));
}

} // namespace

const QString BrowserAppearance::darkPagesKey = SettingsKey::browserDarkPages;

void BrowserAppearance::prepareProcess(const UserDefaults &defaults)
{
    const QByteArray flags = qgetenv(flagsVariable);
    const QByteArray wanted = flagsWith(flags, defaults.boolean(darkPagesKey));
    if (wanted != flags)
        qputenv(flagsVariable, wanted);
}

QByteArray BrowserAppearance::flagsWith(const QByteArray &flags, bool dark)
{
    if (!dark || holdsSwitch(flags))
        return flags;
    const QByteArray trimmed = flags.trimmed();
    return trimmed.isEmpty() ? QByteArray(darkModeSwitch) : trimmed + ' ' + darkModeSwitch;
}

bool BrowserAppearance::pagesAreDark()
{
    // The engine reads its flags once, at its start; before then this is
    // what it will read.
    return holdsSwitch(qgetenv(flagsVariable));
}

bool BrowserAppearance::changesAfterReopening(const UserDefaults &defaults)
{
    return defaults.boolean(darkPagesKey) != pagesAreDark();
}
