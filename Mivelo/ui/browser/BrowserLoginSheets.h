#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>

class BrowserModel;
class LoginCapture;
class LoginOfferBar;
class PasskeySheet;
class QDialog;
class SaveLoginSheet;
class SavedLogins;
class UserDefaults;
class QWidget;

// Puts a browser window's login prompts on screen: the save-login sheet,
// in the middle of the panel, while the model has a save prompt (a prompt
// for another site and user replaces it; closing it clears the prompt), and
// the login bar at the top of the page area while the model has an offer
// (its buttons fill through the model, its close button dismisses the offer;
// it slides in from the top edge as it fades in, and out the same way).
// Following a browser model, it also shows the passkey sheet while the model
// has a passkey prompt (a prompt for another site replaces it; closing it
// clears the prompt). The sheets belong to the panel `window`: they show only
// while it is in front, and wait, hidden, while another panel is. They are
// inside the window, over the panel, and block nothing: the window's tabs,
// keys and close button go on while one shows (without a panel they are
// dialogs of their own, modal to the application). Nor do they take the
// keyboard from the user: a sheet that comes while the keys are elsewhere
// in the window leaves them there; a click on it or Tab brings them in, and
// Return and Escape then answer it (Return the button that has the keys,
// DialogKeys). A sheet that takes the place of the one the user is in has
// its keys, but on none of its buttons: a key meant for the old sheet
// presses nothing in the new one, and Tab or a click puts the keys on a
// button.
//
//   BrowserLoginSheets sheets(*model.logins(), window, pageArea);
//   sheets.followPasskeyPrompts(model);
class BrowserLoginSheets : public QObject
{
    Q_OBJECT

public:
    BrowserLoginSheets(LoginCapture &capture, QWidget *window, QWidget *pageArea, SavedLogins &store,
                       UserDefaults &defaults, QObject *parent = nullptr);
    // On the shared store and the application's settings.
    BrowserLoginSheets(LoginCapture &capture, QWidget *window, QWidget *pageArea, QObject *parent = nullptr);

    void followPasskeyPrompts(BrowserModel &model);

    SaveLoginSheet *saveSheet() const;
    LoginOfferBar *offerBar() const;
    PasskeySheet *passkeySheet() const;
    // Whether the keyboard is in one of the sheets (the user went there).
    bool holdsKeys() const;

    // How long the login bar takes to come in or go.
    static std::chrono::milliseconds barSlideDuration();
    static void setBarSlideDuration(std::chrono::milliseconds duration);

private:
    // Whether a sheet that shows takes the keyboard: not at all, as a sheet
    // that comes where nothing has it, or from the sheet it replaces.
    enum class Keys { leave, take, takeOver };

    void savePromptChanged();
    void loginOfferChanged();
    void passkeyPromptChanged();
    void placeBar();
    void holdInPanel(QDialog *sheet);
    void placeSheet(QDialog *sheet);
    bool panelInFront() const;
    Keys arrivingKeys(const QWidget *replaced) const;
    void present(QDialog *sheet, Keys keys);
    static void withdraw(QDialog *sheet);
    static void slideBar(QWidget *bar, bool entering);
    bool eventFilter(QObject *watched, QEvent *event) override;

    LoginCapture &m_capture;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_pageArea;
    SavedLogins &m_store;
    UserDefaults &m_defaults;
    QPointer<SaveLoginSheet> m_sheet;
    QPointer<LoginOfferBar> m_bar;
    QPointer<BrowserModel> m_model;
    QPointer<PasskeySheet> m_passkeySheet;
};
