#pragma once

#include "browser/PageDialogs.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>

#include <functional>
#include <optional>

class QWebEngineProfile;

// How a browser page's alert(), confirm() and prompt() reach its window
// without holding the web engine. The engine hands these calls to the page
// object and takes the answer from the call's return, so that a dialog
// answered there keeps the whole engine (every page, the deep scan's
// invisible one too) standing until the user answers. Instead, a script in
// the page's world replaces the three functions in every frame: each asks
// through a synchronous request to this scheme handler, which holds the
// request until the window answers. Only the asking frame's script waits;
// the engine goes on.
//
// A request names the page by a secret drawn for it (only pages that were
// given it can ask in its name) and carries the kind, the message (cut to
// one character past maxTextLength, so that the window knows it was cut)
// and the prompt's first text (cut to maxTextLength); the frame that asks
// is the request's initiator, as the engine gives it. The answer is JSON:
// {"button": index or -1, "text": the field's text}. Before asking, the
// script lets the engine say whether the frame may show a dialog at all (a
// sandboxed frame without "allow-modals" may not, nor a page being left):
// it calls the engine's prompt() with the page's probe question, which the
// engine hands on only where a dialog may show and the page object answers
// at once.
//
// Each document that asks first opens a watch: an asynchronous request,
// named by a token the document draws, that stays open as long as the
// document lives (the engine ends it when the document goes). A question
// carries its document's token, and the window's dialogs of a document end
// with its watch: a message held for a page that has gone to another
// document never shows over the next one.
//
// A page watches at most maxWatches documents, so that does not end every
// dialog. What does: each new document of the top frame tells the bridge
// as it starts, before any script of its page runs (an asynchronous
// request with its token), and the window's dialogs said before then end,
// whatever the watches. The top frame's questions carry their token too,
// so that one that overtakes its document's word counts as it, and a
// question of a top document the page has left is answered at once.
//
// Where the synchronous request cannot run (a page whose permissions policy
// forbids it, "sync-xhr=()"), the script asks through the engine's own
// prompt(), which the page object answers at once (answerEnginePrompt):
// one call puts the question (and gets an id, or the answer when it came at
// once), then the script polls for the answer every pollInterval
// milliseconds until it comes, waiting in between in its own frame. The
// engine is never held: each call returns at once. Such a question waits
// as long as its document's watch lives; a document that could not open a
// watch cannot wait (its question is answered at once).
// A frame the engine refuses or a call every way fails for gets the
// engine's own dialog, which the page object answers at once.
//
// The scheme has to be registered before the application object exists
// (registerScheme); without it the pages keep the engine's own dialogs.
// Main thread only.
class PageDialogBridge : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT

public:
    static constexpr const char *scheme = "mivelo-dialog";
    static constexpr qsizetype maxTextLength = PageDialogs::maxTextLength;
    // How often a question put through the engine's prompt() asks for its
    // answer, in milliseconds.
    static constexpr int pollInterval = 40;
    // At most this many documents of a page are watched at once.
    static constexpr qsizetype maxWatches = 64;

    // Registers the scheme with the web engine; before the application
    // object is made, once (later calls do nothing).
    static void registerScheme();
    static bool isRegistered();
    // The bridge of a profile, installed at the first call; none without a
    // profile or when the scheme was not registered.
    static PageDialogBridge *of(QWebEngineProfile *profile);

    // Asks the window of a page; `answer` is called at most once; the page
    // waits for it as long as `waiter` lives (none: it cannot wait); the
    // question is the asking document's, which lives as long as `document`
    // (none: not known).
    using Answer = std::function<void(const PageDialogs::Response &)>;
    using Asker = std::function<void(const PageDialogs::Question &question, Answer answer, QObject *waiter,
                                     QObject *document)>;
    // Called when the page's top frame takes a new document, with the time
    // it came (milliseconds since the epoch, as the document tells).
    using Committed = std::function<void(qint64 since)>;
    // A page's secret, whose requests go to `asker` until removed.
    QString add(Asker asker, Committed committed);
    // Removes the page: its watches end, its questions are forgotten.
    void remove(const QString &secret);

    // The script for the page of that secret, in the page's world, at
    // document creation, in every frame.
    static QWebEngineScript script(const QString &secret);
    // The prompt() text with which the script of that page asks the engine
    // whether its frame may show a dialog.
    static QString probeQuestion(const QString &secret);
    // What the page object answers to a prompt() of the page of that
    // secret: the probe, a question put through the engine or a poll for
    // its answer; none for any other prompt (the page's own).
    std::optional<QString> answerEnginePrompt(const QString &secret, const QUrl &securityOrigin,
                                              const QString &message, const QString &value);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    explicit PageDialogBridge(QObject *parent);

    // A question put through the engine's prompt(), until its answer is
    // taken.
    struct EngineQuestion
    {
        QString secret;
        std::optional<PageDialogs::Response> answer;
    };
    struct Page
    {
        Asker asker;
        Committed committed;
        // The watch of each document, by its token.
        QHash<QString, QPointer<QWebEngineUrlRequestJob>> watches;
        // The top frame's document, and the last ones before it.
        QString topDocument;
        QStringList pastTopDocuments;
    };

    void watch(const QString &secret, const QString &token, QWebEngineUrlRequestJob *job);
    // The top frame of the page shows the document of that token: false for
    // one it has left; a new one ends the dialogs said before it came (at
    // `since`, as it tells; else now).
    bool inTopFrame(const QString &secret, const QString &token, std::optional<qint64> since);
    // The documents of the page watched now.
    qsizetype watchCount(const QString &secret) const;
    QObject *watchOf(const QString &secret, const QString &token) const;
    QString putEngineQuestion(const QString &secret, const QUrl &securityOrigin, const QString &value);
    QString pollEngineQuestion(const QString &secret, const QString &id);

    QHash<QString, Page> m_pages;
    QHash<QString, EngineQuestion> m_engineQuestions;
};
