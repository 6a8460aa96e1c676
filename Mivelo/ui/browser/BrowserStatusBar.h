#pragma once

#include <QWidget>

#include <functional>

class BrowserModel;
class QLabel;
class QToolButton;

// The thin bar under the page of a browser window. On the left, one line:
// the model's note (green, or orange for a warning), else the link under
// the pointer, else why the page asked for was not loaded (orange), else
// the loading text, else how many videos the page offered.
// On the right, the page-source buttons: a click shows (or saves) the source
// as the server sends it; holding the button offers the page as it is now,
// with what its scripts added.
class BrowserStatusBar : public QWidget
{
    Q_OBJECT

public:
    // What the source buttons do; `current` asks for the page as it is now
    // rather than the served source. Without them the buttons are hidden.
    struct SourceActions
    {
        std::function<void(BrowserModel &, bool current)> show;
        std::function<void(BrowserModel &, bool current)> save;
    };

    BrowserStatusBar(BrowserModel &browser, SourceActions actions, QWidget *parent = nullptr);

    // "Caricamento di <host>… <n> %": the progress with its fraction dropped.
    static QString loadingText(const QString &host, double estimatedProgress);
    // "3 video trovati nella pagina"; with no video yet but fragments,
    // "2 frammenti trovati nella pagina".
    static QString countText(qsizetype videos, qsizetype fragments = 0);
    // What the status line shows now (empty for nothing).
    QString statusText() const;

    QLabel *statusLabel() const { return m_text; }
    QToolButton *sourceButton() const { return m_source; }
    QToolButton *saveButton() const { return m_save; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void elide();
    qsizetype videoCount() const;

    BrowserModel &m_browser;
    SourceActions m_actions;
    QLabel *m_icon;
    QLabel *m_text;
    QToolButton *m_source;
    QToolButton *m_save;
    QString m_fullText;
    Qt::TextElideMode m_elide = Qt::ElideRight;
};
