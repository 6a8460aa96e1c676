#include "download/JobLog.h"

#include "base/Errors.h"
#include "base/TextHelpers.h"
#include "platform/FileMoves.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cerrno>
#include <tuple>

#include <fcntl.h>
#include <unistd.h>

namespace JobLog {

QString secretNamePattern()
{
    return QStringLiteral("(?:[a-z0-9]+[-_])*"
                          "(?:[a-z0-9]*(?:auth|cookie|token|secret|session|passw)[a-z0-9]*|[a-z0-9]*key"
                          "|sig|sign|signature|pass|pwd)"
                          "(?:[-_][a-z0-9]+)*");
}

bool isSecretName(QStringView name)
{
    static constexpr qsizetype longestName = 256;
    static const QRegularExpression secret(QRegularExpression::anchoredPattern(secretNamePattern()),
                                           QRegularExpression::CaseInsensitiveOption);
    return !name.isEmpty() && name.size() <= longestName && secret.match(name.toString()).hasMatch();
}

QString withoutQuerySecrets(const QString &text)
{
    // A parameter of a query: after "?", "&" or ";", a name of letters,
    // digits, "-" and "_", and its value up to the next parameter, the
    // fragment, white space or a quote.
    static const QRegularExpression parameter(QStringLiteral("(?<=[?&;])([A-Za-z0-9_-]{1,256})=([^&;#\\s'\"]+)"));
    if (!text.contains(u'='))
        return text;
    QString rebuilt;
    qsizetype last = 0;
    bool masked = false;
    for (const QRegularExpressionMatch &match : parameter.globalMatch(text)) {
        if (!isSecretName(match.capturedView(1)))
            continue;
        rebuilt += QStringView(text).mid(last, match.capturedStart(2) - last);
        rebuilt += QStringLiteral("***");
        last = match.capturedEnd(2);
        masked = true;
    }
    return masked ? rebuilt + text.mid(last) : text;
}

namespace {

const QString mask = QStringLiteral("***");

// What the value of a secret-bearing option is.
// Ordered from the mildest masking to the strictest.
enum class Secret {
    none,
    header,  // "Name:value": the value of credential headers masked
    address, // a proxy: the user part masked
    whole,   // a password or a code: masked whole
};

// The engine reads a long option from any unique prefix of its name ("--passw"
// is "--password"). A prefix of a secret option counts as that option; where
// it is the prefix of several, the strictest masking applies (the engine
// refuses an ambiguous prefix anyway). Options that are named in full and
// happen to begin another's name keep their own meaning.
Secret longOptionSecret(QStringView option)
{
    struct Entry
    {
        QLatin1StringView name;
        Secret secret;
    };
    static constexpr Entry secretOptions[] = {
        {QLatin1StringView("--password"), Secret::whole},
        {QLatin1StringView("--video-password"), Secret::whole},
        {QLatin1StringView("--ap-password"), Secret::whole},
        {QLatin1StringView("--client-certificate-password"), Secret::whole},
        {QLatin1StringView("--twofactor"), Secret::whole},
        {QLatin1StringView("--add-header"), Secret::header},
        {QLatin1StringView("--add-headers"), Secret::header},
        {QLatin1StringView("--proxy"), Secret::address},
        {QLatin1StringView("--geo-verification-proxy"), Secret::address},
    };
    static constexpr QLatin1StringView ownOptions[] = {
        QLatin1StringView("--client-certificate"),
    };
    if (option.size() < 3 || !option.startsWith(u"--"))
        return Secret::none;
    for (QLatin1StringView own : ownOptions) {
        if (option == own)
            return Secret::none;
    }
    Secret found = Secret::none;
    for (const Entry &entry : secretOptions) {
        if (entry.name.startsWith(option))
            found = std::max(found, entry.secret);
    }
    return found;
}

// The engine's one-letter options that take a value; "-p" and "-2" take a
// secret. In a group ("-vpX") the letters before a value-taking one are
// flags and the rest of the group is its value.
bool shortOptionTakesValue(QChar letter)
{
    static const QString letters = QStringLiteral("INrRaPoOfSup2");
    return letters.contains(letter);
}

Secret shortOptionSecret(QChar letter)
{
    return letter == u'p' || letter == u'2' ? Secret::whole : Secret::none;
}

// Whether a header's name says it carries credentials: the authorisation
// and cookie headers, and any header with a part (between "-" or "_") named
// like a token, a key, a secret, a session or a password ("X-Api-Key",
// "X-Auth-Token", "Private-Token", "X-Session-Id"). "KeyError" is no such
// name.
bool isCredentialHeader(QStringView name)
{
    return isSecretName(name);
}

// The user part of every address and the secrets of every query in a text.
QString withoutSecrets(const QString &text)
{
    return withoutQuerySecrets(withoutUserInfo(text));
}

// The text with the value of every header match masked whose name (the
// capture "name") is a credential header; the capture "value", looked at
// ahead of the match so that the header inside another's value is found
// too, is replaced.
QString maskedHeaderValues(const QString &text, const QRegularExpression &header, const QString &replacement)
{
    QString rebuilt;
    qsizetype last = 0;
    bool masked = false;
    for (const QRegularExpressionMatch &match : header.globalMatch(text)) {
        // A header inside a value masked already needs nothing more.
        if (!isCredentialHeader(match.capturedView(u"name")) || match.capturedStart(u"value") < last)
            continue;
        rebuilt += QStringView(text).mid(last, match.capturedStart(u"value") - last);
        rebuilt += replacement;
        last = match.capturedEnd(u"value");
        masked = true;
    }
    return masked ? rebuilt + text.mid(last) : text;
}

// "Name:value" with a value that identifies the user: the value masked.
QString redactedHeader(const QString &header)
{
    const qsizetype colon = header.indexOf(u':');
    if (colon < 0)
        return header;
    if (isCredentialHeader(header.left(colon).trimmed()))
        return header.left(colon + 1) + mask;
    return header;
}

// A proxy address without its user part: "scheme://***@host:port".
QString redactedProxy(const QString &address)
{
    const qsizetype schemeEnd = address.indexOf(QLatin1String("://"));
    const qsizetype authorityStart = schemeEnd < 0 ? 0 : schemeEnd + 3;
    qsizetype authorityEnd = address.indexOf(u'/', authorityStart);
    if (authorityEnd < 0)
        authorityEnd = address.size();
    const qsizetype at = address.lastIndexOf(u'@', authorityEnd - 1);
    if (at < authorityStart)
        return address;
    return address.left(authorityStart) + mask + address.mid(at);
}

QString redactedValue(Secret secret, const QString &value)
{
    switch (secret) {
    case Secret::none: break;
    case Secret::whole: return mask;
    case Secret::header: return redactedHeader(value);
    case Secret::address: return redactedProxy(value);
    }
    return value;
}

// One argument of a tool that attaches values to its one-letter options:
// the redacted argument, and the secret of the value that follows it, if
// the argument's option takes its value from the next one.
std::pair<QString, Secret> redactedShortGroup(const QString &argument)
{
    for (qsizetype i = 1; i < argument.size(); ++i) {
        const QChar letter = argument.at(i);
        if (!shortOptionTakesValue(letter))
            continue;
        if (i + 1 == argument.size())
            return {argument, shortOptionSecret(letter)};
        const Secret secret = shortOptionSecret(letter);
        if (secret == Secret::none)
            return {argument, Secret::none};
        return {argument.left(i + 1) + redactedValue(secret, argument.mid(i + 1)), Secret::none};
    }
    return {argument, Secret::none};
}

// The items of a Python list of texts as the engine prints it
// ("['-v', "it's"]"): each item's text between its quotes, undone escapes
// only for quotes and backslashes. Nothing when the text is not such a list.
std::optional<QStringList> pythonTexts(QStringView list)
{
    QStringList items;
    qsizetype i = 0;
    const auto skipSeparators = [&] {
        while (i < list.size() && (list.at(i) == u' ' || list.at(i) == u','))
            ++i;
    };
    skipSeparators();
    while (i < list.size()) {
        const QChar quote = list.at(i);
        if (quote != u'\'' && quote != u'"')
            return std::nullopt;
        QString item;
        bool closed = false;
        for (++i; i < list.size(); ++i) {
            const QChar c = list.at(i);
            if (c == u'\\' && i + 1 < list.size()) {
                const QChar next = list.at(++i);
                if (next != u'\\' && next != u'\'' && next != u'"')
                    item += u'\\';
                item += next;
            } else if (c == quote) {
                closed = true;
                ++i;
                break;
            } else {
                item += c;
            }
        }
        if (!closed)
            return std::nullopt;
        items << item;
        skipSeparators();
    }
    return items;
}

QString pythonText(const QString &text)
{
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + escaped + u'\'';
}

// One line of a tool's output without the secrets the engine's debug output
// shows: its configuration lines (the arguments, redacted as a command
// line), its proxy map, credential headers of printed requests, and the
// user part of every address.
QString redactedOutputLine(const QString &line)
{
    static const QRegularExpression configLine(QStringLiteral("^(\\[debug\\] [^\\[]*config[^\\[]*: )\\[(.*)\\](\\s*)$"));
    static const QRegularExpression proxyValue(QStringLiteral("'((?:[^'\\\\]|\\\\.)*)'"));
    // After a line start, a character that is not part of a name, or an
    // escaped line end ("\\r\\n" in a printed request).
    static const QRegularExpression plainHeader(
        QStringLiteral("(?:(?<![a-z0-9_\\\\-])|(?<=\\\\[rn]))(?<name>[a-z0-9_-]++)\\s*:\\s*"
                       "(?=(?<value>(?:[^\\\\\\r\\n'\"\\s]|\\\\(?![rn]))(?:[^\\\\\\r\\n'\"]|\\\\(?![rn]))*))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression quotedHeader(
        QStringLiteral("(['\"])(?<name>[a-z0-9_-]++)\\1\\s*:\\s*(['\"])(?=(?<value>(?:\\\\.|(?!\\3).)*)\\3)"),
        QRegularExpression::CaseInsensitiveOption);

    QString text = line;
    if (text.startsWith(QLatin1String("[debug] "))) {
        if (const QRegularExpressionMatch match = configLine.match(text); match.hasMatch()) {
            QString list = mask;
            if (const std::optional<QStringList> items = pythonTexts(match.capturedView(2))) {
                QStringList written;
                for (const QString &item : redacted(*items, true))
                    written << pythonText(item);
                list = written.join(QStringLiteral(", "));
            }
            text = match.captured(1) + u'[' + list + u']' + match.captured(3);
        } else if (text.startsWith(QLatin1String("[debug] Proxy map:"))) {
            QString rebuilt;
            qsizetype last = 0;
            for (const QRegularExpressionMatch &value : proxyValue.globalMatch(text)) {
                rebuilt += QStringView(text).mid(last, value.capturedStart() - last);
                rebuilt += u'\'' + redactedProxy(value.captured(1)) + u'\'';
                last = value.capturedEnd();
            }
            text = rebuilt + text.mid(last);
        }
    }
    if (text.contains(u':')) {
        text = maskedHeaderValues(text, quotedHeader, mask);
        text = maskedHeaderValues(text, plainHeader, mask);
    }
    return withoutSecrets(text);
}

bool isBareCharacter(QChar c)
{
    if (c.isLetterOrNumber() || c == u'_')
        return true;
    switch (c.unicode()) {
    case '@': case '%': case '+': case '=': case ':': case ',': case '.': case '/': case '-':
        return true;
    default:
        return false;
    }
}

QString timestamp(const QDateTime &when)
{
    // The interface's locale (the application's default).
    const QLocale locale;
    // The locale's long time form without the time zone.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(u't');
    timeFormat = timeFormat.trimmed();
    return locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral(", ")
        + locale.toString(when.time(), timeFormat);
}

// Writes the whole text as a new file with mode 0600, atomically: a
// temporary file beside it, renamed into place without replacing. False when
// the name was taken meanwhile.
bool writeNewFile(const QString &path, const QByteArray &bytes)
{
    QTemporaryFile temporary(path + QStringLiteral(".XXXXXX"));
    temporary.setAutoRemove(true);
    if (!temporary.open()) // mode 0600
        return true;
    if (temporary.write(bytes) != bytes.size() || !temporary.flush())
        return true;
    const int error = FileMoves::renameNoReplace(temporary.fileName(), path);
    if (error == 0)
        temporary.setAutoRemove(false);
    return error != EEXIST;
}

// Appends to an existing log; false when there is none yet.
bool appendToExisting(const QString &path, const QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno != ENOENT;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        written += put;
    }
    ::close(fd);
    return true;
}

} // namespace

QString quoted(const QString &argument)
{
    if (argument.isEmpty())
        return QStringLiteral("''");
    if (std::all_of(argument.cbegin(), argument.cend(), isBareCharacter))
        return argument;
    QString text = argument;
    text.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + text + u'\'';
}

QStringList redacted(const QStringList &arguments, bool shortOptionsAttach)
{
    QStringList result;
    result.reserve(arguments.size());
    Secret pending = Secret::none; // the option before takes this argument as its value
    bool optionsEnded = false;
    for (const QString &argument : arguments) {
        QString text = argument;
        if (pending != Secret::none) {
            text = redactedValue(pending, argument);
            pending = Secret::none;
        } else if (optionsEnded || argument.size() < 2 || !argument.startsWith(u'-')) {
            // an address or another plain value
        } else if (argument == u"--") {
            optionsEnded = true; // what follows are addresses, not options
        } else if (argument.startsWith(QLatin1String("--"))) {
            const qsizetype equals = argument.indexOf(u'=');
            if (equals > 0) {
                const QStringView option = QStringView(argument).left(equals);
                text = option.toString() + u'=' + redactedValue(longOptionSecret(option), argument.mid(equals + 1));
            } else {
                pending = longOptionSecret(argument);
            }
        } else if (shortOptionsAttach) {
            std::tie(text, pending) = redactedShortGroup(argument);
        } else if (argument == u"-p" || argument == u"-2") {
            pending = Secret::whole;
        }
        result << withoutSecrets(text);
    }
    return result;
}

QString redactedOutput(const QString &output)
{
    if (output.isEmpty())
        return output;
    QStringList lines = output.split(u'\n');
    for (QString &line : lines)
        line = redactedOutputLine(line);
    return lines.join(u'\n');
}

QString describe(std::exception_ptr error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const MiveloError &failure) {
        return withoutSecrets(failure.description());
    } catch (const CancellationError &) {
        return QCoreApplication::translate("JobLog", "Operazione annullata.");
    } catch (const std::exception &failure) {
        return withoutSecrets(QString::fromLocal8Bit(failure.what()));
    } catch (...) {
    }
    return QCoreApplication::translate("JobLog", "Errore sconosciuto.");
}

