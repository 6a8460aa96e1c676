/*
 * Works out where each browser of a fixed table looks for its native-messaging manifest, and
 * builds, checks and writes that manifest. An Environment supplies the folders and the program
 * lookup; knownBrowsers() turns it into Browser records, and foundBrowsers() keeps those with a
 * trace on the system. status() and install() take such a record with the host program's path, and
 * both rest on manifestObject(), so what is compared and what is written come from one place.
 */
#include "platform/NativeHostManifests.h"

#include "base/TextHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace NativeHostManifests {

namespace {

// Takes the path as it is; manifest() checks it before any bytes are made for writing.
QJsonObject manifestObject(Engine engine, const QString &hostProgram)
{
    QJsonObject object{
        {QStringLiteral("name"), QLatin1String(hostName)},
        {QStringLiteral("description"), QStringLiteral("Mivelo")},
        {QStringLiteral("path"), hostProgram},
        {QStringLiteral("type"), QStringLiteral("stdio")},
    };
    // The engines name the permitted extension under different keys: Firefox takes the bare id,
    // Chromium a whole origin with its closing slash.
    if (engine == Engine::firefox)
        object.insert(QStringLiteral("allowed_extensions"), QJsonArray{QLatin1String(firefoxExtensionID)});
    else
        object.insert(QStringLiteral("allowed_origins"),
                      QJsonArray{QStringLiteral("chrome-extension://%1/").arg(QLatin1String(chromiumExtensionID))});
    return object;
}

// The profile is relative to configHome: with /home/u/.config and "chromium", manifests go to
// /home/u/.config/chromium/NativeMessagingHosts.
Browser chromiumBrowser(const Environment &environment, const QString &id, const QString &name,
                        const QString &profile, const QStringList &programs)
{
    const QString folder = QDir(environment.configHome).filePath(profile);
    return {id, name, Engine::chromium, folder, QDir(folder).filePath(QStringLiteral("NativeMessagingHosts")),
            programs, QStringLiteral("chrome://extensions/")};
}

// Here the profile hangs off the home folder itself: ".mozilla" gives
// /home/u/.mozilla/native-messaging-hosts.
Browser firefoxBrowser(const Environment &environment, const QString &id, const QString &name,
                       const QString &profile, const QStringList &programs)
{
    const QString folder = QDir(environment.home).filePath(profile);
    return {id, name, Engine::firefox, folder, QDir(folder).filePath(QStringLiteral("native-messaging-hosts")),
            programs, QStringLiteral("about:debugging#/runtime/this-firefox")};
}

} // namespace

QString Browser::manifestPath() const
{
    return QDir(manifestFolder).filePath(QLatin1String(hostName) + QLatin1String(".json"));
}

Environment Environment::current()
{
    const QString home = QDir::homePath();
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is treated as if it were unset, since it would depend on the working
    // directory.
    if (configHome.isEmpty() || !QDir::isAbsolutePath(configHome))
        configHome = QDir(home).filePath(QStringLiteral(".config"));
    return {home, configHome, [](const QString &name) { return QStandardPaths::findExecutable(name); }};
}

