#pragma once

#include "platform/SecretStore.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The logins the built-in browser remembers: one secret per site and user
// name in the desktop's secret store (the Secret Service), and beside it a
// small index of the sites and user names (no password), "Logins.json" in
// the support folder, readable by the user only, from which the logins are
// listed without touching the secret store.
//
// A site is named by its site key (siteKey()); every operation that takes a
// host applies that rule first, so "WWW.Example.com" and "example.com" are
// one site. User names are used as they are.
//
// Checking a submitted password reads the saved secret and compares it (no
// hash of the password is kept anywhere). Saving again replaces the secret
// in one step: when the write fails, the earlier password stays. Main
// thread only.
class SavedLogins
{
public:
    struct Login
    {
        QString host;
        QString username;

        // host, a line feed, the user name.
        QString id() const { return host + u'\n' + username; }
        bool operator==(const Login &) const = default;
    };

    // The secret store and the index file (worked out at each use).
    SavedLogins(SecretStore &secrets, std::function<QString()> indexPath);

    // On the session's Secret Service, with the index in the support folder.
    static SavedLogins &shared();
    static QString defaultIndexPath();

    // The host lowercased, without one leading "www.".
    static QString siteKey(const QString &host);
    // Whether logins of the frame's site may be offered in that frame: always
    // in the main frame; in another frame only when the page has a host and
    // both hosts name the same site.
    static bool sameSite(const QString &frameHost, bool isMainFrame, const std::optional<QString> &pageHost);
    // The key of the secret: the user name, "@", the site key (a site key
    // never holds "@", so the pair is never ambiguous).
    static QString secretKey(const QString &host, const QString &username);

    // Saves (or replaces) the password; true when the secret and the index
    // both hold it.
    QCoro::Task<bool> save(QString host, QString username, QString password);
    // Whether the password is the saved one: none when nothing is saved for
    // the site and user (or the secret store cannot be read), true when it is
    // the same, false when it differs.
    QCoro::Task<std::optional<bool>> compare(QString password, QString host, QString username);
    // The saved password, none when it is missing or cannot be read.
    QCoro::Task<std::optional<QString>> password(QString host, QString username);
    // Forgets a login; true when the secret is gone (also when it was
    // already missing). A failure keeps it listed.
    QCoro::Task<bool> remove(QString host, QString username);

    // The saved logins of one site, or of every site; by host, then user
    // name, both by code point. Empty when the index cannot be read.
    QList<Login> logins(const std::optional<QString> &host = std::nullopt) const;

private:
    QList<Login> readIndex() const;
    bool writeIndex(QList<Login> logins) const;

    SecretStore &m_secrets;
    std::function<QString()> m_indexPath;
};
