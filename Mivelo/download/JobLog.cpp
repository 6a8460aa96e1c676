#include "download/JobLog.h"

#include "base/Errors.h"
#include "platform/FileMoves.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace JobLog {

namespace {

const QString mask = QStringLiteral("***");

// Options whose value is a password or a code.
bool isSecretOption(QStringView option)
{
    static const QStringList options{
        QStringLiteral("--password"),      QStringLiteral("-p"),
        QStringLiteral("--video-password"), QStringLiteral("--ap-password"),
        QStringLiteral("--client-certificate-password"), QStringLiteral("--twofactor"),
        QStringLiteral("-2"),
    };
    return options.contains(option);
}

bool isHeaderOption(QStringView option)
{
    return option == u"--add-header" || option == u"--add-headers";
}

bool isProxyOption(QStringView option)
{
    return option == u"--proxy" || option == u"--geo-verification-proxy";
}

// "Name:value" with a value that identifies the user: the value masked.
QString redactedHeader(const QString &header)
{
    const qsizetype colon = header.indexOf(u':');
    if (colon < 0)
        return header;
    const QString name = header.left(colon).trimmed().toLower();
    if (name == u"authorization" || name == u"cookie" || name == u"proxy-authorization")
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

QString redactedValue(QStringView option, const QString &value)
{
    if (isSecretOption(option))
        return mask;
    if (isHeaderOption(option))
        return redactedHeader(value);
    if (isProxyOption(option))
        return redactedProxy(value);
    return value;
}

bool takesValue(QStringView option)
{
    return isSecretOption(option) || isHeaderOption(option) || isProxyOption(option);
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
    const QLocale locale = QLocale::system();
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
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        result << argument;
        if (argument == u"--")
            break; // what follows are addresses, not options
        if (takesValue(argument)) {
            if (i + 1 < arguments.size()) {
                ++i;
                result << redactedValue(argument, arguments.at(i));
            }
            continue;
        }
        const qsizetype equals = argument.indexOf(u'=');
        if (argument.startsWith(QLatin1String("--")) && equals > 0) {
            const QStringView option = QStringView(argument).left(equals);
            if (takesValue(option))
                result.last() = option.toString() + u'=' + redactedValue(option, argument.mid(equals + 1));
            continue;
        }
        // A short option with its value attached: "-pSECRET".
        if (shortOptionsAttach && argument.size() > 2
            && (argument.startsWith(QLatin1String("-p")) || argument.startsWith(QLatin1String("-2"))))
            result.last() = argument.left(2) + mask;
    }
    for (qsizetype i = result.size(); i < arguments.size(); ++i)
        result << arguments.at(i);
    return result;
}

QString describe(std::exception_ptr error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const MiveloError &failure) {
        return failure.description();
    } catch (const CancellationError &) {
        return QCoreApplication::translate("JobLog", "Operazione annullata.");
    } catch (const std::exception &failure) {
        return QString::fromLocal8Bit(failure.what());
    } catch (...) {
    }
    return QCoreApplication::translate("JobLog", "Errore sconosciuto.");
}

QString entry(const QString &toolPath, const QStringList &arguments, const std::optional<ProcessRunner::Output> &output,
              const std::optional<QString> &errorDescription, const QDateTime &when)
{
    QString text = QStringLiteral("Mivelo \u2014 ") + timestamp(when) + u'\n';
    QStringList words{quoted(toolPath)};
    const bool isEngine = QFileInfo(toolPath).fileName().startsWith(QLatin1String("yt-dlp"));
    for (const QString &argument : redacted(arguments, isEngine))
        words << quoted(argument);
    text += QStringLiteral("$ ") + words.join(u' ') + QStringLiteral("\n\n");
    if (output)
        text += QStringLiteral("exit status: %1\n\n").arg(output->status) + output->stderr;
    if (errorDescription)
        text += QStringLiteral("\nerrore: ") + *errorDescription + u'\n';
    return text;
}

} // namespace JobLog

void appendToLog(const std::optional<QUrl> &logFile, const QUrl &tool, const QStringList &arguments,
                 const std::optional<ProcessRunner::Output> &output, std::exception_ptr error)
{
    if (!logFile)
        return;
    const QString path = logFile->toLocalFile();
    std::optional<QString> description;
    if (error)
        description = JobLog::describe(error);
    const QByteArray text =
        JobLog::entry(tool.toLocalFile(), arguments, output, description, QDateTime::currentDateTime()).toUtf8();
    if (JobLog::appendToExisting(path, "\n\n" + text))
        return;
    if (!JobLog::writeNewFile(path, text))
        JobLog::appendToExisting(path, "\n\n" + text); // created meanwhile
}
