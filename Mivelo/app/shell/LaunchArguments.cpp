/*
 * Reads the command line into one InstanceRequest, or an error or help flag, and words the answer
 * printed afterwards. A verb in first place is handled entirely by parseVerb(); otherwise one pass
 * sorts options from positional arguments, and only then is the request chosen from text, action
 * or addresses. Building the request last lets options and addresses come in either order. Nothing
 * is sent from here: the functions only return values, and addresses are not validated.
 */
#include "app/shell/LaunchArguments.h"

#include "app/shell/ShortcutActions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Only the shape counts: "notes:1.mp4" matches as if "notes" were a scheme, so it is passed on as
// written even if such a file exists, while "./notes:1.mp4" does not match and is looked up on
// disk.
bool hasScheme(const QString &argument)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return scheme.match(argument).hasMatch();
}

// An existing file named without a scheme becomes its absolute address.
QString addressOf(const QString &argument, const QString &workingDirectory)
{
    // Overlong arguments skip the disk lookup and go on unchanged, leaving the refusal to the
    // receiver's bounds check.
    if (argument.isEmpty() || hasScheme(argument) || argument.size() > InstanceRequest::maximumTextLength)
        return argument;
    // The directory applies only to relative names; an absolute argument ignores it.
    const QFileInfo file(QDir(workingDirectory), argument);
    if (!file.exists())
        return argument;
    return QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded);
}

// The verbs and whether each takes a page address.
struct Verb
{
    QLatin1StringView name;
    bool takesAddress;
};
// Names are compared exactly and only with the first argument. A file called "download" is
// therefore reached as "./download" or after "--".
constexpr Verb verbs[] = {
    {QLatin1StringView("download"), true},  {QLatin1StringView("choose"), true},
    {QLatin1StringView("browse"), true},    {QLatin1StringView("pause-all"), false},
    {QLatin1StringView("resume-all"), false},
};

// A verb's request: its address (as written) or nothing.
LaunchArguments parseVerb(const Verb &verb, QStringList rest)
{
    LaunchArguments result;
    // One leading "--" is dropped before counting, so "browse -- ADDRESS" still has exactly one
    // address.
    if (!rest.isEmpty() && rest.constFirst() == QLatin1String("--"))
        rest.removeFirst();
    if (verb.takesAddress && rest.size() != 1) {
        result.error = QCoreApplication::translate("LaunchArguments", "Uso: mivelo %1 INDIRIZZO").arg(verb.name);
        return result;
    }
    if (!verb.takesAddress && !rest.isEmpty()) {
        result.error = QCoreApplication::translate("LaunchArguments", "Uso: mivelo %1").arg(verb.name);
        return result;
    }
    // The address is not passed through addressOf(), so a verb does not turn a file name into an
    // absolute address. For the verbs without an address the list is empty here.
    result.request = InstanceRequest::actionNamed(QString(verb.name), rest);
    return result;
}

} // namespace

