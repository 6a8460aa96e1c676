/*
 * Lets a page's alert, confirm and prompt be answered by the application while the page's script
 * waits. add() hands out a secret naming the page, and script() builds the text that replaces the
 * three functions and carries that secret. A question arrives in requestStarted as a synchronous
 * request, or, where that cannot run, through answerEnginePrompt as an engine prompt whose answer
 * is polled for. Both ways lead to the page's asker. A watch request left open stands for the life
 * of its document, and inTopFrame tells questions of the current top document from late ones. The
 * scheme must be registered before a profile gets its bridge.
 */
#include "browser/PageDialogBridge.h"

#include "base/TextHelpers.h"
#include "browser/LoginCaptureScript.h"

#include <QBuffer>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QUrlQuery>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <algorithm>
#include <optional>

namespace {

// The host of the bridge's addresses: mivelo-dialog://page/<secret>?...
constexpr QLatin1StringView bridgeHost("page");

// How many of the documents a page's top frame showed before the current
// one are known, so that a late question of one is not taken for new.
constexpr qsizetype pastTopDocumentsKept = 64;

// %1: the bridge's address for the page, %2: the longest text sent, %3:
// the page's probe question, %4: the question put through the engine's
// prompt(), %5: the poll for its answer, %6: the poll interval.
const char bridgeSource[] = R"JS((function () {
    'use strict';
    var ENDPOINT = '%1';
    var LIMIT = %2;
    var PROBE = '%3';
    var ASK = '%4';
    var POLL = '%5';
    var POLL_INTERVAL = %6;
    // Taken before the page's own scripts run, which may replace them.
    var apply = Reflect.apply;
    var Request = XMLHttpRequest;
    var open = Request.prototype.open;
    var send = Request.prototype.send;
    var statusOf = Object.getOwnPropertyDescriptor(Request.prototype, 'status').get;
    var responseOf = Object.getOwnPropertyDescriptor(Request.prototype, 'responseText').get;
    var encode = encodeURIComponent;
    var parse = JSON.parse;
    var stringify = JSON.stringify;
    var slice = String.prototype.slice;
    var replace = String.prototype.replace;
    var toHex = Number.prototype.toString;
    var random = Crypto.prototype.getRandomValues;
    var cryptoObject = self.crypto;
    var Words = Uint32Array;
    var clock = Performance.prototype.now;
    var timing = self.performance;
    var dateNow = Date.now;
    var DateObject = Date;
    var LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
    var engine = { alert: window.alert, confirm: window.confirm, prompt: window.prompt };
    // Known before the page's own scripts run.
    var TOP = window === window.top;
    // The wall clock, in milliseconds since the epoch.
    function now() {
        return apply(dateNow, DateObject, []);
    }
    // When this document came: what was said before it is not its own.
    var CREATED = now();
    // This document's token (see draw()), and whether its watch is open.
    var token = null;
    var watching = false;

    // The text as sent: a message keeps one character past the bound, so
    // that the window knows it was cut.
    function cut(value, extra) {
        return apply(replace, apply(slice, value, [0, LIMIT + extra]), [LONE_SURROGATE, '\uFFFD']);
    }

    // Whether the engine lets this frame show a dialog now (a sandboxed
    // frame may not, nor a page being left): it hands the probe question on
    // only then, and the browser answers it at once.
    function allowed() {
        try {
            return apply(engine.prompt, window, [PROBE, '']) !== null;
        } catch (e) {
            return false;
        }
    }

    // This document's token, drawn once ('' when it cannot be).
    function draw() {
        if (token !== null) return token;
        try {
            var words = new Words(4);
            apply(random, cryptoObject, [words]);
            var drawn = '';
            for (var i = 0; i < words.length; i++) drawn += apply(toHex, words[i], [16]);
            token = drawn;
        } catch (e) {
            token = '';
        }
        return token;
    }

    // Sends a request nobody waits for.
    function tell(address) {
        try {
            var request = new Request();
            apply(open, request, ['GET', address, true]);
            apply(send, request, []);
            return true;
        } catch (e) {
            return false;
        }
    }

    // Opens this document's watch once: a request the browser keeps open as
    // long as the document lives, so that its dialogs end with it.
    function watch() {
        var doc = draw();
        if (!watching && doc !== '') {
            watching = true;
            if (!tell(ENDPOINT + '?kind=watch&doc=' + doc)) token = '';
        }
        return token;
    }

