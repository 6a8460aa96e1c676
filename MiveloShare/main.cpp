// mivelo-share: hands the first web page address among what it is given to
// Mivelo, to be analysed and downloaded.
//
//   mivelo-share [FILE | ADDRESS | TEXT]...
//
// Each argument is a file (its text is searched), an address, or words to
// search; without arguments the standard input is searched. The desktop
// offers it in "Apri con" for links and text files. It hands over a
// "mivelo://download" link by starting the application with it, which hands
// it to the running Mivelo (started first when none runs), and ends with
// status 0 once Mivelo has taken it; otherwise it prints why (the running
// Mivelo's answer, what a Mivelo that could not start said, or why Mivelo
// could not be reached) and ends with status 2. It sets nothing else in the
// application. Its messages are in the language the application's interface
// runs in.

#include "app/shell/InterfaceTranslation.h"
#include "app/shell/SharedItems.h"
#include "base/HandOff.h"
#include "platform/HandOffDelivery.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

void fail(const QString &message)
{
    std::fputs(message.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    {
        // The application's settings, only read here (the store makes its
        // private file when there is none yet, as the application does).
        const UserDefaults defaults(UserDefaults::standardFilePath());
        InterfaceTranslation::install(app, defaults);
    }

    QList<SharedItems::Item> items;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (const QString &argument : arguments)
        items.append(SharedItems::fromArgument(argument));
    if (arguments.isEmpty()) {
        QFile input;
        if (input.open(stdin, QIODevice::ReadOnly))
            items.append(SharedItems::fromText(QString::fromUtf8(input.read(SharedItems::maximumTextBytes))));
    }

    const std::optional<QString> page = SharedItems::firstURL(items);
    if (!page) {
        fail(QCoreApplication::translate("MiveloShare", "mivelo-share: nessun indirizzo di una pagina web."));
        return 1;
    }
    const std::optional<QString> link = HandOff::url(HandOff::Host::download, *page);
    if (!link) {
        fail(QCoreApplication::translate("MiveloShare", "mivelo-share: nessun indirizzo di una pagina web."));
        return 1;
    }
    const QString program = HandOffDelivery::applicationProgram(QCoreApplication::applicationDirPath());
    const HandOffDelivery::Result delivered = HandOffDelivery::deliver(program, *link);
    if (delivered.outcome == HandOffDelivery::Outcome::handedOver)
        return 0;
    // Why, in Mivelo's words or in its own: a store of waiting addresses
    // that is full, no display for the window.
    fail(QCoreApplication::translate("MiveloShare", "mivelo-share: %1").arg(delivered.reason));
    return 2;
}
