#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The desktop's launch at login: an XDG autostart entry
// "$XDG_CONFIG_HOME/autostart/<application id>.desktop" whose Exec line
// starts the application with a marker argument ("--autostart"), so that
// the start can tell that it came from a login.
//
// The entry is written atomically; its Exec line quotes every argument by
// the Desktop Entry rules, so a path with spaces, quotes, "$" or "%" starts
// exactly that program. Removing it deletes the file. Main thread only.
class AutostartEntry
{
public:
    // The argument that marks a start at login.
    static constexpr auto launchArgument = "--autostart";

    enum class Status {
        notRegistered, // no entry
        enabled,       // an entry of ours that the desktop will start
        disabled,      // an entry that the desktop will skip ("Hidden" or
                       // "X-GNOME-Autostart-enabled=false", set by the user)
    };

    // `applicationId`: the file's base name ("mivelo"); `program`: the
    // executable to start; `displayName`: the entry's Name.
    AutostartEntry(QString applicationId, QString program, QString displayName);

    // "$XDG_CONFIG_HOME/autostart/<id>.desktop" (~/.config when unset).
    QString filePath() const;
    Status status() const;
    // Writes (or rewrites) the entry. The error's description when it fails.
    std::optional<QString> install() const;
    // Removes the entry; no entry is no error.
    std::optional<QString> remove() const;

    // One argument quoted for an Exec line: as it is when it holds no
    // reserved character, else in double quotes with `"`, `` ` ``, `$` and
    // `\` escaped by a backslash; "%" is always doubled. The key's value is
    // then escaped once more as a string value (backslashes doubled).
    static QString quotedArgument(const QString &argument);
    // The entry's whole text.
    QString contents() const;

private:
    QString m_applicationId;
    QString m_program;
    QString m_displayName;
};
