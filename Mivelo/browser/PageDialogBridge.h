#pragma once

#include "browser/PageDialogs.h"

#include <QHash>
#include <QString>
#include <QWebEngineScript>
#include <QWebEngineUrlSchemeHandler>

#include <functional>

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
// given it can ask in its name) and carries the kind, the message and the
// prompt's first text, each cut to maxTextLength characters; the frame that
// asks is the request's initiator, as the engine gives it. The answer is
// JSON: {"button": index or -1, "text": the field's text}. Before asking,
// the script lets the engine say whether the frame may show a dialog at all
// (a sandboxed frame may not): it calls the engine's prompt() with the
// page's probe question, which the engine hands on only where a dialog may
// show and the page object answers at once with a text. A frame the engine
// refuses, a frame without an origin of its own, or a call the request
// fails for gets the engine's own dialog, which the page object answers at
// once.
//
// The scheme has to be registered before the application object exists
// (registerScheme); without it the pages keep the engine's own dialogs.
// Main thread only.
class PageDialogBridge : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT

public:
    static constexpr const char *scheme = "mivelo-dialog";
    static constexpr qsizetype maxTextLength = 10'000;

    // Registers the scheme with the web engine; before the application
    // object is made, once (later calls do nothing).
    static void registerScheme();
    static bool isRegistered();
    // The bridge of a profile, installed at the first call; none without a
    // profile or when the scheme was not registered.
    static PageDialogBridge *of(QWebEngineProfile *profile);

    // Asks the window of a page; `answer` is called at most once; the page
    // waits for it as long as `waiter` lives.
    using Answer = std::function<void(const PageDialogs::Response &)>;
    using Asker = std::function<void(const PageDialogs::Question &question, Answer answer, QObject *waiter)>;
    // A page's secret, whose requests go to `asker` until removed.
    QString add(Asker asker);
    void remove(const QString &secret);

    // The script for the page of that secret, in the page's world, at
    // document creation, in every frame.
    static QWebEngineScript script(const QString &secret);
    // The prompt() text with which the script of that page asks the engine
    // whether its frame may show a dialog.
    static QString probeQuestion(const QString &secret);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    explicit PageDialogBridge(QObject *parent);

    QHash<QString, Asker> m_askers;
};
