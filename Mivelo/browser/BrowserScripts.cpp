/*
 * Holds the JavaScript that a browser window runs in its pages and evaluates scripts with a time
 * limit. A failed passkey request travels from the watcher in the page's world, as a window
 * message to the top frame, to the relay in the private world, which delivers it to the channel.
 * The two worlds share no JavaScript variables, so the keys __miveloRelay and body must change on
 * both sides together.
 */
#include "browser/BrowserScripts.h"

#include "analysis/ChannelScript.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QTimer>
#include <QWebEnginePage>

#include <memory>

namespace {

// Works only inside what ChannelScript::wrap adds, since it returns at top level and calls
// channelDelivery without defining it. The document name is 16 random bytes as 32 hex digits;
// adding 256 keeps leading zeros, so 5 becomes 261, "105", then "05". The listener captures and
// stops the event before it looks at the name, so listeners added later do not see marked
// messages.
const char relaySource[] = R"JS(
    'use strict';
    if (window.__miveloWorld) return;
    // This document's own name, which every message it delivers carries: the
    // window tells by it which document a message comes from, whatever order
    // the messages of two documents arrive in.
    var DOCUMENT = (function () {
        var bytes = new Uint8Array(16);
        crypto.getRandomValues(bytes);
        var text = '';
        for (var i = 0; i < bytes.length; i++) text += (bytes[i] + 256).toString(16).slice(1);
        return text;
    })();
    window.__miveloWorld = DOCUMENT;
    var RELAY = '__miveloRelay';
    var FROM_PAGE = { mivelo: true, miveloStatus: true };
    var delivery = channelDelivery(500);

    function deliver(name, body) {
        if (body && typeof body === 'object' && !Array.isArray(body)) {
            var stamped = {};
            for (var key in body) {
                if (Object.prototype.hasOwnProperty.call(body, key)) stamped[key] = body[key];
            }
            stamped.document = DOCUMENT;
            body = stamped;
        }
        delivery.deliver(name, body);
    }

    window.addEventListener('message', function (event) {
        try {
            var data = event.data;
            if (!data || typeof data !== 'object' || typeof data[RELAY] !== 'string') return;
            event.stopImmediatePropagation();
            var name = data[RELAY];
            if (!FROM_PAGE[name]) return;
            var body = data.body;
            // A passkey report says which frame sent it: nothing for this
            // document, else the sending frame's origin.
            if (name === 'miveloStatus' && body && typeof body === 'object' && 'passkey' in body) {
                body = { passkey: String(body.passkey), error: String(body.error),
                         from: event.source === window ? '' : String(event.origin) };
            }
            deliver(name, body);
        } catch (e) {}
    }, true);

    // The login script of this world posts its reports here; the page
    // cannot reach this function. They go as they are: a login submitted as
    // the page is left is still offered for saving on the next one.
    window.__miveloDeliver = function (name, body) {
        if (name === 'miveloLogin') delivery.deliver(name, body);
    };

    deliver('miveloDocument', { url: String(location.href) });

    delivery.connect();
)JS";

// The page gets the original promise back, so its own handling of the result is unchanged; the
// report hangs on a side branch. Requests with conditional mediation are not reported. The flag on
// window keeps a second run from wrapping the wrappers.
const char passkeySourceText[] = R"JS((function () {
    try {
        var credentials = navigator.credentials;
        if (!credentials || window.__miveloPasskeys) return;
        window.__miveloPasskeys = true;
        ['get', 'create'].forEach(function (name) {
            var original = credentials[name];
            if (typeof original !== 'function') return;
            credentials[name] = function (options) {
                var promise = original.apply(credentials, arguments);
                if (options && options.publicKey && options.mediation !== 'conditional') {
                    promise.catch(function (reason) {
                        try {
                            var error = String(reason === undefined || reason === null ? reason : reason.name);
                            window.top.postMessage({ __miveloRelay: 'miveloStatus',
                                                     body: { passkey: name, error: error } }, '*');
                        } catch (e) {}
                    });
                }
                return promise;
            };
        });
    } catch (e) {}
})();
)JS";

// Only the first number of sizes counts: "32x32" scores 32, and a missing or non-numeric value
// scores 16. Touch icons get 1000 on top, or 1180 without a size, so they precede ordinary icons
// of up to 1000. Equal scores keep document order, and addresses other than http or https are
// skipped without using up one of the four places.
const char iconLinksSource[] = R"JS((function () {
    var scored = [];
    var links = document.querySelectorAll('link[rel]');
    for (var i = 0; i < links.length; i++) {
        var link = links[i];
        var rel = String(link.getAttribute('rel') || '').toLowerCase();
        var tokens = rel.split(/\s+/);
        if (tokens.indexOf('icon') < 0 && rel !== 'apple-touch-icon' && rel !== 'apple-touch-icon-precomposed') continue;
        var n = parseInt(String(link.getAttribute('sizes') || '').split('x')[0], 10);
        var size = rel.indexOf('apple-touch') >= 0 ? (n ? 1000 + n : 1180) : (n || 16);
        scored.push({ href: String(link.href || ''), size: size, index: i });
    }
    scored.sort(function (a, b) { return (b.size - a.size) || (a.index - b.index); });
    var result = [];
    for (var j = 0; j < scored.length && result.length < 4; j++) {
        if (/^https?:/i.test(scored[j].href)) result.push(scored[j].href);
    }
    return result;
})())JS";

} // namespace

QWebEngineScript BrowserScripts::relayScript()
{
    // Wrapped on the first call and reused for every later page.
    static const QString source = ChannelScript::wrap(QString::fromUtf8(relaySource));
    QWebEngineScript script;
    script.setName(QStringLiteral("mivelo-relay"));
    script.setSourceCode(source);
    // The listener must be in place before the page's own scripts run, or early messages would be
    // missed.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(privateWorld);
    // Subframes need no relay, because the watcher posts to window.top.
    script.setRunsOnSubFrames(false);
    return script;
}

QString BrowserScripts::passkeySource()
{
    return QString::fromUtf8(passkeySourceText);
}

QWebEngineScript BrowserScripts::passkeyScript()
{
    QWebEngineScript script;
    script.setName(QStringLiteral("mivelo-passkeys"));
    script.setSourceCode(passkeySource());
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The page calls the navigator.credentials of its own world; a replacement made in another
    // world would not be seen by it.
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    return script;
}

QString BrowserScripts::iconLinksExpression()
{
    return QString::fromUtf8(iconLinksSource);
}

QCoro::Task<QVariant> BrowserScripts::evaluate(QPointer<QWebEnginePage> page, QString script,
                                               std::chrono::milliseconds timeout)
{
    if (!page)
        co_return QVariant();
    // Shared, because the script callback, the timer and the destroyed handler each hold it and
    // may run after this coroutine has ended.
    auto promise = std::make_shared<QPromise<QVariant>>();
    QFuture<QVariant> future = promise->future();
    promise->start();
    const auto settle = [promise](const QVariant &value) {
        // The first of the three to arrive decides the result; later ones, such as an answer after
        // the timeout, are dropped.
        if (promise->future().isFinished())
            return;
        promise->addResult(value);
        promise->finish();
    };
    page->runJavaScript(script, QWebEngineScript::MainWorld, settle);
    QTimer::singleShot(timeout, page, [settle] { settle(QVariant()); });
    // The timer has the page as its context and dies with it, so without this connection a page
    // destroyed early could leave the caller waiting.
    QObject::connect(page, &QObject::destroyed, [settle] { settle(QVariant()); });
    co_await future;
    co_return future.resultCount() > 0 ? future.result() : QVariant();
}
