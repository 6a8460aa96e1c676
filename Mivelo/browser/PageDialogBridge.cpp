#include "browser/PageDialogBridge.h"

#include "browser/LoginCaptureScript.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrlQuery>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <optional>

namespace {

// The host of the bridge's addresses: mivelo-dialog://page/<secret>?...
constexpr QLatin1StringView bridgeHost("page");

// %1: the bridge's address for the page, %2: the longest text sent, %3:
// the page's probe question.
const char bridgeSource[] = R"JS((function () {
    'use strict';
    // A frame without an origin of its own (a sandboxed one) keeps the
    // engine's dialogs, and the engine's rules for them.
    if (self.origin === 'null') return;
    var ENDPOINT = '%1';
    var LIMIT = %2;
    var PROBE = '%3';
    // Taken before the page's own scripts run, which may replace them.
    var apply = Reflect.apply;
    var Request = XMLHttpRequest;
    var open = Request.prototype.open;
    var send = Request.prototype.send;
    var statusOf = Object.getOwnPropertyDescriptor(Request.prototype, 'status').get;
    var responseOf = Object.getOwnPropertyDescriptor(Request.prototype, 'responseText').get;
    var encode = encodeURIComponent;
    var parse = JSON.parse;
    var slice = String.prototype.slice;
    var replace = String.prototype.replace;
    var LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
    var engine = { alert: window.alert, confirm: window.confirm, prompt: window.prompt };

    function text(value) {
        return encode(apply(replace, apply(slice, value, [0, LIMIT]), [LONE_SURROGATE, '\uFFFD']));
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

    // The window's answer, or null when it cannot be asked.
    function ask(kind, message, start) {
        if (!allowed()) return null;
        try {
            var request = new Request();
            var address = ENDPOINT + '?kind=' + kind + '&message=' + text(message);
            if (start !== undefined) address += '&default=' + text(start);
            apply(open, request, ['GET', address, false]);
            apply(send, request, []);
            if (apply(statusOf, request, []) !== 200) return null;
            var answer = parse(apply(responseOf, request, []));
            return answer && typeof answer === 'object' ? answer : null;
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

QString queryText(const QUrlQuery &query, const QString &key)
{
    return query.queryItemValue(key, QUrl::FullyDecoded).left(PageDialogBridge::maxTextLength);
}

} // namespace

PageDialogBridge::PageDialogBridge(QObject *parent) : QWebEngineUrlSchemeHandler(parent)
{
}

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
    return QWebEngineUrlScheme::schemeByName(scheme).name() == scheme;
}

PageDialogBridge *PageDialogBridge::of(QWebEngineProfile *profile)
{
    if (!profile || !isRegistered())
        return nullptr;
    if (const QWebEngineUrlSchemeHandler *installed = profile->urlSchemeHandler(scheme))
        return const_cast<PageDialogBridge *>(qobject_cast<const PageDialogBridge *>(installed));
    auto *bridge = new PageDialogBridge(profile);
    profile->installUrlSchemeHandler(scheme, bridge);
    return bridge;
}

QString PageDialogBridge::add(Asker asker)
{
    QString secret;
    do {
        secret = LoginCaptureScript::newSecret();
    } while (m_askers.contains(secret));
    m_askers.insert(secret, std::move(asker));
    return secret;
}

void PageDialogBridge::remove(const QString &secret)
{
    m_askers.remove(secret);
}

QString PageDialogBridge::probeQuestion(const QString &secret)
{
    return QLatin1String(scheme) + QLatin1String(" probe ") + secret;
}

QWebEngineScript PageDialogBridge::script(const QString &secret)
{
    QUrl endpoint;
    endpoint.setScheme(QString::fromLatin1(scheme));
    endpoint.setHost(bridgeHost);
    endpoint.setPath(u'/' + secret);
    QWebEngineScript script;
    script.setName(QStringLiteral("mivelo-dialogs"));
    script.setSourceCode(QString::fromUtf8(bridgeSource)
                             .arg(endpoint.toString(QUrl::FullyEncoded), QString::number(maxTextLength),
                                  probeQuestion(secret)));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    return script;
}

void PageDialogBridge::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    const QUrlQuery query(url);
    const auto asker = m_askers.constFind(url.path().mid(1));
    const std::optional<PageDialogs::Kind> kind = kindNamed(query.queryItemValue(QStringLiteral("kind")));
    if (job->requestMethod() != "GET" || url.host() != bridgeHost || asker == m_askers.constEnd() || !kind) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    PageDialogs::Question question;
    question.kind = *kind;
    question.message = queryText(query, QStringLiteral("message"));
    question.defaultText = queryText(query, QStringLiteral("default"));
    question.securityOrigin = job->initiator();
    const QPointer<QWebEngineUrlRequestJob> waiting = job;
    // A copy: the page may be removed while it is asked.
    const Asker ask = *asker;
    ask(
        question,
        [waiting](const PageDialogs::Response &response) {
            if (!waiting)
                return;
            const QJsonObject answer{{QStringLiteral("button"), response.button},
                                     {QStringLiteral("text"), response.fieldText}};
            auto *body = new QBuffer(waiting);
            body->setData(QJsonDocument(answer).toJson(QJsonDocument::Compact));
            body->open(QIODevice::ReadOnly);
            waiting->reply("application/json", body);
        },
        job);
}
