#pragma once

#include "browser/PageSourceSaver.h"

#include <QPointer>
#include <QWidget>

class BrowserModel;

// The save panel of a page's source: an HTML file, proposed in the download
// folder under the page's title. Over a window it is a sheet of that window
// (window-modal); without one it is application-modal. A failed write is
// shown in a warning box and gives nothing.
class PageSourceSaveDialog : public PageSourceSaver
{
public:
    explicit PageSourceSaveDialog(QWidget *window = nullptr) : m_window(window) { }

    QCoro::Task<std::optional<QUrl>> save(QString html, QString title) override;

    // The status bar's save button: gets the page's source (current: the
    // live document) and saves it over the window, reporting in the
    // window's status notes. Returns at once.
    static void savePageSource(BrowserModel *browser, bool current, QWidget *window);

private:
    QPointer<QWidget> m_window;
};
