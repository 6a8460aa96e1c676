// The browser extension's files: both manifests and the texts they take from
// _locales, the id they give the extension against the one the host's
// manifests allow, and the background script's behaviour under a stand-in of
// the browser's API (run with node).
#include "platform/NativeHostManifests.h"
#include "support/RunProcess.h"
#include "support/TestMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

QString extensionFolder()
{
    return QDir(TestSupport::sourceDirectory()).filePath(QStringLiteral("MiveloSafari/webextension"));
}

QJsonObject readObject(const QString &path)
{
    QFile file(QDir(extensionFolder()).filePath(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    return error.error == QJsonParseError::NoError ? document.object() : QJsonObject();
}

QJsonObject readManifest(const QString &variant)
{
    return readObject(variant + QStringLiteral("/manifest.json"));
}

// The messages of a language of _locales: key → text.
QHash<QString, QString> readMessages(const QString &language)
{
    QHash<QString, QString> messages;
    const QJsonObject file = readObject(QStringLiteral("_locales/%1/messages.json").arg(language));
    for (auto it = file.begin(); it != file.end(); ++it)
        messages.insert(it.key(), it.value().toObject().value(QStringLiteral("message")).toString());
    return messages;
}

// The key of a manifest text that names a message ("__MSG_key__"), or an
// empty text.
QString messageKey(const QString &text)
{
    static const QRegularExpression reference(QStringLiteral("^__MSG_(\\w+)__$"));
    const QRegularExpressionMatch match = reference.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

// The keys of every message a JSON value names, however deep.
void collectMessageKeys(const QJsonValue &value, QStringList &keys)
{
    static const QRegularExpression reference(QStringLiteral("__MSG_(\\w+)__"));
    if (value.isString()) {
        for (const QRegularExpressionMatch &match : reference.globalMatch(value.toString()))
            keys.append(match.captured(1));
    } else if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            collectMessageKeys(item, keys);
    } else if (value.isObject()) {
        for (const QJsonValue &item : value.toObject())
            collectMessageKeys(item, keys);
    }
}

// The id the Chromium family gives an extension with this public key: the
// first 128 bits of its SHA-256, each hexadecimal digit written as a letter
// from "a".
QString chromiumID(const QByteArray &publicKey)
{
    const QByteArray digest = QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256).toHex().left(32);
    QString id;
    for (const char digit : digest)
        id += QChar(u'a' + QByteArray(1, digit).toInt(nullptr, 16));
    return id;
}

} // namespace