QString entry(const QString &toolPath, const QStringList &arguments, const std::optional<ProcessRunner::Output> &output,
              const std::optional<QString> &errorDescription, const QDateTime &when,
              const std::optional<QString> &note)
{
    QString text = QStringLiteral("Mivelo \u2014 ") + timestamp(when) + u'\n';
    if (note)
        text += QStringLiteral("nota: ") + withoutSecrets(*note) + u'\n';
    QStringList words{quoted(toolPath)};
    const bool isEngine = QFileInfo(toolPath).fileName().startsWith(QLatin1String("yt-dlp"));
    for (const QString &argument : redacted(arguments, isEngine))
        words << quoted(argument);
    text += QStringLiteral("$ ") + words.join(u' ') + QStringLiteral("\n\n");
    if (output)
        text += QStringLiteral("exit status: %1\n\n").arg(output->status) + redactedOutput(output->stderr);
    if (errorDescription)
        text += QStringLiteral("\nerrore: ") + withoutSecrets(*errorDescription) + u'\n';
    return text;
}

} // namespace JobLog

void appendToLog(const std::optional<QUrl> &logFile, const QUrl &tool, const QStringList &arguments,
                 const std::optional<ProcessRunner::Output> &output, std::exception_ptr error,
                 const std::optional<QString> &note)
{
    if (!logFile)
        return;
    const QString path = logFile->toLocalFile();
    std::optional<QString> description;
    if (error)
        description = JobLog::describe(error);
    const QByteArray text =
        JobLog::entry(tool.toLocalFile(), arguments, output, description, QDateTime::currentDateTime(), note).toUtf8();
    if (JobLog::appendToExisting(path, "\n\n" + text))
        return;
    if (!JobLog::writeNewFile(path, text))
        JobLog::appendToExisting(path, "\n\n" + text); // created meanwhile
}
