/*
 * Writes, reads back and deletes one login entry file whose path follows from the application id.
 * install() takes its text from contents(), which quotes the program for the command line and then
 * escapes each inserted value, and swaps the file in as one step. status() parses the file anew on
 * each call, so a change made outside the application shows at once; nothing is cached between
 * calls.
 */
#include "platform/AutostartEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace {

// A string value of a desktop entry: escapes for line breaks, tabs and
// backslashes.
QString escapedValue(const QString &value)
{
    // One pass over the input, so the backslash added for a line break is not itself doubled,
    // while a backslash already in the value becomes two.
    QString escaped;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': escaped += QLatin1String("\\\\"); break;
        case '\n': escaped += QLatin1String("\\n"); break;
        case '\t': escaped += QLatin1String("\\t"); break;
        case '\r': escaped += QLatin1String("\\r"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

} // namespace

AutostartEntry::AutostartEntry(QString applicationId, QString program, QString displayName)
    : m_applicationId(std::move(applicationId))
    , m_program(std::move(program))
    , m_displayName(std::move(displayName))
{
}

QString AutostartEntry::filePath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1String("/autostart/")
         + m_applicationId + QLatin1String(".desktop");
}

AutostartEntry::Status AutostartEntry::status() const
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return Status::notRegistered;
    bool inEntry = false;
    Status status = Status::enabled;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            // Keys count only while this group is open: "Hidden=true" under another heading leaves
            // the status alone.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        const QString key = line.section(u'=', 0, 0).trimmed();
        // Everything after the first equals sign, so later ones stay in the value: "Exec=/a --x=1"
        // gives "/a --x=1".
        const QString value = line.section(u'=', 1).trimmed();
        // Either key is enough, and no later line turns the status back to enabled.
        if ((key == QLatin1String("Hidden") && value == QLatin1String("true"))
            || (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false")))
            status = Status::disabled;
    }
    return status;
}

QString AutostartEntry::quotedArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString result;
    // An empty argument must become a pair of quotes, or it would vanish from the command line.
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument) {
        if (reserved.contains(c))
            needsQuotes = true;
    }
    for (const QChar c : argument) {
        // "%" is not in the reserved set, so it is doubled without asking for quotes: 50% becomes
        // 50%%, and "a 50%" becomes "a 50%%" inside quotes.
        if (c == u'%') {
            result += QLatin1String("%%");
        } else if (needsQuotes && (c == u'"' || c == u'`' || c == u'$' || c == u'\\')) {
            result += u'\\';
            result += c;
        } else {
            result += c;
        }
    }
    if (needsQuotes)
        result = u'"' + result + u'"';
    return result;
}

QString AutostartEntry::contents() const
{
    const QString exec = quotedArgument(m_program) + u' ' + QLatin1String(launchArgument);
    // The three values go in through one arg() call, which fills all places at once; with chained
    // calls a "%2" inside the display name would be taken for a place to fill. For the program
    // /opt/a$b, quoting gives "/opt/a\$b" and escapedValue() then makes it "/opt/a\\$b", which a
    // reader undoes in the reverse order.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Exec=%2\n"
                          "Icon=%3\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(escapedValue(m_displayName), escapedValue(exec), escapedValue(m_applicationId));
}

std::optional<QString> AutostartEntry::install() const
{
    const QString path = filePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QCoreApplication::translate("AutostartEntry", "Impossibile creare la cartella %1.")
            .arg(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    const QByteArray text = contents().toUtf8();
    // The steps stop at the first failure. Without a successful commit() QSaveFile drops its
    // temporary file, and an entry already there stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return QCoreApplication::translate("AutostartEntry", "Impossibile scrivere %1: %2").arg(path, file.errorString());
    return std::nullopt;
}

std::optional<QString> AutostartEntry::remove() const
{
    QFile file(filePath());
    if (!file.exists() || file.remove())
        return std::nullopt;
    return QCoreApplication::translate("AutostartEntry", "Impossibile rimuovere %1: %2").arg(file.fileName(), file.errorString());
}
