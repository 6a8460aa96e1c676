#pragma once

#include "browser/PageDialogs.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The alert, confirm and prompt dialogs of one browser panel's page: those
// it shows and those it holds, between the page that asks (through the
// PageDialogBridge, or the engine's own calls) and the panel's PageDialogs,
// which show them. Nothing here holds the web engine, nor shows where the
// user cannot see it:
// - while the panel is in front, the dialogs show over it one at a time, in
//   the order asked, and a page that can wait (its `waiter` lives as long
//   as it does) gets the answer the user gives; a call that cannot wait is
//   answered at once: an alert returns and its message shows all the same,
//   confirm and prompt are cancelled;
// - behind another panel, an alert returns at once and its message is held
//   (at most maxHeldAlerts of them) until the panel comes forward; confirm
//   and prompt are answered at once as cancelled;
// - the one shown when the panel goes behind is answered as cancelled, and
//   every other page that waits gets its answer then too (an alert returns,
//   its message held);
// - a dialog ends with the document that said it: a page that stops
//   waiting (its waiter goes) takes its dialog away, and so does a document
//   that goes (its `document` object goes), for the messages it left; when
//   the panel's page starts to go to another document (pageLeft) or its
//   dialogs go (the panel closes), every dialog ends: the one shown and
//   every page that waits are answered as cancelled, the messages held go
//   unread; once the new document has come (documentCame), every dialog
//   said before it ends so (what the new page says, even before the browser
//   hears that it came, stays).
// `answered` is called once (maybe before ask() returns); an alert is
// answered with no button. The panel's tab is marked while messages are
// held (hasHeldAlerts, heldAlertsChanged). Main thread only.
//
//   PageDialogQueue queue;
//   queue.setDialogs(&panelDialogs);
//   queue.ask(question, [](const PageDialogs::Response &answer) { ... }, waitingRequest, documentWatch);
class PageDialogQueue : public QObject
{
    Q_OBJECT

public:
    using Answer = std::function<void(const PageDialogs::Response &)>;
    static constexpr qsizetype maxHeldAlerts = 3;

    explicit PageDialogQueue(QObject *parent = nullptr);
    // Every page still waiting is answered as cancelled; the dialogs, which
    // may be gone already, are not called.
    ~PageDialogQueue() override;

    // Where the dialogs show; none: alerts go unanswered (confirm is false,
    // prompt none). A change ends every dialog, as pageLeft() does, the
    // shown one taken from the dialogs it was put up with.
    void setDialogs(PageDialogs *dialogs);
    PageDialogs *dialogs() const { return m_dialogs; }

    // A dialog of the page. `waiter`: the page waits for the answer while
    // it lives (none: it cannot wait). `document`: the document that asks,
    // whose dialogs end when it goes (none: they end only with the page).
    void ask(const PageDialogs::Question &question, Answer answered, QObject *waiter = nullptr,
             QObject *document = nullptr);
    // The same for a call that needs its answer before it returns.
    PageDialogs::Response answerAtOnce(const PageDialogs::Question &question);

    // Whether the panel is the one its window shows (true until the view
    // says otherwise).
    bool panelInFront() const { return m_panelInFront; }
    void setPanelInFront(bool inFront);

    // The page goes to another document: the dialog shown goes, every page
    // that waits is answered as cancelled, the messages held go.
    void pageLeft();
    // The page's top frame took a new document at `since` (milliseconds
    // since the epoch, as the document tells; no later than now): the
    // dialogs said before it end as pageLeft() ends them.
    void documentCame(qint64 since);

    // The clock of the times above (milliseconds since the epoch; the
    // system's by default).
    using Clock = std::function<qint64()>;
    void setClock(Clock clock);

    // The messages of alerts said while the panel was behind, oldest first
    // (empty while it is in front).
    QList<PageDialogs::Alert> heldAlerts() const;
    bool hasHeldAlerts() const;
    // Whether a page waits for the answer to one of its dialogs.
    bool isAwaiting() const;
    // Whether a dialog shows over the panel now.
    bool isShowing() const { return m_shown.has_value(); }

    // The alert a question is shown as.
    static PageDialogs::Alert alertFor(const PageDialogs::Question &question);
    // The message text of a panel of a frame of this origin: "<host> dice",
    // or "La pagina dice" without a host.
    static QString alertMessageText(const QUrl &securityOrigin);
    // A page's message as it is shown: whole up to `limit` UTF-16 units;
    // past it, cut at the last line break or space near the bound (never
    // inside a character) and ended with "…".
    static QString shownMessage(const QString &message, qsizetype limit = PageDialogs::maxTextLength);

signals:
    // hasHeldAlerts() changed.
    void heldAlertsChanged();

private:
    // The page's dialogs, in the order they came: while the panel is in
    // front the first is shown (m_shown), else they are the messages held.
    // `answered` is set while the page waits for the answer.
    struct Entry
    {
        quint64 id = 0;
        PageDialogs::Kind kind = PageDialogs::Kind::alert;
        PageDialogs::Alert alert;
        Answer answered;
        const QObject *document = nullptr;
        // When the page said it, no later than when it came.
        qint64 saidAt = 0;
    };

    void hold(const PageDialogs::Alert &alert, QObject *document, qint64 saidAt);
    void follow(QObject *document);
    void showNext();
    void finish(quint64 id, const PageDialogs::Response &response);
    void withdraw(quint64 id);
    void documentGone(const QObject *document);
    // Ends every dialog; the shown one is taken from `shownOn`.
    void endAll(PageDialogs *shownOn);
    // Takes out the entries that match, closing the one shown among them,
    // and answers those still waiting as cancelled.
    void remove(const std::function<bool(const Entry &)> &matches, PageDialogs *shownOn);
    void notifyHeld(bool heldBefore);

    PageDialogs *m_dialogs = nullptr;
    QList<Entry> m_entries;
    std::optional<quint64> m_shown;
    quint64 m_lastId = 0;
    bool m_panelInFront = true;
    // The documents whose going is watched.
    QList<const QObject *> m_followed;
    Clock m_clock;
};