LaunchArguments LaunchArguments::parse(const QStringList &arguments, const QString &workingDirectory)
{
    // A verb first: what scripts and the desktop's actions ask.
    if (!arguments.isEmpty()) {
        for (const Verb &verb : verbs) {
            if (arguments.constFirst() == verb.name)
                return parseVerb(verb, arguments.mid(1));
        }
    }

    LaunchArguments result;
    QStringList positional;
    // Optionals tell an option that was not given from one given with an empty value, which the
    // checks after the loop treat differently.
    std::optional<QString> text;
    std::optional<QString> action;
    bool optionsEnded = false;

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // A lone "-" counts as an address, not as an option.
        if (optionsEnded || !argument.startsWith(u'-') || argument == QLatin1String("-")) {
            positional.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            result.showHelp = true;
        } else if (argument == QLatin1String("--autostart")) {
            result.request.loginStart = true;
        } else if (argument == QLatin1String("--text") || argument == QLatin1String("--action")) {
            // The value is the next argument whatever it looks like: "--text --help" hands over
            // the text "--help" and shows no help. The index moves past it so that it is not read
            // again, and a repeated option keeps its last value.
            if (i + 1 >= arguments.size()) {
                result.error = QCoreApplication::translate("LaunchArguments", "Manca il valore di %1.").arg(argument);
                return result;
            }
            (argument == QLatin1String("--text") ? text : action) = arguments.at(++i);
        } else if (argument.startsWith(QLatin1String("--text="))) {
            // 7 is the length of "--text=", so "--text=a=b" gives "a=b"; the 9 below is the length
            // of "--action=".
            text = argument.mid(7);
        } else if (argument.startsWith(QLatin1String("--action="))) {
            action = argument.mid(9);
        } else {
            result.error = QCoreApplication::translate("LaunchArguments", "Opzione sconosciuta: %1").arg(argument);
            return result;
        }
    }

    // Saved because the branches below replace the whole request, which would lose the flag; it is
    // put back just before returning.
    const bool loginStart = result.request.loginStart;
    if (text && action) {
        result.error = QCoreApplication::translate("LaunchArguments", "--text e --action non vanno insieme.");
        return result;
    }
    if (text) {
        if (!positional.isEmpty()) {
            result.error = QCoreApplication::translate("LaunchArguments", "Con --text non si danno altri indirizzi.");
            return result;
        }
        // An empty text is let through here, unlike an empty action name.
        result.request = InstanceRequest::actionNamed(QStringLiteral("text"), {*text});
    } else if (action) {
        if (action->isEmpty()) {
            result.error = QCoreApplication::translate("LaunchArguments", "Manca il nome dell'azione.");
            return result;
        }
        // Positional arguments become the action's parameters wherever they stood, even before
        // "--action". One that begins with "-" needs "--" ahead of it. The name is not checked
        // here; the receiver answers for unknown ones.
        result.request = InstanceRequest::actionNamed(*action, positional);
    } else if (!positional.isEmpty()) {
        QStringList uris;
        for (const QString &argument : std::as_const(positional))
            uris.append(addressOf(argument, workingDirectory));
        result.request = InstanceRequest::opening(uris);
    }
    // With no text, action or address, the default request goes out carrying just this flag.
    result.request.loginStart = loginStart;
    return result;
}

QString LaunchArguments::answerText(const InstanceRequest &request, const InstanceReply &reply)
{
    // A failure without a message returns the empty text, so it can never be reported with one of
    // the success messages below.
    if (!reply.message.isEmpty() || !reply.ok)
        return reply.message;
    if (request.kind != InstanceRequest::Kind::action)
        return {};
    if (request.action == QLatin1String("download"))
        return ShortcutActions::downloadAddedMessage();
    if (request.action == QLatin1String("pause-all"))
        return ShortcutActions::pausedAllMessage();
    if (request.action == QLatin1String("resume-all"))
        return ShortcutActions::resumedAllMessage();
    return {};
}

QString LaunchArguments::usage()
{
    return QCoreApplication::translate("LaunchArguments", "Uso: mivelo [INDIRIZZO | FILE …]\n"
                      "      mivelo download INDIRIZZO\n"
                      "      mivelo choose INDIRIZZO\n"
                      "      mivelo browse INDIRIZZO\n"
                      "      mivelo pause-all | resume-all\n"
                      "      mivelo --text \"TESTO\"\n"
                      "      mivelo --action NOME [PARAMETRO …]\n"
                      "\n"
                      "Apre Mivelo, o passa alla finestra già aperta gli indirizzi delle pagine da\n"
                      "scaricare, i link mivelo:// e i file multimediali da esaminare.\n"
                      "\n"
                      "  download          aggiunge ai download il video della pagina\n"
                      "  choose            apre Mivelo per scegliere cosa scaricare dalla pagina\n"
                      "  browse            apre la pagina nel browser di Mivelo\n"
                      "  pause-all         mette in pausa tutti i download\n"
                      "  resume-all        riprende tutti i download\n"
                      "  --text TESTO      scarica gli indirizzi che il testo contiene\n"
                      "  --action NOME     esegue un'azione: pause-all, resume-all\n"
                      "  --autostart       avvio all'accesso della sessione\n"
                      "  --help            mostra questo aiuto\n");
}
