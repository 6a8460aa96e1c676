// mivelo-nm-host: the native-messaging host of Mivelo's browser extension.
//
// The browser starts it when the extension sends a message, and talks to it
// over standard input and output: each message is framed by its length (see
// platform/NativeMessaging.h). For every message the host checks the page
// address, hands the page to the application with a hand-off link, and
// answers with one object: {"ok": true} once the running application took the
// link (it keeps it on disk from then on; with none running, the application
// is started first and given the link once it listens), {"ok": false} with
// the reason under "error" otherwise (a message without a page address, no
// application, one that cannot start — no display — or does not listen in
// time, or a running one that refuses — its store of waiting addresses is
// full — or does not answer). The reasons are in the language of Mivelo's
// interface. Messages are answered one after the other. It ends when its
// input ends, or after answering a message whose length is over the limit
// (the rest of the input can no longer be read as messages), or when its
// answer cannot be written (the browser has closed its end). It writes
// nothing else on its output and sets nothing in the application but the
// page to open.

#include "app/shell/InterfaceTranslation.h"
#include "base/ExtensionMessage.h"
#include "platform/HandOffDelivery.h"
#include "platform/NativeMessaging.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>

namespace {

bool answer(QFile &output, const QByteArray &reply)
{
    const QByteArray framed = NativeMessaging::frame(reply);
    return output.write(framed) == framed.size() && output.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    // A browser that has closed its end of the pipe makes the answer's write
    // fail; the host then ends by itself instead of being killed by the
    // signal.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    {
        // The application's settings, only read here (the store makes its
        // private file when there is none yet, as the application does).
        const UserDefaults defaults(UserDefaults::standardFilePath());
        InterfaceTranslation::install(app, defaults);
    }
    // The browser passes its own arguments (the extension's origin, a
    // window); none of them changes what the host does.

    QFile input;
    QFile output;
    if (!input.open(stdin, QIODevice::ReadOnly | QIODevice::Unbuffered)
        || !output.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 1;

    const QString program = HandOffDelivery::applicationProgram(QCoreApplication::applicationDirPath());
    for (;;) {
        const NativeMessaging::ReadResult read = NativeMessaging::readMessage(input);
        switch (read.status) {
        case NativeMessaging::ReadStatus::end:
        case NativeMessaging::ReadStatus::truncated:
            return 0;
        case NativeMessaging::ReadStatus::tooLong:
            answer(output, ExtensionMessage::refused(ExtensionMessage::tooLongText()));
            return 0;
        case NativeMessaging::ReadStatus::message:
            break;
        }
        const std::optional<QString> link = ExtensionMessage::handOffURL(read.message);
        QByteArray reply;
        if (!link) {
            reply = ExtensionMessage::refused(ExtensionMessage::notAPageText());
        } else {
            const HandOffDelivery::Result delivered = HandOffDelivery::deliver(program, *link);
            reply = delivered.outcome == HandOffDelivery::Outcome::handedOver
                ? ExtensionMessage::accepted()
                : ExtensionMessage::refused(delivered.reason);
        }
        if (!answer(output, reply))
            return 0;
    }
}
