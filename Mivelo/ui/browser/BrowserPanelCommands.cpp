/*
 * Forwards readings and commands to one browser model and keeps no state of its own. The readings
 * go straight to the model, and its change signals are passed on as stateChanged, so that a
 * listener knows when to read them again. Reload, back and forward act on the model's page
 * instead, and do nothing while there is none.
 */
#include "ui/browser/BrowserPanelCommands.h"

#include "browser/BrowserModel.h"
#include "browser/BrowserPage.h"

BrowserPanelCommands::BrowserPanelCommands(BrowserModel &browser, QObject *parent)
    : BrowserCommandTarget(parent)
    , m_browser(browser)
{
    // A braced list like this needs signals of one and the same type; one with other parameters
    // must be connected apart.
    for (auto signal : {&BrowserModel::hasPageChanged, &BrowserModel::canGoBackChanged,
                        &BrowserModel::canGoForwardChanged, &BrowserModel::currentURLChanged})
        connect(&browser, signal, this, &BrowserCommandTarget::stateChanged);
    connect(&browser.library(), &BrowserLibrary::favoritesChanged, this, &BrowserCommandTarget::stateChanged);
}

bool BrowserPanelCommands::hasPage() const
{
    return m_browser.hasPage();
}

bool BrowserPanelCommands::canGoBack() const
{
    return m_browser.canGoBack();
}

bool BrowserPanelCommands::canGoForward() const
{
    return m_browser.canGoForward();
}

bool BrowserPanelCommands::isFavorite() const
{
    return m_browser.isFavorite();
}

void BrowserPanelCommands::reload()
{
    if (BrowserPage *page = m_browser.page())
        page->triggerAction(QWebEnginePage::Reload);
}

void BrowserPanelCommands::goBack()
{
    if (BrowserPage *page = m_browser.page())
        page->triggerAction(QWebEnginePage::Back);
}

void BrowserPanelCommands::goForward()
{
    if (BrowserPage *page = m_browser.page())
        page->triggerAction(QWebEnginePage::Forward);
}

void BrowserPanelCommands::showStartPage()
{
    m_browser.showStartPage();
}

void BrowserPanelCommands::toggleFavorite()
{
    m_browser.toggleFavorite();
}

void BrowserPanelCommands::requestAddressFocus()
{
    m_browser.requestAddressFocus();
}