    // A new document of the top frame says so before any script of its
    // page runs: whatever the page said before it ends.
    if (TOP) tell(ENDPOINT + '?kind=page&doc=' + draw() + '&since=' + CREATED);

    function read(text) {
        try {
            var value = parse(text);
            return value && typeof value === 'object' ? value : null;
        } catch (e) {
            return null;
        }
    }

    // Through a synchronous request; undefined when it cannot run.
    function askByRequest(kind, message, start, doc) {
        try {
            var request = new Request();
            var address = ENDPOINT + '?kind=' + kind + '&doc=' + doc + '&at=' + now()
                + (TOP ? '&top=1&since=' + CREATED : '')
                + '&message=' + encode(cut(message, 1));
            if (start !== undefined) address += '&default=' + encode(cut(start, 0));
            apply(open, request, ['GET', address, false]);
            apply(send, request, []);
            if (apply(statusOf, request, []) !== 200) return undefined;
            return read(apply(responseOf, request, []));
        } catch (e) {
            return undefined;
        }
    }

    // Waits in this frame; nothing else of the engine waits with it.
    function pause(milliseconds) {
        var end = apply(clock, timing, []) + milliseconds;
        while (apply(clock, timing, []) < end) { /* the frame waits */ }
    }

    // Through the engine's own prompt(), which the browser answers at once:
    // the question is put, then its answer polled for.
    function askByEngine(kind, message, start, doc) {
        var question = stringify({ kind: kind, message: cut(message, 1),
                                   default: start === undefined ? '' : cut(start, 0), doc: doc, top: TOP,
                                   at: now(), since: CREATED });
        var reply;
        // The document's watch may reach the browser just after the question.
        for (var tries = 0; tries < 50; tries++) {
            reply = read(apply(engine.prompt, window, [ASK, question]));
            if (!reply || !reply.again) break;
            pause(POLL_INTERVAL);
        }
        if (reply && typeof reply.id === 'string') {
            var id = reply.id;
            do {
                pause(POLL_INTERVAL);
                reply = read(apply(engine.prompt, window, [POLL, id]));
            } while (reply && reply.wait);
        }
        return reply && typeof reply.button === 'number' ? reply : null;
    }

    // The window's answer, or null when it cannot be asked.
    function ask(kind, message, start) {
        if (!allowed()) return null;
        try {
            var doc = watch();
            var answer = askByRequest(kind, message, start, doc);
            if (answer === undefined) answer = askByEngine(kind, message, start, doc);
            return answer;
        } catch (e) {
            return null;
        }
    }

    // An optional text argument, as the engine reads it ('' when missing).
    function argument(args, index) {
        return args.length > index && args[index] !== undefined ? `${args[index]}` : '';
    }

    window.alert = function alert() {
        var message = arguments.length ? `${arguments[0]}` : '';
        if (ask('alert', message) === null) apply(engine.alert, window, [message]);
    };
    window.confirm = function confirm() {
        var message = argument(arguments, 0);
        var answer = ask('confirm', message);
        if (answer === null) return apply(engine.confirm, window, [message]);
        return answer.button === 0;
    };
    window.prompt = function prompt() {
        var message = argument(arguments, 0);
        var start = argument(arguments, 1);
        var answer = ask('prompt', message, start);
        if (answer === null) return apply(engine.prompt, window, [message, start]);
        return answer.button === 0 ? `${answer.text}` : null;
    };
})();
)JS";

// Names are matched exactly, case included. "watch" and "page" are no kinds of dialog;
// requestStarted deals with them before it comes here.
std::optional<PageDialogs::Kind> kindNamed(const QString &name)
{
    if (name == QLatin1String("alert"))
        return PageDialogs::Kind::alert;
    if (name == QLatin1String("confirm"))
        return PageDialogs::Kind::confirm;
    if (name == QLatin1String("prompt"))
        return PageDialogs::Kind::prompt;
    return std::nullopt;
}

// A time the page's script sends (milliseconds since the epoch); none
// when it sent none that can be read.
std::optional<qint64> sentTime(const QString &text)
{
    bool read = false;
    // The whole text has to be a number: an empty value, as when the parameter is missing, or
    // "12x" leaves read false and gives none.
    const qint64 time = text.toLongLong(&read);
    return read ? std::optional<qint64>(time) : std::nullopt;
}

