#pragma once

#include <QByteArray>
#include <QString>

class UserDefaults;

// The look of the built-in browser's pages: with "browserDarkPages" on,
// pages get the dark appearance (the styles sites give for
// "prefers-color-scheme: dark"). The web engine takes its appearance once,
// when it starts, so the setting is read at launch and a change shows after
// Mivelo is reopened.
class BrowserAppearance
{
public:
    BrowserAppearance() = delete;

    static const QString darkPagesKey;
    // The web engine's switch for the dark appearance.
    static constexpr const char *darkModeSwitch = "--force-dark-mode";

    // Call before the web engine starts (before the first web page or
    // profile): with the setting on, adds the dark switch to the engine's
    // flags (QTWEBENGINE_CHROMIUM_FLAGS), keeping the flags already there.
    static void prepareProcess(const UserDefaults &defaults);
    // The engine's flags with the dark switch added (when dark) or as they
    // are. A switch already there is not added twice.
    static QByteArray flagsWith(const QByteArray &flags, bool dark);
    // Whether the pages of this process have the dark appearance.
    static bool pagesAreDark();
    // Whether the setting differs from what the pages of this process show:
    // reopening Mivelo would change them.
    static bool changesAfterReopening(const UserDefaults &defaults);
};
