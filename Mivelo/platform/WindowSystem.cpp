#include "platform/WindowSystem.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler previousHandler = nullptr;

QString &unavailableText()
{
    static QString text;
    return text;
}

// Installed while the window's application object is made.
void reportMissingDisplay(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtFatalMsg) {
        if (previousHandler)
            previousHandler(type, context, text);
        return;
    }
    const QByteArray message = (unavailableText() + u'\n').toLocal8Bit();
    std::fputs(message.constData(), stderr);
    std::fflush(stderr);
    // The half-made application object cannot be taken down in order; the
    // lock it leaves names a process that has ended, so the next start takes
    // it over.
    std::_Exit(WindowSystem::unavailableStatus);
}

bool holds(const QProcessEnvironment &environment, const char *name)
{
    return !environment.value(QString::fromLatin1(name)).isEmpty();
}

} // namespace

bool WindowSystem::isNamed(const QProcessEnvironment &environment, const QStringList &arguments)
{
    if (holds(environment, "QT_QPA_PLATFORM") || holds(environment, "WAYLAND_DISPLAY") || holds(environment, "DISPLAY"))
        return true;
    // Qt reads "-platform NAME" (also written "--platform") from the command
    // line of the window's application object.
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("-platform") || arguments.at(i) == QLatin1String("--platform"))
            return true;
    }
    return false;
}

QString WindowSystem::unavailableMessage()
{
    return QCoreApplication::translate(
        "WindowSystem", "Mivelo non può aprire la finestra: nessuno schermo raggiungibile (DISPLAY, "
                        "WAYLAND_DISPLAY). Avvialo dalla sessione grafica; senza schermo i comandi (mivelo "
                        "download …) passano solo a un Mivelo già aperto.");
}

void WindowSystem::openDisplay(const QString &message, const std::function<void()> &makeApplication)
{
    unavailableText() = message;
    previousHandler = qInstallMessageHandler(reportMissingDisplay);
    makeApplication();
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
}
