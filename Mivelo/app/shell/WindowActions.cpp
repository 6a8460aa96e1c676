/*
 * Fallback behaviour for window requests: they do nothing, except that showBrowser() forwards to
 * openBrowser() and beep() plays a sound.
 */
#include "app/shell/WindowActions.h"

#include "platform/EventSound.h"

WindowActions::~WindowActions() = default;

void WindowActions::showMainWindow()
{
}

void WindowActions::activate()
{
}

void WindowActions::openBrowser(const std::optional<QUrl> &, bool)
{
}

void WindowActions::openMediaInfo(const QUrl &)
{
}

bool WindowActions::showSettings(const QString &)
{
    // Tells the caller that no settings window was shown.
    return false;
}

void WindowActions::showQuickAdd()
{
}

void WindowActions::showBrowser()
{
    // Virtual call, so a subclass that overrides only openBrowser() receives this request too.
    openBrowser(std::nullopt, false);
}

void WindowActions::beep()
{
    // Created at the first beep and reused afterwards.
    static EventSound sound;
    sound.play(QStringLiteral("bell"));
}
