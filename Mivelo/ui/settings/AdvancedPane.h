#pragma once

#include "app/settings/SpeedLimitText.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <type_traits>

class QLabel;
class QLineEdit;
class QPushButton;
class StepperButtons;
class ToggleSwitch;
class UserDefaults;

// The settings' Advanced pane: the deep scan of pages where nothing was
// found, the speed limit and the proxy, the built-in browser's logins and
// data, extra arguments for the download engine, and the application's data
// folder. The settings are keys written at once; the actions are given by
// the application (the browser's data and logins belong to the browser).
class AdvancedPane : public QWidget
{
    Q_OBJECT

public:
    // Asked before the browser's data are removed (the removal closes the
    // browser's windows): false when the user would rather not. It has no
    // empty state, so that no pane is made that removes without asking: it
    // takes a function object (a lambda), never a std::function or a
    // function pointer, which may be empty.
    class ClearingQuestion
    {
        template<typename Ask>
        struct MayBeEmpty : std::bool_constant<std::is_pointer_v<Ask> || std::is_member_pointer_v<Ask>>
        {
        };
        template<typename R, typename... Arguments>
        struct MayBeEmpty<std::function<R(Arguments...)>> : std::true_type
        {
        };

    public:
        template<typename Ask>
            requires(std::is_invocable_r_v<bool, Ask &> && !std::is_same_v<Ask, ClearingQuestion>
                     && !MayBeEmpty<Ask>::value)
        ClearingQuestion(Ask ask)
            : m_ask(std::move(ask))
        {
        }

        bool operator()() const { return m_ask(); }

    private:
        std::function<bool()> m_ask;
    };

    struct Actions
    {
        // Removes the built-in browser's cookies, caches and site data.
        std::function<QCoro::Task<void>()> clearWebsiteData;
        // Shows the browser's saved logins over the pane; the row is left
        // out while there is none.
        std::function<void(QWidget *parent)> showSavedLogins;
        // Opens a folder in the file manager.
        std::function<void(const QUrl &folder)> openFolder;
        // The application's data folder.
        QUrl supportFolder;
    };

    AdvancedPane(UserDefaults &defaults, ClearingQuestion confirmClearing, Actions actions, QWidget *parent = nullptr);

    ToggleSwitch *speedLimitSwitch() const { return m_speedLimit; }
    QWidget *speedRow() const { return m_speedRow; }
    QLineEdit *speedField() const { return m_speed; }
    // Shown beside the field, on its left, while the text typed is one the
    // field will not take (no number, too many decimals, too large).
    QLabel *speedRefusal() const { return m_speedError; }
    StepperButtons *speedStepper() const { return m_speedStepper; }
    QLineEdit *proxyField() const { return m_proxy; }
    // Under the network section: what the limit and the proxy apply to.
    QLabel *networkFooter() const { return m_networkFooter; }
    QLineEdit *argumentsField() const { return m_arguments; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *showFolderButton() const { return m_showFolder; }

private:
    void reload();
    // Stores the field's finished text when it is a number the field takes;
    // any other text gives way to the stored value.
    void finishSpeed();
    void showSpeed(double megabytes);
    void showSpeedRefused(SpeedLimitText::Refusal refusal);
    QCoro::Task<void> clearData();

    UserDefaults &m_defaults;
    ClearingQuestion m_confirmClearing;
    Actions m_actions;
    ToggleSwitch *m_deepScan = nullptr;
    ToggleSwitch *m_speedLimit = nullptr;
    QWidget *m_speedRow = nullptr;
    QLineEdit *m_speed = nullptr;
    QLabel *m_speedError = nullptr;
    // The stored limit the field last showed: until it changes, the field
    // keeps what is being typed.
    std::optional<double> m_speedShown;
    StepperButtons *m_speedStepper = nullptr;
    QLineEdit *m_proxy = nullptr;
    QLabel *m_networkFooter = nullptr;
    ToggleSwitch *m_cookies = nullptr;
    QPushButton *m_clear = nullptr;
    QLineEdit *m_arguments = nullptr;
    QPushButton *m_showFolder = nullptr;
    std::function<void(bool)> m_showSpeedRow;
};