// The same for a time that came inside JSON, where numbers are doubles.
std::optional<qint64> sentTime(const QJsonValue &value)
{
    // Within what a double holds exactly.
    constexpr double latest = 9e15;
    const double time = value.toDouble(-1);
    // A missing or non-numeric value has become -1 and fails. The range is tested in negated form
    // so that a NaN fails too, and converting to qint64 after this cannot overflow.
    if (!value.isDouble() || !(time >= 0 && time <= latest))
        return std::nullopt;
    return qint64(time);
}

// The question and the poll of a page's script through the engine's
// prompt().
QString askQuestion(const QString &secret)
{
    // The secret is part of the text, so an ordinary prompt of a page does not match by chance.
    // The script gets this same text from script() and answerEnginePrompt compares with it, so
    // both must build it here.
    return QLatin1String(PageDialogBridge::scheme) + QLatin1String(" ask ") + secret;
}

QString pollQuestion(const QString &secret)
{
    return QLatin1String(PageDialogBridge::scheme) + QLatin1String(" poll ") + secret;
}

QString json(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The script accepts an answer by its numeric "button", where 0 is the confirming one, and
// prompt() returns "text". Renaming either key breaks the script, which would then fall back to
// the engine's dialog.
QJsonObject answerObject(const PageDialogs::Response &response)
{
    return {{QStringLiteral("button"), response.button}, {QStringLiteral("text"), response.fieldText}};
}

void reply(QWebEngineUrlRequestJob *job, const QJsonObject &object)
{
    // The job reads the buffer after this function has returned, so the job owns it and both go
    // together. It must be open for reading before it is handed over.
    auto *body = new QBuffer(job);
    body->setData(QJsonDocument(object).toJson(QJsonDocument::Compact));
    body->open(QIODevice::ReadOnly);
    job->reply("application/json", body);
}

// A document's token, as its script draws it.
bool isToken(const QString &text)
{
    // The script joins four numbers without padding them, so the length varies: 0xab, 1,
    // 0xffffffff and 0 give "ab1ffffffff0". That is why a range is accepted here and not a fixed
    // 32 digits. The empty token of a document that could not draw one is refused.
    return !text.isEmpty() && text.size() <= 64
        && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return isAsciiHexDigit(c.unicode()); });
}

} // namespace

PageDialogBridge::PageDialogBridge(QObject *parent) : QWebEngineUrlSchemeHandler(parent)
{
}

// Qt WebEngine takes custom schemes only before it is initialised, so this belongs at the very
// start of the program. A second call does nothing.
void PageDialogBridge::registerScheme()
{
    if (isRegistered())
        return;
    QWebEngineUrlScheme bridge(scheme);
    bridge.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Every page asks through it: https ones and ones whose content policy
    // allows no requests to other places too.
    bridge.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled
                    | QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(bridge);
}

bool PageDialogBridge::isRegistered()
{
    // For an unknown scheme Qt returns one with an empty name, so comparing the name tells whether
    // it is registered.
    return QWebEngineUrlScheme::schemeByName(scheme).name() == scheme;
}

// Gives the one bridge of a profile, creating it at first use with the profile as its owner. Null
// when there is no profile, when the scheme is not registered, or when a handler of another class
// holds the scheme.
PageDialogBridge *PageDialogBridge::of(QWebEngineProfile *profile)
{
    if (!profile || !isRegistered())
        return nullptr;
    // The profile hands its handler back as const; the object was installed as a mutable one
    // below, so the const can be taken off.
    if (const QWebEngineUrlSchemeHandler *installed = profile->urlSchemeHandler(scheme))
        return const_cast<PageDialogBridge *>(qobject_cast<const PageDialogBridge *>(installed));
    auto *bridge = new PageDialogBridge(profile);
    profile->installUrlSchemeHandler(scheme, bridge);
    return bridge;
}

// The returned secret is the key for all later calls about this page: script(), remove(),
// watchCount() and answerEnginePrompt(). The callbacks are kept until remove().
QString PageDialogBridge::add(Asker asker, Committed committed)
{
    QString secret;
    // Drawn again while it is in use, since inserting an existing key would replace another page's
    // callbacks.
    do {
        secret = LoginCaptureScript::newSecret();
    } while (m_pages.contains(secret));
    m_pages.insert(secret, Page{std::move(asker), std::move(committed), {}, {}, {}});
    return secret;
}

