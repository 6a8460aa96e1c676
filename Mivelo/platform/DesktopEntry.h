#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// A desktop entry file ("*.desktop") written by the application for the
// user: the keys of its "[Desktop Entry]" group, in order, each value
// escaped by the format's rules. An Exec line is built from the program and
// its arguments, each quoted as the format asks (field codes such as "%U"
// are passed as they are). No value may hold a line break: such an entry is
// refused as a whole.
class DesktopEntry
{
public:
    void set(const QString &key, const QString &value);
    // Exec: the program (an absolute path) and its arguments. Field codes
    // ("%U", "%F", ...) are given in fieldCodes and written unquoted after
    // them.
    void setExec(const QString &program, const QStringList &arguments = {}, const QStringList &fieldCodes = {});

    // The file's text; none when a value holds a line break or another
    // control character.
    std::optional<QByteArray> text() const;

    // One argument of an Exec line, quoted when it holds a reserved
    // character, with "%" doubled (before the general escaping of values).
    static QString quotedExecArgument(const QString &argument);
    // A value escaped as a string of the format ("\\" for a backslash).
    static QString escapedValue(const QString &value);

    // Writes the text to the path atomically (a complete file or none),
    // creating its folder. False, with a reason, when that fails or the
    // entry is refused.
    bool write(const QString &path, QString *error = nullptr) const;

private:
    QList<QPair<QString, QString>> m_values;
    bool m_refused = false;
};
