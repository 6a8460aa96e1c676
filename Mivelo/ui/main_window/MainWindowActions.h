#pragma once

#include "app/shell/WindowActions.h"

#include <QPointer>

#include <memory>

class QuickAddWindow;

class QWidget;

// The application model's window requests carried out on the real main
// window: showing it (restored, raised and activated), bringing the
// application forward, and the built-in browser, which shows the main
// window until a browser window exists; and the quick-add window.
class MainWindowActions final : public WindowActions
{
public:
    void setMainWindow(QWidget *window) { m_window = window; }

    void showMainWindow() override;
    void activate() override;
    void openBrowser(const std::optional<QUrl> &address, bool asTab) override;
    // The quick-add window routes its address like one from outside.
    void showQuickAdd() override;
    QuickAddWindow *quickAddWindow() const { return m_quickAdd.get(); }

    MainWindowActions();
    ~MainWindowActions() override;

private:
    QPointer<QWidget> m_window;
    std::unique_ptr<QuickAddWindow> m_quickAdd;
};
