#include "app/shell/IncomingRequests.h"
#include "app/shell/LaunchArguments.h"
#include "app/shell/Relaunch.h"
#include "platform/SingleInstance.h"
#include "ui/shell/ApplicationAssembly.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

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

} // namespace

int main(int argc, char *argv[])
{
    ApplicationAssembly::prepareProcess();
    QApplication app(argc, argv);
    // Started again by the settings (a new interface language): the old
    // process ends first.
    if (!Relaunch::waitForPredecessor(QApplication::arguments()))
        return 0;
    ApplicationAssembly::prepareApplication(app);

    const LaunchArguments launch = LaunchArguments::parse(Relaunch::withoutRelaunchArguments(QApplication::arguments().mid(1)), QDir::currentPath());
    if (launch.showHelp) {
        print(stdout, LaunchArguments::usage());
        return 0;
    }
    if (launch.error) {
        print(stderr, *launch.error);
        return 2;
    }

    // One Mivelo per user: a later start hands its request over and ends,
    // before it touches the download list or shows anything.
    IncomingRequests *incoming = nullptr;
    SingleInstance instance(SingleInstance::standardNames());
    const auto handler = [&incoming](const InstanceRequest &request) {
        return incoming ? incoming->handle(request) : InstanceReply::failure(QString());
    };
    if (instance.claim(handler) == SingleInstance::Role::secondary) {
        const InstanceReply reply = instance.forward(launch.request);
        printAnswer(launch.request, reply);
        return reply.ok ? 0 : 1;
    }

    ApplicationAssembly application(ApplicationAssembly::Configuration::standard());
    incoming = &application.requests();
    application.launch(launch.request.loginStart);
    // What this start was asked on its command line, as a later start's.
    if (launch.request.kind != InstanceRequest::Kind::activate)
        printAnswer(launch.request, application.requests().handle(launch.request));

    // A signal to end that came while starting (before the event loop ran)
    // has already decided the end.
    const int status = application.isTerminating() ? 0 : app.exec();
    incoming = nullptr;
    return status;
}
