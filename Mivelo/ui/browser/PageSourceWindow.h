#pragma once

#include "browser/PageSource.h"

#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <chrono>

class BrowserModel;
class ConfirmationNote;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QStackedWidget;
class QToolButton;
class QWebEngineProfile;

// The page-source window: the HTML of a browser page, as the site sent it or
// as the live document, in a read-only code view with a find bar (Ctrl+F).
// "Codice sorgente" shows the text unchanged, "Vista migliorata" re-indented
// and coloured; "Ricarica" reads the source again, "Copia" puts it on the
// clipboard and "Scarica" saves it to an .html file, each confirmed by a
// short note at the bottom.
//
// A thin view of a PageSource document from the registry; the window
// removes it from the registry when it closes. Page texts (title, host,
// source) are shown as plain text only, never rendered.
//
//   PageSourceWindow::open(browserModel, false);           // the page as sent
//   PageSourceWindow::open(address, title, WebProfile::shared());
class PageSourceWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize minimumWindowSize{560, 400};
    static constexpr QSize initialWindowSize{900, 680};
    // How long a note stays.
    static std::chrono::milliseconds noteDuration();
    static void setNoteDuration(std::chrono::milliseconds duration);

    // Opens a window for the page of a browser window: current true shows
    // the live document, false the page as the site sends it. The window
    // deletes itself when closed.
    static PageSourceWindow *open(BrowserModel *browser, bool current);
    // Opens a window for the page at the address as the site sends it,
    // fetched with the cookies of the web profile.
    static PageSourceWindow *open(const QUrl &address, const QString &title, QWebEngineProfile *profile);

    // The window of a registered document; without one (gone, or never
    // registered) it says "Codice non più disponibile".
    explicit PageSourceWindow(const QUuid &id, QWidget *parent = nullptr);
    ~PageSourceWindow() override;

    PageSource *source() const { return m_source; }

    // For tests and screenshots.
    QAbstractButton *sourceModeButton() const { return m_sourceButton; }
    QAbstractButton *enhancedModeButton() const { return m_enhancedButton; }
    QToolButton *reloadButton() const { return m_reloadButton; }
    QToolButton *copyButton() const { return m_copyButton; }
    QToolButton *saveButton() const { return m_saveButton; }
    QPlainTextEdit *codeView() const { return m_code; }
    // The note shown now (empty while none is), and its widget.
    QString noteText() const;
    ConfirmationNote *note() const { return m_note; }
    // How long the note shown now stays (zero while none is).
    std::chrono::milliseconds noteTimeLeft() const;
    QString sizeText() const;
    // "code", "working", "failed" or "missing".
    QString shownState() const;
    void showFindBar();
    QLineEdit *findField() const { return m_findField; }

    void copySource();
    void saveSource();
    void showNote(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildMissing();
    void build();
    QWidget *buildToolbar();
    QWidget *buildHeader();
    QWidget *buildFindBar();
    void render();
    void showContent();
    void placeNote();
    void find(bool backwards);

    QUuid m_id;
    QPointer<PageSource> m_source;
    TextBoxPointer m_shown; // the box the code view shows
    bool m_showsSomething = false;

    QAbstractButton *m_sourceButton = nullptr;
    QAbstractButton *m_enhancedButton = nullptr;
    QToolButton *m_reloadButton = nullptr;
    QToolButton *m_copyButton = nullptr;
    QToolButton *m_saveButton = nullptr;
    QLabel *m_sizeLabel = nullptr;
    QStackedWidget *m_stateStack = nullptr;
    QWidget *m_codePage = nullptr;
    QWidget *m_workingPage = nullptr;
    QWidget *m_failedPage = nullptr;
    QPlainTextEdit *m_code = nullptr;
    QWidget *m_findBar = nullptr;
    QLineEdit *m_findField = nullptr;
    ConfirmationNote *m_note = nullptr;
    QString m_noteText; // the note shown, empty once it is withdrawn
    QTimer m_noteTimer; // withdraws the note; each note starts it anew
};