QList<Browser> knownBrowsers(const Environment &environment)
{
    using L = QStringList;
    // foundBrowsers() keeps this order, and within an entry the program names are tried from first
    // to last.
    return {
        firefoxBrowser(environment, QStringLiteral("firefox"), QStringLiteral("Firefox"), QStringLiteral(".mozilla"),
                       L{QStringLiteral("firefox"), QStringLiteral("firefox-esr")}),
        firefoxBrowser(environment, QStringLiteral("librewolf"), QStringLiteral("LibreWolf"),
                       QStringLiteral(".librewolf"), L{QStringLiteral("librewolf")}),
        chromiumBrowser(environment, QStringLiteral("google-chrome"), QStringLiteral("Google Chrome"),
                        QStringLiteral("google-chrome"),
                        L{QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable")}),
        chromiumBrowser(environment, QStringLiteral("chromium"), QStringLiteral("Chromium"), QStringLiteral("chromium"),
                        L{QStringLiteral("chromium"), QStringLiteral("chromium-browser")}),
        chromiumBrowser(environment, QStringLiteral("brave"), QStringLiteral("Brave"),
                        QStringLiteral("BraveSoftware/Brave-Browser"),
                        L{QStringLiteral("brave-browser"), QStringLiteral("brave")}),
        chromiumBrowser(environment, QStringLiteral("microsoft-edge"), QStringLiteral("Microsoft Edge"),
                        QStringLiteral("microsoft-edge"),
                        L{QStringLiteral("microsoft-edge"), QStringLiteral("microsoft-edge-stable")}),
        chromiumBrowser(environment, QStringLiteral("vivaldi"), QStringLiteral("Vivaldi"), QStringLiteral("vivaldi"),
                        L{QStringLiteral("vivaldi"), QStringLiteral("vivaldi-stable")}),
    };
}

QString browserProgram(const Browser &browser, const Environment &environment)
{
    // Calling an empty std::function would throw; without a lookup, only profile folders can show
    // that a browser is there.
    if (!environment.findProgram)
        return {};
    for (const QString &program : browser.programs) {
        const QString found = environment.findProgram(program);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QList<Browser> foundBrowsers(const Environment &environment)
{
    QList<Browser> found;
    const QList<Browser> known = knownBrowsers(environment);
    for (const Browser &browser : known) {
        // Either trace is enough: a browser that was never started may have no profile folder yet,
        // and one with a folder may have its program off the search path. The lookup runs only
        // when the folder is missing.
        if (QFileInfo(browser.profileFolder).isDir() || !browserProgram(browser, environment).isEmpty())
            found.append(browser);
    }
    return found;
}

std::optional<QByteArray> manifest(Engine engine, const QString &hostProgram)
{
    if (!QDir::isAbsolutePath(hostProgram) || holdsControlCharacter(hostProgram))
        return std::nullopt;
    return QJsonDocument(manifestObject(engine, hostProgram)).toJson(QJsonDocument::Indented);
}

Status status(const Browser &browser, const QString &hostProgram)
{
    QFile file(browser.manifestPath());
    if (!file.exists())
        return Status::missing;
    // A file that is there but cannot be read counts as outdated, not as missing.
    if (!file.open(QIODevice::ReadOnly))
        return Status::outdated;
    // A manifest is a few hundred bytes; anything much larger is not ours.
    const QByteArray content = file.read(64 * 1024);
    const QJsonDocument document = QJsonDocument::fromJson(content);
    // Parsed objects are compared, so spacing and the order of keys do not matter, while an extra
    // key or another host path makes the manifest outdated. Content that is not JSON gives no
    // object and ends here too.
    if (!document.isObject() || document.object() != manifestObject(browser.engine, hostProgram))
        return Status::outdated;
    return Status::current;
}

bool install(const Browser &browser, const QString &hostProgram, QString *error)
{
    // Checked before the disk is touched, so a refused path leaves no new folder behind.
    const std::optional<QByteArray> content = manifest(browser.engine, hostProgram);
    if (!content) {
        if (error)
            *error = QStringLiteral("the host's path is not absolute or holds a control character");
        return false;
    }
    // Also succeeds when the folder exists, and makes missing parents. As the manifest folder lies
    // inside the profile folder, a browser from knownBrowsers() counts as found afterwards.
    if (!QDir().mkpath(browser.manifestFolder)) {
        if (error)
            *error = QStringLiteral("cannot make %1").arg(browser.manifestFolder);
        return false;
    }
    QSaveFile file(browser.manifestPath());
    // The steps stop at the first failure: a short write never reaches commit(), so an earlier
    // manifest stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(*content) != content->size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace NativeHostManifests