// Forgets the page and whatever waits on it. An unknown secret is ignored, so calling it twice
// does no harm.
void PageDialogBridge::remove(const QString &secret)
{
    const auto page = m_pages.find(secret);
    if (page == m_pages.end())
        return;
    // The jobs are copied out and the page erased before any job is failed. A job's end runs the
    // handler connected in watch(), which looks the page up again; it then finds none, and nothing
    // changes the map under this loop.
    const QList<QPointer<QWebEngineUrlRequestJob>> watches = page->watches.values();
    m_pages.erase(page);
    // Answers may still come for these questions. Their callback looks the id up, finds nothing
    // and drops the answer.
    for (auto question = m_engineQuestions.begin(); question != m_engineQuestions.end();) {
        if (question->secret == secret)
            question = m_engineQuestions.erase(question);
        else
            ++question;
    }
    for (const QPointer<QWebEngineUrlRequestJob> &job : watches) {
        if (job)
            job->fail(QWebEngineUrlRequestJob::RequestAborted);
    }
}

qsizetype PageDialogBridge::watchCount(const QString &secret) const
{
    const auto page = m_pages.constFind(secret);
    if (page == m_pages.constEnd())
        return 0;
    // An entry can outlast its job for a moment, so null pointers are left out and the limit
    // counts documents that are still there.
    return std::count_if(page->watches.cbegin(), page->watches.cend(),
                         [](const QPointer<QWebEngineUrlRequestJob> &job) { return !job.isNull(); });
}

QString PageDialogBridge::probeQuestion(const QString &secret)
{
    return QLatin1String(scheme) + QLatin1String(" probe ") + secret;
}

// The secret has to come from add(), because requestStarted and answerEnginePrompt refuse one they
// do not hold.
QWebEngineScript PageDialogBridge::script(const QString &secret)
{
    QUrl endpoint;
    endpoint.setScheme(QString::fromLatin1(scheme));
    endpoint.setHost(bridgeHost);
    // The secret travels as the path, "/" and then its digits; requestStarted takes it back with
    // mid(1).
    endpoint.setPath(u'/' + secret);
    QWebEngineScript script;
    script.setName(QStringLiteral("mivelo-dialogs"));
    // All six values go in with one arg() call, in the order of the markers described above the
    // script's text. A single pass means that no inserted value is searched for markers itself.
    script.setSourceCode(QString::fromUtf8(bridgeSource)
                             .arg(endpoint.toString(QUrl::FullyEncoded), QString::number(maxTextLength),
                                  probeQuestion(secret), askQuestion(secret), pollQuestion(secret),
                                  QString::number(pollInterval)));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The page's own world, unlike the login script: functions replaced in an isolated world would
    // not be the ones the page calls. It runs at document creation so that it can take the
    // engine's functions before page scripts replace them.
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    return script;
}

// Keeps a document's request open as the sign that the document lives. Questions are tied to this
// job, so they end with it.
void PageDialogBridge::watch(const QString &secret, const QString &token, QWebEngineUrlRequestJob *job)
{
    const auto page = m_pages.find(secret);
    // Denied for an unknown page, a malformed token, a token whose watch is still open, or a page
    // at its limit. An entry whose job has gone reads as null and may be taken over by a new one.
    if (page == m_pages.end() || !isToken(token) || page->watches.value(token)
        || watchCount(secret) >= maxWatches) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // Left unanswered: the engine ends the request when the document goes.
    page->watches.insert(token, job);
    // By the time destroyed() is sent, the QPointer to the job already reads null. If the entry is
    // not null, a newer job has taken the same token and the entry must stay. The page is looked
    // up again because it may have been removed meanwhile.
    connect(job, &QObject::destroyed, this, [this, secret, token] {
        const auto owner = m_pages.find(secret);
        if (owner != m_pages.end() && !owner->watches.value(token))
            owner->watches.remove(token);
    });
}

