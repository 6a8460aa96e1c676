/*
 * Keeps each password in a secret store and the matching site and user name in a JSON index file.
 * Saving and removing change the store first and the index second, and leave the index alone when
 * the store reports a failure. Comparing asks the index before the store, while fetching a
 * password goes straight to the store. No copy of the index stays in memory: the changing
 * operations read it after their wait for the store, so no suspension falls between reading it and
 * writing it back.
 */
#include "browser/SavedLogins.h"

#include "base/SupportFolders.h"
#include "platform/KeychainSecretStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace {

// Compares two texts in a time that does not depend on where they differ.
bool sameSecret(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    // The loop below indexes both arrays by the size of the first, so unequal lengths must end
    // here.
    if (x.size() != y.size())
        return false;
    unsigned char difference = 0;
    // Gathers the differing bits of every byte without an early exit; one differing bit anywhere
    // leaves the result nonzero.
    for (qsizetype i = 0; i < x.size(); ++i)
        difference |= static_cast<unsigned char>(x[i] ^ y[i]);
    return difference == 0;
}

// Form C makes an accented letter sort alike whether it is stored as one character or as letter
// plus accent. Logins that differ only in this tie here, though operator== tells them apart.
bool lessByCodePoint(const SavedLogins::Login &a, const SavedLogins::Login &b)
{
    const QString hostA = a.host.normalized(QString::NormalizationForm_C);
    const QString hostB = b.host.normalized(QString::NormalizationForm_C);
    if (hostA != hostB)
        return hostA < hostB;
    return a.username.normalized(QString::NormalizationForm_C) < b.username.normalized(QString::NormalizationForm_C);
}

// Index files larger than this are not read.
constexpr qint64 maxIndexBytes = 4 * 1024 * 1024;

} // namespace

SavedLogins::SavedLogins(SecretStore &secrets, std::function<QString()> indexPath)
    : m_secrets(secrets), m_indexPath(std::move(indexPath))
{
}

SavedLogins &SavedLogins::shared()
{
    // Statics are destroyed in reverse order, so the store, made first, outlives the logins that
    // hold a reference to it.
    static KeychainSecretStore secrets(QStringLiteral("Mivelo"));
    static SavedLogins logins(secrets, &SavedLogins::defaultIndexPath);
    return logins;
}

QString SavedLogins::defaultIndexPath()
{
    return QDir(supportDirectory()).filePath(QStringLiteral("Logins.json"));
}

QString SavedLogins::siteKey(const QString &host)
{
    QString key = host.toLower();
    if (key.startsWith(QLatin1String("www.")))
        key.remove(0, 4);
    return key;
}

bool SavedLogins::sameSite(const QString &frameHost, bool isMainFrame, const std::optional<QString> &pageHost)
{
    if (isMainFrame)
        return true;
    // Without this test an empty page host would match an empty frame host below.
    if (!pageHost || pageHost->isEmpty())
        return false;
    return siteKey(*pageHost) == siteKey(frameHost);
}

QString SavedLogins::secretKey(const QString &host, const QString &username)
{
    return username + u'@' + siteKey(host);
}

QCoro::Task<bool> SavedLogins::save(QString host, QString username, QString password)
{
    const QString site = siteKey(host);
    // With "@" allowed in a site, user "a" on "b@c" and user "a@b" on "c" would share the key
    // "a@b@c".
    if (site.isEmpty() || site.contains(u'@'))
        co_return false;
    // One write replaces an earlier password; nothing is deleted first, so a
    // failed write keeps it.
    const SecretStore::Status status = co_await m_secrets.write(secretKey(site, username), password);
    if (status != SecretStore::Status::ok)
        co_return false;
    QList<Login> index = readIndex();
    const Login login{site, username};
    // Only the password changed, so the index already says all it has to.
    if (index.contains(login))
        co_return true;
    index.append(login);
    // When this fails the store already holds the new password, but the login is not listed;
    // saving again retries the index.
    co_return writeIndex(std::move(index));
}

QCoro::Task<std::optional<bool>> SavedLogins::compare(QString password, QString host, QString username)
{
    const Login login{siteKey(host), username};
    // A site without a saved login is not looked up (no unlock prompt).
    if (!readIndex().contains(login))
        co_return std::nullopt;
    const SecretStore::ReadResult saved = co_await m_secrets.read(secretKey(login.host, username));
    if (saved.status != SecretStore::Status::ok)
        co_return std::nullopt;
    co_return sameSecret(saved.secret, password);
}

QCoro::Task<std::optional<QString>> SavedLogins::password(QString host, QString username)
{
    const SecretStore::ReadResult saved = co_await m_secrets.read(secretKey(host, username));
    if (saved.status != SecretStore::Status::ok)
        co_return std::nullopt;
    co_return saved.secret;
}

QCoro::Task<bool> SavedLogins::remove(QString host, QString username)
{
    const Login login{siteKey(host), username};
    const SecretStore::Status status = co_await m_secrets.remove(secretKey(login.host, username));
    // A secret that was already missing passes this test, so its leftover index entry is still
    // cleared.
    if (status == SecretStore::Status::failed)
        co_return false;
    QList<Login> index = readIndex();
    // The file is rewritten only when an entry was really taken out.
    if (index.removeAll(login) > 0 && !writeIndex(std::move(index)))
        co_return false;
    co_return true;
}

QList<SavedLogins::Login> SavedLogins::logins(const std::optional<QString> &host) const
{
    QList<Login> result = readIndex();
    if (host) {
        const QString site = siteKey(*host);
        result.removeIf([&](const Login &login) { return login.host != site; });
    }
    std::sort(result.begin(), result.end(), lessByCodePoint);
    return result;
}

QList<SavedLogins::Login> SavedLogins::readIndex() const
{
    QFile file(m_indexPath());
    if (!file.exists() || file.size() > maxIndexBytes || !file.open(QIODevice::ReadOnly))
        return {};
    // Malformed JSON gives a null document, whose array is empty, so it reads as no logins.
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    QList<Login> logins;
    for (const QJsonValue &entry : document.array()) {
        const QJsonObject object = entry.toObject();
        const QJsonValue host = object.value(QLatin1String("host"));
        const QJsonValue username = object.value(QLatin1String("username"));
        // An empty user name is accepted, an empty host is not.
        if (!host.isString() || !username.isString() || host.toString().isEmpty())
            continue;
        Login login{host.toString(), username.toString()};
        if (!logins.contains(login))
            logins.append(std::move(login));
    }
    return logins;
}

bool SavedLogins::writeIndex(QList<Login> logins) const
{
    std::sort(logins.begin(), logins.end(), lessByCodePoint);
    QJsonArray array;
    for (const Login &login : logins)
        array.append(QJsonObject{{QStringLiteral("host"), login.host}, {QStringLiteral("username"), login.username}});
    const QString path = m_indexPath();
    if (!QFile::exists(path)) {
        // Made private from the start; the replacement keeps the mode.
        QFile fresh(path);
        if (!fresh.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(array).toJson(QJsonDocument::Indented));
    // QSaveFile remembers a failed write and makes commit() fail, leaving the old index in place;
    // that is why the result of write() is not tested.
    if (!file.commit())
        return false;
    makePrivateFile(path);
    return true;
}
