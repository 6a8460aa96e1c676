#include "browser/BrowserPage.h"

#include "browser/BrowserModel.h"

#include <QWebEngineProfile>

namespace {
int livePageCount = 0;
}

BrowserPage::BrowserPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent)
{
    ++livePageCount;
}

BrowserPage::~BrowserPage()
{
    --livePageCount;
}

int BrowserPage::liveCount()
{
    return livePageCount;
}

void BrowserPage::javaScriptAlert(const QUrl &securityOrigin, const QString &message)
{
    if (m_browser)
        m_browser->presentPageAlert(message, securityOrigin, {BrowserModel::tr("OK")}, std::nullopt);
}

bool BrowserPage::javaScriptConfirm(const QUrl &securityOrigin, const QString &message)
{
    if (!m_browser)
        return false;
    const PageDialogs::Response response = m_browser->presentPageAlert(
        message, securityOrigin, {BrowserModel::tr("OK"), BrowserModel::tr("Annulla")}, std::nullopt);
    return response.button == 0;
}

bool BrowserPage::javaScriptPrompt(const QUrl &securityOrigin, const QString &message, const QString &defaultValue,
                                   QString *result)
{
    if (!m_browser)
        return false;
    const PageDialogs::Response response = m_browser->presentPageAlert(
        message, securityOrigin, {BrowserModel::tr("OK"), BrowserModel::tr("Annulla")}, defaultValue);
    if (response.button != 0)
        return false;
    if (result)
        *result = response.fieldText;
    return true;
}

QStringList BrowserPage::chooseFiles(FileSelectionMode mode, const QStringList &, const QStringList &acceptedMimeTypes)
{
    if (!m_browser)
        return {};
    PageDialogs::FileChoice choice;
    choice.allowsMultiple = mode == FileSelectOpenMultiple;
    choice.allowsDirectories = mode == FileSelectUploadFolder;
    choice.acceptedTypes = acceptedMimeTypes;
    return m_browser->runOpenPanel(choice).value_or(QStringList());
}

QWebEnginePage *BrowserPage::createWindow(WebWindowType)
{
    // No second page: the model answers the request (newWindowRequested).
    return nullptr;
}
