#pragma once

#include <QObject>
#include <QPointer>

class LoginCapture;
class LoginOfferBar;
class SaveLoginSheet;
class SavedLogins;
class UserDefaults;
class QWidget;

// Puts a browser window's login prompts on screen: the save-login sheet,
// window-modal over the window, while the model has a save prompt (a prompt
// for another site and user replaces it; closing it clears the prompt), and
// the login bar at the top of the page area while the model has an offer
// (its buttons fill through the model, its close button dismisses the offer).
//
//   BrowserLoginSheets sheets(*model.logins(), window, pageArea);
class BrowserLoginSheets : public QObject
{
    Q_OBJECT

public:
    BrowserLoginSheets(LoginCapture &capture, QWidget *window, QWidget *pageArea, SavedLogins &store,
                       UserDefaults &defaults, QObject *parent = nullptr);
    // On the shared store and the application's settings.
    BrowserLoginSheets(LoginCapture &capture, QWidget *window, QWidget *pageArea, QObject *parent = nullptr);

    SaveLoginSheet *saveSheet() const;
    LoginOfferBar *offerBar() const;

    // Shows the passkey sheet over a window.
    static void showPasskeySheet(const QUrl &page, const QString &host, QWidget *window);

private:
    void savePromptChanged();
    void loginOfferChanged();
    void placeBar();
    bool eventFilter(QObject *watched, QEvent *event) override;

    LoginCapture &m_capture;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_pageArea;
    SavedLogins &m_store;
    UserDefaults &m_defaults;
    QPointer<SaveLoginSheet> m_sheet;
    QPointer<LoginOfferBar> m_bar;
};
