#pragma once

#include "browser/BrowserLibrary.h"

#include <QWidget>

class BrowserModel;
class QVBoxLayout;

// The list of suggestions under the address bar: one row per suggestion of
// the window model (a star for favourites, a clock for the history, the
// title over the address), the keyboard's selection highlighted. A click
// loads the row's address. The list never takes the keyboard focus, so a
// click does not end the editing before it lands. The browser view shows it
// while the address is being edited and there are suggestions.
class AddressSuggestions : public QWidget
{
    Q_OBJECT

public:
    explicit AddressSuggestions(BrowserModel &browser, QWidget *parent = nullptr);

    // The title of a row: the site's title, else its host without "www.",
    // else the whole address.
    static QString rowTitle(const BrowserLibrary::Site &site);

    // The rows shown now (tests).
    QList<QWidget *> rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void refreshSelection();

    BrowserModel &m_browser;
    QVBoxLayout *m_column;
    QList<QWidget *> m_rows;
};
