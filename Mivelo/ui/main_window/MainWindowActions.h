#pragma once

#include "app/WindowActions.h"

#include <QPointer>

class QWidget;

// The application model's window requests carried out on the real main
// window: showing it (restored, raised and activated), bringing the
// application forward, and the built-in browser, which shows the main
// window until a browser window exists.
class MainWindowActions final : public WindowActions
{
public:
    void setMainWindow(QWidget *window) { m_window = window; }

    void showMainWindow() override;
    void activate() override;
    void openBrowser(const std::optional<QUrl> &address, bool asTab) override;

private:
    QPointer<QWidget> m_window;
};
