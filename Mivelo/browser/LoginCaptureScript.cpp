/*
 * Supplies the script that reports logins from a page's frames, the checks on what it reports, and
 * the expression that fills a login back in. One secret from newSecret goes through script and
 * source into the text of the page's frames, so the top frame's copy can tell its siblings'
 * reports from the page's own messages. The frame token is separate: the script draws it in the
 * document, isToken checks its form, and it comes back through fillExpression to pick out that
 * same document. Origins pass through secureFrameHost on both ways, when a report arrives and when
 * a fill is built.
 */
#include "browser/LoginCaptureScript.h"

#include "browser/BrowserScripts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Submit, click and Enter can all fire for one sign-in, so capture() drops calls within 800 ms of
// the last: a click at 1000 reports, its submit at 1050 does not. The form is announced once, at
// DOMContentLoaded, after 600 ms, or 300 ms after the last DOM change, for forms built late.
// userField prefers a field by its autocomplete, then the last one before the password, then by
// name or id. write() calls the prototype's value setter and fires input and change, so the page's
// own code notices the new text. Message listeners stop propagation to keep secret and login from
// later listeners.
const char loginSource[] = R"JS((function () {
    'use strict';
    if (window.__miveloLogin) return;
    window.__miveloLogin = true;
    var SECRET = '@SECRET@';
    var REPORT = '__miveloLoginReport';
    var FILL = '__miveloLoginFill';
    var isTop = false;
    try { isTop = window === window.top; } catch (e) {}
    var token = (function () {
        var bytes = new Uint8Array(16);
        crypto.getRandomValues(bytes);
        var text = '';
        for (var i = 0; i < bytes.length; i++) text += ('0' + bytes[i].toString(16)).slice(-2);
        return text;
    })();

    function deliver(body) {
        if (typeof window.__miveloDeliver === 'function') window.__miveloDeliver('miveloLogin', body);
    }

    function post(message) {
        try {
            message.token = token;
            if (isTop) {
                message.frameOrigin = String(location.origin);
                message.mainFrame = '1';
                deliver(message);
            } else {
                window.top.postMessage({ __miveloLoginReport: SECRET, body: message }, '*');
            }
        } catch (e) {}
    }

    if (isTop) {
        // Reports of the page's other frames: only those with the secret,
        // with the origin the browser gives for their sender.
        window.addEventListener('message', function (event) {
            try {
                var data = event.data;
                if (!data || typeof data !== 'object' || !(REPORT in data)) return;
                event.stopImmediatePropagation();
                if (data[REPORT] !== SECRET || event.source === window) return;
                var body = data.body;
                if (!body || typeof body !== 'object') return;
                var message = { frameOrigin: String(event.origin), mainFrame: '0' };
                ['kind', 'username', 'password', 'token'].forEach(function (key) {
                    if (typeof body[key] === 'string') message[key] = body[key];
                });
                deliver(message);
            } catch (e) {}
        }, true);
    }

    function visible(element) {
        if (!element || element.disabled || element.type === 'hidden') return false;
        return element.offsetWidth > 0 || element.offsetHeight > 0 || element.getClientRects().length > 0;
    }
    function all(root, selector) {
        var list = (root || document).querySelectorAll(selector);
        var result = [];
        for (var i = 0; i < list.length; i++) if (visible(list[i])) result.push(list[i]);
        return result;
    }
    function passwordField(root) {
        return all(root, 'input[type="password"]')[0] || null;
    }
    function userField(root, before) {
        var candidates = all(root, 'input').filter(function (input) {
            return /^(text|email|tel|)$/.test(input.type);
        });
        for (var i = 0; i < candidates.length; i++) {
            if (/username|email/.test(candidates[i].autocomplete || '')) return candidates[i];
        }
        if (before) {
            var last = null;
            candidates.forEach(function (input) {
                if (input.compareDocumentPosition(before) & Node.DOCUMENT_POSITION_FOLLOWING) last = input;
            });
            if (last) return last;
        }
        for (var j = 0; j < candidates.length; j++) {
            var names = (candidates[j].name || '') + ' ' + (candidates[j].id || '');
            if (/user|login|mail|account|email|utente/i.test(names)) return candidates[j];
        }
        return null;
    }

    var lastCapture = 0;
    function capture(form) {
        var now = Date.now();
        if (now - lastCapture < 800) return;
        lastCapture = now;
        var root = form || document;
        var password = passwordField(root);
        if (password) {
            if (!password.value) return;
            var user = userField(root, password);
            post({ kind: 'login', username: user ? String(user.value) : '', password: String(password.value) });
            return;
        }
        var alone = userField(root, null);
        if (alone && alone.value) post({ kind: 'username', username: String(alone.value) });
    }

    document.addEventListener('submit', function (event) {
        capture(event.target instanceof HTMLFormElement ? event.target : null);
    }, true);
    document.addEventListener('click', function (event) {
        var target = event.target;
        if (!target || typeof target.closest !== 'function') return;
        var button = target.closest('button, input[type="submit"], [role="button"]');
        if (!button) return;
        var form = button.form || button.closest('form');
        if (passwordField(form || document) || (form && userField(form, null))) capture(form);
    }, true);
    document.addEventListener('keydown', function (event) {
        var target = event.target;
        if (event.key === 'Enter' && target && target.tagName === 'INPUT') capture(target.form || null);
    }, true);

    var announced = false;
    var changeTimer = null;
    var observer = null;
    function announce() {
        if (announced) return;
        if (!passwordField(document) && all(document, 'input[autocomplete~="username"]').length === 0) return;
        announced = true;
        if (observer) observer.disconnect();
        post({ kind: 'form' });
    }
    document.addEventListener('DOMContentLoaded', announce);
    setTimeout(announce, 600);
    try {
        observer = new MutationObserver(function () {
            if (announced) return;
            if (changeTimer) clearTimeout(changeTimer);
            changeTimer = setTimeout(announce, 300);
        });
        observer.observe(document, { childList: true, subtree: true });
    } catch (e) {}

    var valueSetter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    function write(field, text) {
        if (!field || !text) return;
        field.focus();
        valueSetter.call(field, text);
        field.dispatchEvent(new Event('input', { bubbles: true }));
        field.dispatchEvent(new Event('change', { bubbles: true }));
    }
    window.__miveloFill = function (user, pass) {
        var password = passwordField(document);
        var field = userField(document, password);
        write(field, String(user || ''));
        write(password, String(pass || ''));
        return !!(password || field);
    };
    function fillHere(host, user, pass) {
        if (location.protocol !== 'https:' || location.hostname !== host) return false;
        return window.__miveloFill(user, pass);
    }

    // A login for this frame, handed on by the top frame.
    window.addEventListener('message', function (event) {
        try {
            var data = event.data;
            if (!data || typeof data !== 'object' || !(FILL in data)) return;
            event.stopImmediatePropagation();
            if (data[FILL] !== token) return;
            fillHere(String(data.host), String(data.user), String(data.pass));
        } catch (e) {}
    }, true);

    if (isTop) {
        window.__miveloFillFrame = function (target, login) {
            var wanted = String(target[0]), origin = String(target[1]), host = String(target[2]);
            if (wanted === token) return location.origin === origin && fillHere(host, login[0], login[1]);
            var frames = [];
            (function collect(w) {
                for (var i = 0; i < w.frames.length && frames.length < 200; i++) {
                    frames.push(w.frames[i]);
                    try { collect(w.frames[i]); } catch (e) {}
                }
            })(window);
            frames.forEach(function (frame) {
                try {
                    var message = { host: host, user: String(login[0]), pass: String(login[1]) };
                    message[FILL] = wanted;
                    frame.postMessage(message, origin);
                } catch (e) {}
            });
            return frames.length > 0;
        };
    }
})();
)JS";

} // namespace

