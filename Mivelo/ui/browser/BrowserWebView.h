#pragma once

#include "ui/browser/BrowserStatusBar.h"

#include <QWebEngineView>

class BrowserModel;

// The page area of a browser panel: the window model's own page, never
// reconfigured. Its context menu is the engine's, rewritten by the
// browser's rules: on a link only "Apri in un nuovo pannello", elsewhere the
// engine's items under the interface's titles, less those that open windows
// or download; saving the page and showing its source go through the
// panel's own source actions (the page-source window keeps the page and its
// history where they are).
class BrowserWebView : public QWebEngineView
{
    Q_OBJECT

public:
    BrowserWebView(BrowserModel &browser, BrowserStatusBar::SourceActions source, QWidget *parent = nullptr);
    ~BrowserWebView() override;

    // The menu the view would show now, built and not shown (tests).
    QMenu *buildContextMenu();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    BrowserModel &m_browser;
    BrowserStatusBar::SourceActions m_source;
};
