/*
 * Checks where the manifests for the browsers' native messaging go, what they hold, and how one
 * passes from missing to current to outdated. Apart from the test of the contents, everything runs
 * on an Environment made up in a temporary folder, so the browsers really installed play no part.
 * That environment gives the list of browsers, known or found, and each entry carries its own
 * manifest path, which install writes and status compares with the path of the host.
 */
#include "platform/NativeHostManifests.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace NativeHostManifests;

namespace {

// An environment in a temporary folder, with the given programs "installed".
Environment environmentIn(const QString &root, const QStringList &programs = {})
{
    // Only paths are made here, not folders: a test that needs the home or a profile folder
    // creates it. The lookup keeps its own copy of the list because it is called after this
    // function has returned, and it gives an empty string for a program that is not there.
    return {QDir(root).filePath(QStringLiteral("home")), QDir(root).filePath(QStringLiteral("home/.config")),
            [programs](const QString &name) {
                return programs.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
            }};
}

// Keeps the order of the list, so comparing the result also checks the order in which browsers are
// given.
QStringList ids(const QList<Browser> &browsers)
{
    QStringList list;
    for (const Browser &browser : browsers)
        list.append(browser.id);
    return list;
}

// A file that cannot be opened or is not a JSON object gives an empty object, so the comparison
// that follows fails on a missing value.
QJsonObject readObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

class TestNativeHostManifests : public QObject
{
    Q_OBJECT

private slots:
    // Where each family looks for the manifest of the user.
    void folders()
    {
        QTemporaryDir dir;
        const Environment environment = environmentIn(dir.path());
        const QList<Browser> known = knownBrowsers(environment);
        QHash<QString, QString> paths;
        // Taken relative to the home, so the expected paths do not depend on the temporary
        // folder's name.
        for (const Browser &browser : known)
            paths.insert(browser.id, QDir(environment.home).relativeFilePath(browser.manifestPath()));
        // Firefox has its folder directly in the home, while the three below are inside the
        // configuration folder.
        QCOMPARE(paths.value(QStringLiteral("firefox")),
                 QStringLiteral(".mozilla/native-messaging-hosts/com.tarvessin.mivelo.json"));
        QCOMPARE(paths.value(QStringLiteral("chromium")),
                 QStringLiteral(".config/chromium/NativeMessagingHosts/com.tarvessin.mivelo.json"));
        QCOMPARE(paths.value(QStringLiteral("google-chrome")),
                 QStringLiteral(".config/google-chrome/NativeMessagingHosts/com.tarvessin.mivelo.json"));
        QCOMPARE(paths.value(QStringLiteral("brave")),
                 QStringLiteral(".config/BraveSoftware/Brave-Browser/NativeMessagingHosts/com.tarvessin.mivelo.json"));
    }

