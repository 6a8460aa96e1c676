/*
 * Collects keys and values in memory, then turns them into the text of a desktop entry and writes
 * it to disk. Values are escaped on the way in, by set(), so text() only joins them; setExec()
 * quotes its arguments first and then passes the line through set() as well. Unacceptable input
 * does not fail at once but raises a flag, which makes text() return nothing and write() fail.
 */
#include "platform/DesktopEntry.h"

#include "base/TextHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// The characters that make an Exec argument need quotes.
bool isReserved(QChar c)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

} // namespace

void DesktopEntry::set(const QString &key, const QString &value)
{
    // The flag is never lowered: setting the same key again with a good value does not make the
    // entry acceptable.
    if (holdsControlCharacter(key) || holdsControlCharacter(value))
        m_refused = true;
    // A key set twice keeps its first position and takes the new value, so the group holds no
    // duplicate keys.
    for (auto &pair : m_values) {
        if (pair.first == key) {
            pair.second = escapedValue(value);
            return;
        }
    }
    m_values.append({key, escapedValue(value)});
}

void DesktopEntry::setExec(const QString &program, const QStringList &arguments, const QStringList &fieldCodes)
{
    QStringList parts;
    parts.append(quotedExecArgument(program));
    for (const QString &argument : arguments)
        parts.append(quotedExecArgument(argument));
    for (const QString &code : fieldCodes) {
        // Only the format's own codes, a "%" and one letter.
        if (code.size() != 2 || code[0] != u'%' || !code[1].isLetter())
            m_refused = true;
        // Added without quotedExecArgument(), which would turn "%U" into "%%U", a literal percent
        // sign instead of a field code.
        parts.append(code);
    }
    // The Exec line is itself a string value: escaped once more. A line
    // break in the program or an argument refuses the entry there.
    set(QStringLiteral("Exec"), parts.join(u' '));
}

std::optional<QByteArray> DesktopEntry::text() const
{
    if (m_refused)
        return std::nullopt;
    QString text = QStringLiteral("[Desktop Entry]\n");
    for (const auto &pair : m_values)
        text += pair.first + u'=' + pair.second + u'\n';
    return text.toUtf8();
}

QString DesktopEntry::quotedExecArgument(const QString &argument)
{
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument) {
        if (isReserved(c)) {
            needsQuotes = true;
            break;
        }
    }
    QString quoted;
    if (needsQuotes) {
        quoted += u'"';
        for (const QChar c : argument) {
            // Only these four need a backslash within double quotes; the other reserved characters
            // are covered by the quotes themselves.
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        quoted += u'"';
    } else {
        quoted = argument;
    }
    // Applies to the quoted and the plain form alike: 100% $x becomes "100%% \$x", and set() later
    // stores it as "100%% \\$x".
    quoted.replace(QLatin1String("%"), QLatin1String("%%"));
    return quoted;
}

// The backslash is the only character handled, because set() refuses an entry whose value holds
// control characters.
QString DesktopEntry::escapedValue(const QString &value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'\\')
            escaped += QLatin1String("\\\\");
        else
            escaped += c;
    }
    return escaped;
}

bool DesktopEntry::write(const QString &path, QString *error) const
{
    // Asked for before anything touches the disk, so a refused entry creates no folder and leaves
    // an existing file alone.
    const std::optional<QByteArray> content = text();
    if (!content) {
        if (error)
            *error = QStringLiteral("a value holds a line break or a control character");
        return false;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot make the folder of %1").arg(path);
        return false;
    }
    QSaveFile file(path);
    // A short write counts as a failure too. Whichever step fails, commit() has not replaced the
    // old file.
    if (!file.open(QIODevice::WriteOnly) || file.write(*content) != content->size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