// Draws four 32-bit numbers from the system's random source and writes them in hexadecimal, 4 × 8
// = 32 digits.
QString LoginCaptureScript::newSecret()
{
    QString text;
    // Padding to eight digits keeps the length fixed: 0xab becomes "000000ab".
    for (int i = 0; i < 4; ++i)
        text += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    return text;
}

// The script writes 16 random bytes as two lower-case digits apiece, 5 as "05", which gives the 32
// digits matched here. Upper-case digits are refused. The check runs when a form is reported and
// again when a fill is built.
bool LoginCaptureScript::isToken(const QString &text)
{
    // Static, so the pattern is compiled once and not at each report.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
    return pattern.match(text).hasMatch();
}

QString LoginCaptureScript::source(const QString &secret)
{
    // Only letters and digits go into the script text.
    QString safe;
    // The secret lands inside a quoted JavaScript string, so a quote or backslash in it would end
    // or alter that string. Other characters are dropped without notice: "a1-'b" becomes "a1b".
    // What newSecret returns passes unchanged.
    for (QChar c : secret) {
        if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
            safe += c;
    }
    return QString::fromUtf8(loginSource).replace(QLatin1String("@SECRET@"), safe);
}

// One script object serves all frames of a page with the same secret. A page whose frames had
// different secrets would lose the child frames' reports, because the top frame compares the
// secret it was given with theirs.
QWebEngineScript LoginCaptureScript::script(const QString &secret)
{
    QWebEngineScript script;
    script.setName(QStringLiteral("mivelo-logins"));
    script.setSourceCode(source(secret));
    // At document creation the script's message listener is registered ahead of the page's. That
    // order matters, as stopImmediatePropagation holds a message back only from listeners that
    // come later.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(BrowserScripts::privateWorld);
    // Login forms are often in embedded frames; without this, those frames would neither report a
    // form nor receive a fill.
    script.setRunsOnSubFrames(true);
    return script;
}

std::optional<QString> LoginCaptureScript::secureFrameHost(const QString &origin)
{
    // Strict mode refuses malformed text where the default mode would try to repair it, so the
    // host is not taken from a corrected guess.
    const QUrl url(origin, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    // An origin is a scheme, a host and a port, nothing more.
    if (!url.path().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url.host();
}

// The host is passed on as given; the caller compares it with the origin's host before calling,
// and the frame compares it with its own location before writing.
std::optional<QString> LoginCaptureScript::fillExpression(const QString &token, const QString &origin,
                                                          const QString &host, const QString &username,
                                                          const QString &password)
{
    if (!isToken(token) || !secureFrameHost(origin))
        return std::nullopt;
    // JSON escapes quotes, backslashes and line feeds, so a password such as a"b stays data and
    // cannot end the literal. The arrays match the script's parameters: target is token, origin,
    // host and login is user name, password.
    const QByteArray target = QJsonDocument(QJsonArray{token, origin, host}).toJson(QJsonDocument::Compact);
    const QByteArray login = QJsonDocument(QJsonArray{username, password}).toJson(QJsonDocument::Compact);
    if (target.isEmpty() || login.isEmpty())
        return std::nullopt;
    // Both values go in through one arg() call, which replaces the markers in a single pass; with
    // chained calls, a user name containing "%2" would be taken for a marker. If the page has no
    // fill function, the expression yields undefined rather than an error.
    return QStringLiteral("window.__miveloFillFrame && window.__miveloFillFrame(%1, %2)")
        .arg(QString::fromUtf8(target), QString::fromUtf8(login));
}