    // A browser is found by its profile folder or by its program.
    void found()
    {
        QTemporaryDir dir;
        // With no folders and no programs, no browser is found: being known is not enough.
        QVERIFY(foundBrowsers(environmentIn(dir.path())).isEmpty());
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("home/.mozilla/firefox"))));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("home/.config/vivaldi"))));
        // Chromium has no profile folder here and is found by its program alone, under the name
        // chromium-browser, which differs from its id.
        const Environment environment = environmentIn(dir.path(), {QStringLiteral("chromium-browser")});
        QCOMPARE(ids(foundBrowsers(environment)),
                 (QStringList{QStringLiteral("firefox"), QStringLiteral("chromium"), QStringLiteral("vivaldi")}));
        const QList<Browser> known = knownBrowsers(environment);
        for (const Browser &browser : known) {
            if (browser.id == QLatin1String("chromium"))
                QCOMPARE(browserProgram(browser, environment), QStringLiteral("/usr/bin/chromium-browser"));
        }
    }

    // Each family's manifest lets only Mivelo's extension start the host.
    void manifestContents()
    {
        // The space and the quotes must survive the JSON: read back, the path has to be the same
        // text.
        const QString host = QStringLiteral("/opt/Mivelo \"x\"/mivelo-nm-host");
        const QJsonObject chromium = QJsonDocument::fromJson(*manifest(Engine::chromium, host)).object();
        QCOMPARE(chromium.value(QStringLiteral("name")).toString(), QStringLiteral("com.tarvessin.mivelo"));
        QCOMPARE(chromium.value(QStringLiteral("path")).toString(), host);
        QCOMPARE(chromium.value(QStringLiteral("type")).toString(), QStringLiteral("stdio"));
        QCOMPARE(chromium.value(QStringLiteral("allowed_origins")).toArray(),
                 QJsonArray{QStringLiteral("chrome-extension://kkdglodepbagpigljllojcomioddllge/")});
        // The two families name the permitted extension under different keys, and neither manifest
        // may carry the other's.
        QVERIFY(!chromium.contains(QStringLiteral("allowed_extensions")));

        const QJsonObject firefox = QJsonDocument::fromJson(*manifest(Engine::firefox, host)).object();
        QCOMPARE(firefox.value(QStringLiteral("allowed_extensions")).toArray(),
                 QJsonArray{QStringLiteral("mivelo@tarvessin.com")});
        QVERIFY(!firefox.contains(QStringLiteral("allowed_origins")));
        QCOMPARE(firefox.value(QStringLiteral("path")).toString(), host);

        // A host path that is relative, or that holds a line break, gives no manifest at all.
        QCOMPARE(manifest(Engine::chromium, QStringLiteral("relative/mivelo-nm-host")), std::nullopt);
        QCOMPARE(manifest(Engine::firefox, QStringLiteral("/x\n/mivelo-nm-host")), std::nullopt);
    }

    // Missing, then current once installed, outdated when the program moved
    // or the file was changed, and current again once repaired.
    void statusAndInstall()
    {
        QTemporaryDir dir;
        // The browsers are found by program only, so their manifest folders do not exist yet and
        // install has to make them. One of each engine goes through the same steps.
        const Environment environment = environmentIn(dir.path(), {QStringLiteral("firefox"), QStringLiteral("chromium")});
        const QString host = dir.filePath(QStringLiteral("bin/mivelo-nm-host"));
        for (const Browser &browser : foundBrowsers(environment)) {
            QCOMPARE(status(browser, host), Status::missing);
            QString error;
            QVERIFY2(install(browser, host, &error), qPrintable(error));
            QCOMPARE(status(browser, host), Status::current);
            QCOMPARE(readObject(browser.manifestPath()).value(QStringLiteral("path")).toString(), host);
            // The file has not changed; only the host asked about is another, as after the program
            // was moved.
            QCOMPARE(status(browser, dir.filePath(QStringLiteral("elsewhere/mivelo-nm-host"))), Status::outdated);

            QFile file(browser.manifestPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The right name with another path: the status must look further than the name.
            file.write("{\"name\":\"com.tarvessin.mivelo\",\"path\":\"/tmp/evil\"}");
            file.close();
            QCOMPARE(status(browser, host), Status::outdated);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // A file that cannot be read as JSON counts as outdated and not as missing, so it too
            // can be put right by installing again.
            file.write("not json");
            file.close();
            QCOMPARE(status(browser, host), Status::outdated);
            QVERIFY(install(browser, host));
            QCOMPARE(status(browser, host), Status::current);
            // Nothing but the manifest in its folder (no temporary files left).
            QCOMPARE(QDir(browser.manifestFolder).entryList(QDir::Files),
                     QStringList{QStringLiteral("com.tarvessin.mivelo.json")});
        }
    }

    void installRefusals()
    {
        QTemporaryDir dir;
        const Environment environment = environmentIn(dir.path(), {QStringLiteral("firefox")});
        // Found by its program, so the list is not empty and constFirst() may be called.
        const Browser firefox = foundBrowsers(environment).constFirst();
        QString error;
        QVERIFY(!install(firefox, QStringLiteral("/x\r\n/mivelo-nm-host"), &error));
        QVERIFY(!error.isEmpty());
        // The path was refused before anything was written.
        QVERIFY(!QFileInfo::exists(firefox.manifestPath()));

        // A folder that cannot be made (a file stands in its way).
        QVERIFY(QDir().mkpath(environment.home));
        // A plain file where the .mozilla folder should be, so no folder can be made below it.
        QFile blocker(QDir(environment.home).filePath(QStringLiteral(".mozilla")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The host path is a good one this time, so the refusal comes from the folder.
        QVERIFY(!install(firefox, QStringLiteral("/usr/bin/mivelo-nm-host"), &error));
    }
};

MIVELO_TEST_MAIN(TestNativeHostManifests)
#include "tst_NativeHostManifests.moc"