// Whether a message comes from the page's current top document. A token not seen before becomes
// the current one and is announced through committed. With documents A and then B, a late question
// of A returns false, and its callers answer it without showing a dialog.
bool PageDialogBridge::inTopFrame(const QString &secret, const QString &token, std::optional<qint64> since)
{
    const auto page = m_pages.find(secret);
    // A known page returns true here, without changing its records, when the token is already
    // current or is malformed. So a document that could draw no token can still ask, though it is
    // never recorded as a new one.
    if (page == m_pages.end() || !isToken(token) || page->topDocument == token)
        return page != m_pages.end();
    if (page->pastTopDocuments.contains(token))
        return false;
    // The document being replaced joins the past ones. The list is bounded: adding a 65th entry
    // drops the oldest.
    if (!page->topDocument.isEmpty()) {
        page->pastTopDocuments.append(page->topDocument);
        if (page->pastTopDocuments.size() > pastTopDocumentsKept)
            page->pastTopDocuments.removeFirst();
    }
    // Recorded before the callback runs, so a call made from inside it with the same token returns
    // early and does not announce the document twice.
    page->topDocument = token;
    // A copy: the page may be removed meanwhile.
    const Committed committed = page->committed;
    // When the script sent no readable time, the present moment stands in for the document's
    // creation.
    if (committed)
        committed(since.value_or(QDateTime::currentMSecsSinceEpoch()));
    return true;
}

// Null when the page or token is unknown, or when the job has already ended.
QObject *PageDialogBridge::watchOf(const QString &secret, const QString &token) const
{
    const auto page = m_pages.constFind(secret);
    if (page == m_pages.constEnd() || token.isEmpty())
        return nullptr;
    return page->watches.value(token);
}

// Handles a prompt() that the engine passes on. None means that the prompt is not one of the
// bridge's three questions, or that the page is not known here; otherwise the text is what the
// script's call returns.
std::optional<QString> PageDialogBridge::answerEnginePrompt(const QString &secret, const QUrl &securityOrigin,
                                                             const QString &message, const QString &value)
{
    if (!m_pages.contains(secret))
        return std::nullopt;
    // The engine has let the probe through: the frame may show a dialog.
    if (message == probeQuestion(secret))
        return QStringLiteral("1");
    if (message == askQuestion(secret))
        return putEngineQuestion(secret, securityOrigin, value);
    // Here the prompt's value is the id that the earlier question was given, not a JSON text.
    if (message == pollQuestion(secret))
        return pollEngineQuestion(secret, value);
    return std::nullopt;
}

// Puts a question that came through the engine's prompt and returns at once. The reply is an
// answer, an id to poll with, a request to try again, or an empty object, on which the script
// falls back to the engine's own dialog.
QString PageDialogBridge::putEngineQuestion(const QString &secret, const QUrl &securityOrigin, const QString &value)
{
    // Text that is not JSON gives an empty object, whose kind is unknown, so it ends at the next
    // check.
    const QJsonObject asked = QJsonDocument::fromJson(value.toUtf8()).object();
    const std::optional<PageDialogs::Kind> kind = kindNamed(asked.value(QLatin1String("kind")).toString());
    if (!kind)
        return json({});
    const QString token = asked.value(QLatin1String("doc")).toString();
    if (asked.value(QLatin1String("top")).toBool()
        && !inTopFrame(secret, token, sentTime(asked.value(QLatin1String("since")))))
        return json(answerObject(PageDialogs::Response{}));
    // The question waits as long as its document lives; its watch may come
    // just after it. A document that could not open one cannot wait.
    QObject *document = watchOf(secret, token);
    // The script pauses and repeats the question, up to 50 times. At the watch limit, or with a
    // malformed token, no watch can be expected, so the question goes on without a document to tie
    // it to.
    if (!document && isToken(token) && watchCount(secret) < maxWatches)
        return json({{QStringLiteral("again"), true}});
    PageDialogs::Question question;
    question.kind = *kind;
    // One character more than the limit is kept, as in the script: a text of exactly the limit is
    // whole, one longer by one shows that it was cut.
    question.message = asked.value(QLatin1String("message")).toString().left(maxTextLength + 1);
    question.defaultText = asked.value(QLatin1String("default")).toString().left(maxTextLength);
    question.saidAt = sentTime(asked.value(QLatin1String("at")));
    // The engine names the frame that asks.
    question.securityOrigin = securityOrigin;
    QString id;
    do {
        id = LoginCaptureScript::newSecret();
    } while (m_engineQuestions.contains(id));
    // Entered before the asker is called, since the asker may answer at once and the callback
    // finds its question by this id.
    m_engineQuestions.insert(id, EngineQuestion{secret, std::nullopt});
    // A question whose document goes is forgotten.
    if (document)
        connect(document, &QObject::destroyed, this, [this, id] { m_engineQuestions.remove(id); });
    // A copy, because the page and its callback may be removed while the asker runs.
    const Asker ask = m_pages.value(secret).asker;
    ask(
        question,
        [self = QPointer<PageDialogBridge>(this), id](const PageDialogs::Response &response) {
            if (!self)
                return;
            // Looked up by id at the time of the answer: the entry may have gone with its page or
            // document, and an iterator kept from before could be invalid.
            const auto waiting = self->m_engineQuestions.find(id);
            if (waiting != self->m_engineQuestions.end())
                waiting->answer = response;
        },
        document, document);
    // If the asker has answered already, this first poll returns the answer; otherwise it returns
    // the id with "wait".
    return pollEngineQuestion(secret, id);
}

