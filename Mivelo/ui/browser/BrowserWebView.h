#pragma once

#include <QWebEngineView>

class BrowserModel;

// The page area of a browser panel: the window model's own page, never
// reconfigured. Its context menu is the engine's, rewritten by the
// browser's rules: on a link only "Apri in un nuovo pannello", elsewhere the
// engine's items less those that open windows or download.
class BrowserWebView : public QWebEngineView
{
    Q_OBJECT

public:
    explicit BrowserWebView(BrowserModel &browser, QWidget *parent = nullptr);
    ~BrowserWebView() override;

    // The menu the view would show now, built and not shown (tests).
    QMenu *buildContextMenu();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    BrowserModel &m_browser;
};
