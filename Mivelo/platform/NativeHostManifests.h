#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Where the browsers of this desktop look for the manifest of Mivelo's
// native-messaging host ("com.tarvessin.mivelo"), what it holds, and
// writing it. A manifest names the host program by its absolute path and
// lets only Mivelo's own extension start it: the Chromium family by the
// extension's origin, Firefox by the extension's id.
//
// The browsers are found in the user's folders: a browser counts as found
// when its profile folder exists or its program is on the search path.
namespace NativeHostManifests {

inline constexpr auto hostName = "com.tarvessin.mivelo";
// The extension's id in the Chromium family (fixed by the public key in its
// manifest) and in Firefox.
inline constexpr auto chromiumExtensionID = "kkdglodepbagpigljllojcomioddllge";
inline constexpr auto firefoxExtensionID = "mivelo@tarvessin.com";

enum class Engine {
    chromium,
    firefox,
};

struct Browser
{
    // A short stable name ("chromium", "firefox", ...).
    QString id;
    // The browser's name as the user knows it.
    QString name;
    Engine engine = Engine::chromium;
    // Where the browser keeps its profiles.
    QString profileFolder;
    // Where it looks for host manifests of the user.
    QString manifestFolder;
    // Its program names, the first found on the search path is started.
    QStringList programs;
    // The page of the browser where extensions are loaded.
    QString extensionsPage;

    QString manifestPath() const;
};

// The user's folders, and how a program is looked up (tests replace both).
struct Environment
{
    QString home;
    // $XDG_CONFIG_HOME, or ~/.config.
    QString configHome;
    std::function<QString(const QString &)> findProgram;

    // The environment of this process.
    static Environment current();
};

// Every browser Mivelo knows, with its folders in the environment.
QList<Browser> knownBrowsers(const Environment &environment);
// The known browsers that are found in the environment.
QList<Browser> foundBrowsers(const Environment &environment);
// The browser's program on the search path, empty when there is none.
QString browserProgram(const Browser &browser, const Environment &environment);

// The manifest naming the host program; none when the path is not absolute
// or holds a line break or another control character.
std::optional<QByteArray> manifest(Engine engine, const QString &hostProgram);

enum class Status {
    // No manifest of Mivelo's host where the browser looks.
    missing,
    // One that says something else (another program, another extension).
    outdated,
    // The manifest as it should be.
    current,
};

Status status(const Browser &browser, const QString &hostProgram);

// Writes the browser's manifest atomically. False, with a reason, when the
// path is refused or the file cannot be written.
bool install(const Browser &browser, const QString &hostProgram, QString *error = nullptr);

} // namespace NativeHostManifests