// Gives an answer out once and forgets the question. While none is there, it repeats the id with
// "wait", and the script pauses and polls again.
QString PageDialogBridge::pollEngineQuestion(const QString &secret, const QString &id)
{
    const auto waiting = m_engineQuestions.find(id);
    // An id put by another page is treated like an unknown one, so a page cannot collect or use up
    // an answer that is not its own. The empty object ends the script's polling.
    if (waiting == m_engineQuestions.end() || waiting->secret != secret)
        return json({});
    if (!waiting->answer)
        return json({{QStringLiteral("id"), id}, {QStringLiteral("wait"), true}});
    // Copied first, because erasing the entry destroys the answer stored in it.
    const PageDialogs::Response answer = *waiting->answer;
    m_engineQuestions.erase(waiting);
    return json(answerObject(answer));
}

// Sorts the script's requests into watches, notices of a new top document, and questions. A denied
// question does not end as a 200 in the script, which then asks through the engine's prompt
// instead.
void PageDialogBridge::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    const QUrlQuery query(url);
    // The path begins with a slash: "/3f" gives "3f".
    const QString secret = url.path().mid(1);
    const QString kindName = query.queryItemValue(QStringLiteral("kind"));
    const QString token = query.queryItemValue(QStringLiteral("doc"));
    if (job->requestMethod() != "GET" || url.host() != bridgeHost || !m_pages.contains(secret)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    if (kindName == QLatin1String("watch")) {
        watch(secret, token, job);
        return;
    }
    if (kindName == QLatin1String("page")) {
        inTopFrame(secret, token, sentTime(query.queryItemValue(QStringLiteral("since"))));
        // Nobody reads this reply; it lets the request finish, unlike a watch, which is left open.
        reply(job, {});
        return;
    }
    const std::optional<PageDialogs::Kind> kind = kindNamed(kindName);
    if (!kind) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // Child frames send no "top", so their questions skip this check and do not count as documents
    // of the top frame.
    if (query.queryItemValue(QStringLiteral("top")) == QLatin1String("1")
        && !inTopFrame(secret, token, sentTime(query.queryItemValue(QStringLiteral("since"))))) {
        reply(job, answerObject(PageDialogs::Response{}));
        return;
    }
    PageDialogs::Question question;
    question.kind = *kind;
    // Fully decoded to undo the script's encodeURIComponent: "a%26b" has to come out as "a&b". The
    // length is bounded again after decoding, because the request's text is under the page's
    // control.
    question.message = query.queryItemValue(QStringLiteral("message"), QUrl::FullyDecoded).left(maxTextLength + 1);
    question.defaultText = query.queryItemValue(QStringLiteral("default"), QUrl::FullyDecoded).left(maxTextLength);
    question.saidAt = sentTime(query.queryItemValue(QStringLiteral("at")));
    // The origin comes from the engine's record of who made the request, not from a parameter the
    // page could write.
    question.securityOrigin = job->initiator();
    // The job ends if its frame goes while the dialog is open, so a late answer must find a null
    // pointer and not a deleted job.
    const QPointer<QWebEngineUrlRequestJob> waiting = job;
    // A copy: the page may be removed while it is asked.
    const Asker ask = m_pages.value(secret).asker;
    // The page's synchronous request stays blocked until the callback replies, however long the
    // user takes. The job is passed along with the document's watch, which is null if none is
    // open.
    ask(
        question,
        [waiting](const PageDialogs::Response &response) {
            if (waiting)
                reply(waiting, answerObject(response));
        },
        job, watchOf(secret, token));
}