class TestWebExtension : public QObject
{
    Q_OBJECT

private slots:
    void manifests_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::newRow("chromium") << QStringLiteral("chromium");
        QTest::newRow("firefox") << QStringLiteral("firefox");
    }
    void manifests()
    {
        QFETCH(QString, variant);
        const QJsonObject manifest = readManifest(variant);
        QVERIFY2(!manifest.isEmpty(), "the manifest is not a JSON object");
        QCOMPARE(manifest.value(QStringLiteral("manifest_version")).toInt(), 3);
        QCOMPARE(manifest.value(QStringLiteral("name")).toString(), QStringLiteral("Mivelo"));
        QVERIFY(!manifest.value(QStringLiteral("version")).toString().isEmpty());

        // Only what sending an address needs: no host permissions, no content
        // scripts, nothing that reads pages.
        QStringList permissions;
        for (const QJsonValue &value : manifest.value(QStringLiteral("permissions")).toArray())
            permissions.append(value.toString());
        permissions.sort();
        QCOMPARE(permissions, (QStringList{QStringLiteral("activeTab"), QStringLiteral("contextMenus"),
                                           QStringLiteral("nativeMessaging")}));
        for (const char *key : {"host_permissions", "optional_permissions", "optional_host_permissions",
                                "content_scripts", "web_accessible_resources", "externally_connectable"})
            QVERIFY2(!manifest.contains(QLatin1String(key)), key);

        const QJsonObject action = manifest.value(QStringLiteral("action")).toObject();

        // The texts come from _locales, Italian where the browser's language
        // has none of its own.
        QCOMPARE(manifest.value(QStringLiteral("default_locale")).toString(), QStringLiteral("it"));
        const QString description = messageKey(manifest.value(QStringLiteral("description")).toString());
        const QString title = messageKey(action.value(QStringLiteral("default_title")).toString());
        QVERIFY2(!description.isEmpty(), "the description is no message");
        QVERIFY2(!title.isEmpty(), "the button's title is no message");
        const QHash<QString, QString> italian = readMessages(QStringLiteral("it"));
        const QHash<QString, QString> english = readMessages(QStringLiteral("en"));
        QCOMPARE(italian.value(title), QStringLiteral("Scarica con Mivelo"));
        QCOMPARE(english.value(title), QStringLiteral("Download with Mivelo"));
        QVERIFY(italian.value(description).startsWith(QStringLiteral("Manda a Mivelo")));
        QVERIFY(english.value(description).startsWith(QStringLiteral("Sends Mivelo")));
        QStringList keys;
        collectMessageKeys(manifest, keys);
        QVERIFY(keys.contains(title) && keys.contains(description));
        for (const QString &key : std::as_const(keys)) {
            QVERIFY2(!italian.value(key).isEmpty(), qPrintable(QStringLiteral("it: ") + key));
            QVERIFY2(!english.value(key).isEmpty(), qPrintable(QStringLiteral("en: ") + key));
        }

        // Every file the manifest names is there.
        QStringList files;
        for (const QJsonValue &value : manifest.value(QStringLiteral("icons")).toObject())
            files.append(value.toString());
        for (const QJsonValue &value : action.value(QStringLiteral("default_icon")).toObject())
            files.append(value.toString());
        const QJsonObject background = manifest.value(QStringLiteral("background")).toObject();
        if (variant == QLatin1String("chromium")) {
            files.append(background.value(QStringLiteral("service_worker")).toString());
        } else {
            for (const QJsonValue &value : background.value(QStringLiteral("scripts")).toArray())
                files.append(value.toString());
        }
        QVERIFY(files.contains(QStringLiteral("background.js")));
        for (const QString &file : std::as_const(files))
            QVERIFY2(QFileInfo::exists(QDir(extensionFolder()).filePath(file)), qPrintable(file));

        // The folder the build makes for the browser holds the texts beside
        // the manifest.
        const QDir built(QDir::cleanPath(qEnvironmentVariable("MIVELO_TEST_CACHE") + QStringLiteral("/../Mivelo/webextension/")
                                         + variant));
        QVERIFY2(built.exists(QStringLiteral("manifest.json")), qPrintable(built.path()));
        for (const char *language : {"it", "en"})
            QVERIFY2(built.exists(QStringLiteral("_locales/%1/messages.json").arg(QLatin1String(language))),
                     language);
    }

    // The host's manifests allow exactly the extension these files make.
    void idsMatchTheHostManifests()
    {
        const QJsonObject chromium = readManifest(QStringLiteral("chromium"));
        const QByteArray key = QByteArray::fromBase64(chromium.value(QStringLiteral("key")).toString().toLatin1());
        QVERIFY(key.size() > 200);
        QCOMPARE(chromiumID(key), QLatin1String(NativeHostManifests::chromiumExtensionID));

        const QJsonObject firefox = readManifest(QStringLiteral("firefox"));
        const QString geckoID = firefox.value(QStringLiteral("browser_specific_settings"))
                                    .toObject()
                                    .value(QStringLiteral("gecko"))
                                    .toObject()
                                    .value(QStringLiteral("id"))
                                    .toString();
        QCOMPARE(geckoID, QLatin1String(NativeHostManifests::firefoxExtensionID));

        // The script talks to the host the manifests name.
        QFile script(QDir(extensionFolder()).filePath(QStringLiteral("background.js")));
        QVERIFY(script.open(QIODevice::ReadOnly));
        QVERIFY(script.readAll().contains(QByteArray("\"") + NativeHostManifests::hostName + "\""));
    }

    void backgroundScript()
    {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        QVERIFY2(!node.isEmpty(), "node is missing (scripts/setup.sh installs it)");
        const QString harness = QDir(TestSupport::sourceDirectory())
                                    .filePath(QStringLiteral("tests/MiveloSafari/webextension_harness.js"));
        const TestSupport::ProcessResult result = TestSupport::runProcess(
            node, {harness, QDir(extensionFolder()).filePath(QStringLiteral("background.js"))}, 30000);
        QVERIFY2(result.succeeded(), result.standardError.constData());
        QVERIFY2(result.standardOutput.contains(" passed, 0 failed"), result.standardOutput.constData());
    }
};

MIVELO_TEST_MAIN(TestWebExtension)
#include "tst_WebExtension.moc"
