#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

// Whether this process can show windows. Qt's platform plugin connects to
// the display when the window's application object is made, and ends the
// process with an abort when there is none: a start from ssh or cron, with
// neither DISPLAY nor WAYLAND_DISPLAY. The program looks first, and then says
// why in a sentence of its own.
//
//   if (!WindowSystem::isNamed(QProcessEnvironment::systemEnvironment(), arguments))
//       … print WindowSystem::unavailableMessage(), end with unavailableStatus
//   std::optional<QApplication> application;
//   WindowSystem::openDisplay(message, [&] { application.emplace(argc, argv); });
class WindowSystem
{
public:
    WindowSystem() = delete;

    // The exit status of a start that cannot show its window.
    static constexpr int unavailableStatus = 1;

    // Whether a display or a platform is named: QT_QPA_PLATFORM,
    // WAYLAND_DISPLAY or DISPLAY in the environment (set and not empty), or
    // Qt's own -platform option among the arguments.
    static bool isNamed(const QProcessEnvironment &environment, const QStringList &arguments);

    // What a start that cannot show its window says (in the interface's
    // language).
    static QString unavailableMessage();

    // Runs `makeApplication`, which makes the window's application object.
    // Should Qt end the process there (the display named does not answer, no
    // platform plugin starts), `message` takes the place of Qt's fatal error
    // and the process ends with unavailableStatus instead of an abort. Qt's
    // warnings before it (which display, which plugin) still reach the error
    // stream.
    static void openDisplay(const QString &message, const std::function<void()> &makeApplication);
};
