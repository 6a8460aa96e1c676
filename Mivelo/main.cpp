#include "app/shell/IncomingRequests.h"
#include "app/shell/LaunchArguments.h"
#include "app/shell/Relaunch.h"
#include "platform/SingleInstance.h"
#include "platform/WindowSystem.h"
#include "ui/shell/ApplicationAssembly.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <optional>

namespace {

void print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.endsWith(u'\n') ? text.toLocal8Bit() : (text + u'\n').toLocal8Bit();
    std::fputs(bytes.constData(), stream);
    std::fflush(stream);
}

void printAnswer(const InstanceRequest &request, const InstanceReply &reply)
{
    if (const QString answer = LaunchArguments::answerText(request, reply); !answer.isEmpty())
        print(reply.ok ? stdout : stderr, answer);
}

LaunchArguments parseCommandLine()
{
    return LaunchArguments::parse(Relaunch::withoutRelaunchArguments(QCoreApplication::arguments().mid(1)),
                                  QDir::currentPath());
}

// What a start answers by itself: its help, or why its command line cannot
// be understood. Nothing when it goes on.
std::optional<int> answerAlone(const LaunchArguments &launch)
{
    if (launch.showHelp) {
        print(stdout, LaunchArguments::usage());
        return 0;
    }
    if (launch.error) {
        print(stderr, *launch.error);
        return 2;
    }
    return std::nullopt;
}

// One Mivelo per user: a later start hands its request over and ends, before
// it touches the download list or shows anything. Nothing for the first, and
// nothing when the first ended while it was starting (this start is the
// first now, and keeps its request for itself).
std::optional<int> handOver(SingleInstance &instance, const InstanceRequest &request)
{
    if (instance.decide() != SingleInstance::Role::secondary)
        return std::nullopt;
    const std::optional<InstanceReply> reply =
        instance.forward(request, [] { print(stderr, SingleInstance::waitingMessage()); });
    if (!reply)
        return std::nullopt;
    printAnswer(request, *reply);
    return reply->ok ? 0 : 1;
}

// For the tests of later starts that come while the first is starting only:
// with MIVELO_TEST_HOLD_LISTENING naming a file, the first start waits to
// listen until that file exists.
void holdListeningForTests()
{
    constexpr std::chrono::milliseconds poll{50};
    const QString release = qEnvironmentVariable("MIVELO_TEST_HOLD_LISTENING");
    while (!release.isEmpty() && !QFileInfo::exists(release))
        QThread::msleep(ulong(poll.count()));
}

} // namespace

int main(int argc, char *argv[])
{
    // The window's application object, made only when this start opens the
    // window; declared first, so that everything below ends before it.
    std::optional<QApplication> app;
    std::optional<SingleInstance> instance;
    std::optional<LaunchArguments> launch;
    QString noDisplay;
    {
        // Up to the window nothing needs a display: the help, the command
        // line's errors and the hand-over to a running Mivelo work over ssh
        // or from cron too. The lock taken here stays with `instance`; the
        // bus name and the socket are claimed under the window's object.
        QCoreApplication commandLine(argc, argv);
        // Started again by the settings (a new interface language): the old
        // process ends first.
        if (!Relaunch::waitForPredecessor(QCoreApplication::arguments()))
            return 0;
        ApplicationAssembly::prepareApplication(commandLine);
        instance.emplace(SingleInstance::standardNames());
        const bool display = WindowSystem::isNamed(QProcessEnvironment::systemEnvironment(), QCoreApplication::arguments());
        const LaunchArguments parsed = parseCommandLine();
        // With a display, what this object cannot read may be Qt's own window
        // options (-platform, -style …): the window's object reads them.
        if (!parsed.error || !display) {
            if (const std::optional<int> status = answerAlone(parsed))
                return *status;
            if (const std::optional<int> status = handOver(*instance, parsed.request))
                return *status;
            if (!display) {
                print(stderr, WindowSystem::unavailableMessage());
                return WindowSystem::unavailableStatus;
            }
            launch = parsed;
        }
        // Said in the interface's language should the display named not
        // answer (the catalogues go with this object).
        noDisplay = WindowSystem::unavailableMessage();
    }

    ApplicationAssembly::prepareProcess();
    WindowSystem::openDisplay(noDisplay, [&app, &argc, argv] { app.emplace(argc, argv); });
    ApplicationAssembly::prepareApplication(*app);
    if (!launch) {
        launch = parseCommandLine();
        if (const std::optional<int> status = answerAlone(*launch))
            return *status;
        if (const std::optional<int> status = handOver(*instance, launch->request))
            return *status;
    }

    // Later starts are heard once there is something to answer them: no
    // request is refused for coming while the application is built (those
    // starts wait meanwhile, as long as this process lives: the lock tells
    // them it is starting).
    ApplicationAssembly application(ApplicationAssembly::Configuration::standard());
    IncomingRequests *incoming = &application.requests();
    holdListeningForTests();
    instance->listen([&incoming](const InstanceRequest &request) {
        return incoming ? incoming->handle(request) : InstanceReply::failure(QString());
    });
    application.launch(launch->request.loginStart);
    // What this start was asked on its command line, as a later start's.
    if (launch->request.kind != InstanceRequest::Kind::activate)
        printAnswer(launch->request, application.requests().handle(launch->request));

    // A signal to end that came while starting (before the event loop ran)
    // has already decided the end.
    const int status = application.isTerminating() ? 0 : app->exec();
    // Ending: a later start that comes now is not answered by this process
    // any more. It waits for its end instead (the lock stays until then),
    // and is the first itself.
    instance->stopListening();
    incoming = nullptr;
    return status;
}
