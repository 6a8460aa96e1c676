#pragma once

#include "analysis/ScriptMessageHandler.h"
#include "browser/SavedLogins.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>

class UserDefaults;

// A browser window's side of saved logins. It reads the reports of the
// login script (LoginCaptureScript) of the window's page, decides when to
// ask the user to save or update a login (savePrompt) and when to offer the
// saved logins of the site (loginOffer), and fills a chosen login into the
// frame that announced the form. The window shows the prompt as the
// save-login sheet and the offer as the login bar.
//
// Only frames served over https take part; a form in a frame of another
// site than the page is never offered a login; a fill goes to the reporting
// frame's document only (its token), and only while that document is still
// https on the same host.
//
// Main thread only.
class LoginCapture : public QObject, public ScriptMessageHandler
{
    Q_OBJECT

public:
    // Asks the window to offer saving a login that was just submitted.
    struct SaveLoginPrompt
    {
        QString host; // site key
        QString username;
        QString password;
        bool isUpdate = false; // a different password is saved for the site and user

        // host, a line feed, the user name.
        QString id() const { return host + u'\n' + username; }
    };

    // Asks the window to offer the saved logins of the site of a login form.
    struct LoginOffer
    {
        QString host; // site key
        QList<SavedLogins::Login> logins;
        // The frame that announced the form: its document's token, its
        // origin and its host (as its origin gives it).
        QString frameToken;
        QString frameOrigin;
        QString frameHost;
        bool isMainFrame = false;

        // Offers are equal when their site and logins are; the frame is not compared.
        bool operator==(const LoginOffer &other) const { return host == other.host && logins == other.logins; }
    };

    // What the model needs of the window's page.
    struct Page
    {
        // The page's current address (none without a page).
        std::function<std::optional<QUrl>()> address;
        // Evaluates an expression in the application's script world of the
        // top frame and calls back with its value (also when it failed).
        std::function<void(const QString &expression, std::function<void(const QVariant &)> done)> evaluate;
    };

    LoginCapture(SavedLogins &store, UserDefaults &defaults, Page page, QObject *parent = nullptr);

    const std::optional<SaveLoginPrompt> &savePrompt() const { return m_savePrompt; }
    const std::optional<LoginOffer> &loginOffer() const { return m_loginOffer; }
    const QHash<QString, QString> &pendingUsernames() const { return m_pendingUsernames; }
    const QSet<QString> &dismissedOffers() const { return m_dismissedOffers; }

    // One report of the login script (the "miveloLogin" handler).
    void didReceiveScriptMessage(const QString &handlerName, const QJsonValue &body) override;
    // The same, finished when its store look-ups are (tests).
    QCoro::Task<void> handleLoginMessage(QJsonValue body);

    // Fills the chosen login into the offer's frame. Without a password (the
    // secret store did not give it) nothing happens and the offer stays;
    // otherwise the offer closes when the page answered.
    QCoro::Task<void> fill(SavedLogins::Login login, LoginOffer offer);
    // The close button of the login bar: no further offer for this site on
    // this page.
    void dismissLoginOffer();
    // The window's sheet answered the prompt (or was closed).
    void clearSavePrompt();
    // A new page committed: the offer closes and closed offers may come back.
    void navigationCommitted();

    // "Mai per questo sito": the site joins "neverSaveLogins".
    static void neverSaveFor(const QString &host, UserDefaults &defaults);
    // Whether saving is never offered for the site.
    static bool isNeverSaved(const QString &host, const UserDefaults &defaults);
    // "Salva" / "Aggiorna": saves the prompt's login; false when it failed.
    static QCoro::Task<bool> savePromptedLogin(SavedLogins &store, SaveLoginPrompt prompt);

signals:
    void savePromptChanged();
    void loginOfferChanged();
    // A fill ended: whether the page wrote into a login form.
    void fillFinished(bool filled);

private:
    QCoro::Task<void> handleLogin(QString site, QString username, QString password);
    void handleForm(const QString &site, const QString &frameHost, const QString &origin, bool isMainFrame,
                    const QString &token);
    void setLoginOffer(std::optional<LoginOffer> offer);

    SavedLogins &m_store;
    UserDefaults &m_defaults;
    Page m_page;
    std::optional<SaveLoginPrompt> m_savePrompt;
    std::optional<LoginOffer> m_loginOffer;
    QHash<QString, QString> m_pendingUsernames;
    QSet<QString> m_dismissedOffers;
};
