#pragma once

#include <QString>

#include <memory>

// Plays event sounds of the desktop's sound theme by their name in the
// freedesktop sound naming scheme ("complete", "dialog-error", ...), through
// libcanberra when the system has it. The library is looked up when the first
// sound plays; without it, or without a sound device, nothing is heard and
// nothing fails. Sounds play in the background; play() returns at once.
class EventSound
{
public:
    EventSound();
    ~EventSound();
    EventSound(const EventSound &) = delete;
    EventSound &operator=(const EventSound &) = delete;

    // Starts the sound; returns whether playing could start.
    bool play(const QString &name);

private:
    struct Library;
    std::unique_ptr<Library> m_library;
    bool m_loadTried = false;
};
