#pragma once

#include "app/browser/BrowserCommandTarget.h"

class BrowserModel;

// The "Browser" menu's reach into one browser panel: the readings and
// commands of its model and page.
class BrowserPanelCommands : public BrowserCommandTarget
{
    Q_OBJECT

public:
    explicit BrowserPanelCommands(BrowserModel &browser, QObject *parent = nullptr);

    bool hasPage() const override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    bool isFavorite() const override;

    void reload() override;
    void goBack() override;
    void goForward() override;
    void showStartPage() override;
    void toggleFavorite() override;
    void requestAddressFocus() override;

private:
    BrowserModel &m_browser;
};
