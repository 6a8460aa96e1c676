/*
 * Window actions with empty bodies, except the beep, which plays through one sound object kept
 * between calls.
 */
#include "app/WindowActions.h"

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

void WindowActions::beep()
{
    static EventSound sound;
    sound.play(QStringLiteral("bell"));
}
