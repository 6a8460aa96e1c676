#pragma once

#include "platform/WebPage.h"

#include <QPointer>

class BrowserModel;
class QWebEngineProfile;

// The web page of one browser window (the window's view shows it). It hands
// the page's JavaScript panels and file choices to its window's model, which
// holds it; it never opens a page of its own for a new window (the model
// answers those requests). The engine stands still until a panel call
// returns, so the panels are answered at once (the page's own scripts ask
// through the model's PageDialogBridge, which can wait); the engine's
// question before leaving a page that asks to be kept is answered "leave".
// The reference to the model is weak. Its console goes to the log, as every
// page's of the application (WebPage). Main thread only.
class BrowserPage : public WebPage
{
    Q_OBJECT

public:
    explicit BrowserPage(QWebEngineProfile *profile, QObject *parent = nullptr);
    ~BrowserPage() override;

    BrowserModel *browser() const { return m_browser; }
    void setBrowser(BrowserModel *browser) { m_browser = browser; }

    // Pages alive in the process (for leak checks).
    static int liveCount();

protected:
    void javaScriptAlert(const QUrl &securityOrigin, const QString &message) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &message) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &message, const QString &defaultValue,
                          QString *result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    QPointer<BrowserModel> m_browser;
};
