#include "browser/BrowserPage.h"

#include "browser/BrowserModel.h"

#include <QCoreApplication>
#include <QWebEngineProfile>

namespace {

int livePageCount = 0;

// The engine's own question before a page that asks to be kept is left,
// which it asks through confirm() in its own words.
bool isLeaveQuestion(const QString &message)
{
    // Not literals in the call: this is the engine's text, not one of ours.
    const char *context = "QWebEnginePage";
    const char *question = "Are you sure you want to leave this page? Changes that you made may not be saved.";
    return message == QCoreApplication::translate(context, question) || message == QLatin1String(question);
}

PageDialogs::Question question(PageDialogs::Kind kind, const QUrl &securityOrigin, const QString &message,
                               const QString &defaultText = QString())
{
    // The engine hands it on as it is said.
    return {kind, message, securityOrigin, defaultText, std::nullopt};
}

} // namespace

BrowserPage::BrowserPage(QWebEngineProfile *profile, QObject *parent) : WebPage(profile, parent)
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

// The engine stands still until these return: none of them waits for the
// user (the page's script asks through the page dialog bridge, which can wait).

void BrowserPage::javaScriptAlert(const QUrl &securityOrigin, const QString &message)
{
    if (m_browser)
        m_browser->pageDialogs().answerAtOnce(question(PageDialogs::Kind::alert, securityOrigin, message));
}

bool BrowserPage::javaScriptConfirm(const QUrl &securityOrigin, const QString &message)
{
    // The page is left, as the user asked: the browser does not ask again.
    if (isLeaveQuestion(message))
        return true;
    if (!m_browser)
        return false;
    return m_browser->pageDialogs().answerAtOnce(question(PageDialogs::Kind::confirm, securityOrigin, message)).button == 0;
}

bool BrowserPage::javaScriptPrompt(const QUrl &securityOrigin, const QString &message, const QString &defaultValue,
                                   QString *result)
{
    if (!m_browser)
        return false;
    // The dialog script asks whether its frame may show a dialog (the
    // engine has let the question through, so it may), or asks through
    // here where its own request cannot run.
    if (const std::optional<QString> reply = m_browser->answerDialogScript(securityOrigin, message, defaultValue)) {
        if (result)
            *result = *reply;
        return true;
    }
    const PageDialogs::Response response =
        m_browser->pageDialogs().answerAtOnce(question(PageDialogs::Kind::prompt, securityOrigin, message, defaultValue));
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
