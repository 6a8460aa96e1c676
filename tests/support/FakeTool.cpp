/*
 * Collects lines of shell and writes them out as one executable script. The builder calls append
 * their lines in call order and return the object for chaining, while the interrupt trap and the
 * exit status are kept apart, so they come first and last wherever they were called. Nothing
 * reaches the disk before write(); recordedArguments() reads what a recordArguments() line left
 * when the script ran.
 */
#include "support/FakeTool.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>

namespace TestSupport {

namespace {

// A printf format that writes exactly these bytes.
QString printfFormat(const QByteArray &bytes)
{
    QString result;
    // Other bytes become three-digit octal escapes, so "%", quotes and backslashes mean nothing to
    // the shell or printf. The fixed width keeps a following digit apart: a newline and then "1"
    // gives "\0121".
    for (unsigned char c : bytes) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ')
            result += QLatin1Char(char(c));
        else
            result += QStringLiteral("\\%1").arg(uint(c), 3, 8, QLatin1Char('0'));
    }
    return result;
}

} // namespace

FakeTool::FakeTool(QString path) : m_path(std::move(path)) {}

FakeTool &FakeTool::out(const QByteArray &bytes)
{
    m_lines << QStringLiteral("printf '%1'").arg(printfFormat(bytes));
    return *this;
}

FakeTool &FakeTool::err(const QByteArray &bytes)
{
    m_lines << QStringLiteral("printf '%1' >&2").arg(printfFormat(bytes));
    return *this;
}

FakeTool &FakeTool::sleep(double seconds)
{
    m_lines << QStringLiteral("sleep %1").arg(seconds, 0, 'f', 3);
    return *this;
}

FakeTool &FakeTool::ignoreInterrupt()
{
    m_ignoreInterrupt = true;
    return *this;
}

FakeTool &FakeTool::recordArguments(const QString &file)
{
    m_lines << QStringLiteral("for a in \"$@\"; do printf '%s\\000' \"$a\"; done > %1").arg(quote(file));
    return *this;
}

FakeTool &FakeTool::shell(const QString &line)
{
    m_lines << line;
    return *this;
}

FakeTool &FakeTool::exitWith(int status)
{
    m_status = status;
    return *this;
}

QString FakeTool::write() const
{
    QString script = QStringLiteral("#!/bin/sh\n");
    if (m_ignoreInterrupt)
        script += QStringLiteral("trap '' INT\n");
    for (const QString &line : m_lines)
        script += line + QLatin1Char('\n');
    script += QStringLiteral("exit %1\n").arg(m_status);

    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Write beside and rename, so a script that is running is never changed
    // under its feet ("text file busy").
    const QString staging = m_path + QStringLiteral(".new");
    QFile file(staging);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write fake tool %s", qPrintable(m_path));
    file.write(script.toUtf8());
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                        | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                        | QFileDevice::ExeOther);
    // QFile::rename() does not replace an existing file, so the old script has to go first.
    QFile::remove(m_path);
    if (!QFile::rename(staging, m_path))
        qFatal("cannot place fake tool %s", qPrintable(m_path));
    return m_path;
}

QStringList FakeTool::recordedArguments(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList result;
    const QList<QByteArray> parts = f.readAll().split('\0');
    // The last NUL leaves an empty part after it, which is skipped: "a", NUL, "b", NUL splits into
    // "a", "b" and "". An empty argument in between is kept.
    for (int i = 0; i + 1 < parts.size(); ++i)
        result << QString::fromUtf8(parts[i]);
    return result;
}

QString FakeTool::quote(const QString &text)
{
    QString escaped = text;
    // A single quote cannot stand inside single quotes, so the text is closed, an escaped quote
    // added and the text reopened: it's becomes 'it'\''s'.
    escaped.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

} // namespace TestSupport
