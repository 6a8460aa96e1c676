#include "browser/PageSourceRetrieval.h"

#include "browser/BrowserModel.h"
#include "browser/BrowserPage.h"
#include "browser/PageSourceFetch.h"
#include "browser/PageSourceSaver.h"

#include "base/AsyncTask.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWebEngineCookieStore>
#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QPromise>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineScript>

#include <memory>

namespace {

// A copy of a profile's cookies, kept in step with its store from the first
// read on (the store only tells what is added and removed; it hands out the
// stored cookies one by one after loadAllCookies()). Freed with the profile.
class ProfileCookies : public QObject
{
public:
    explicit ProfileCookies(QWebEngineProfile *profile) : QObject(profile)
    {
        sinceStart.start();
        sinceLast.start();
        QWebEngineCookieStore *store = profile->cookieStore();
        connect(store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie &cookie) {
            forget(cookie);
            cookies.append(cookie);
            changed();
        });
        connect(store, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie &cookie) {
            forget(cookie);
            changed();
        });
        store->loadAllCookies();
    }

    // Whether the stored cookies are in: some came and none since `settle`,
    // or none came within `limit` of the start (an empty store).
    bool settled(const PageSourceRetrieval::CookieReading &timing) const
    {
        if (sinceStart.elapsed() >= timing.limit.count())
            return true;
        return heard && sinceLast.elapsed() >= timing.settle.count();
    }

    QList<QNetworkCookie> cookies;

private:
    void forget(const QNetworkCookie &cookie)
    {
        cookies.removeIf([&](const QNetworkCookie &known) { return known.hasSameIdentifier(cookie); });
    }
    void changed()
    {
        heard = true;
        sinceLast.start();
    }

    QElapsedTimer sinceStart;
    QElapsedTimer sinceLast;
    bool heard = false;
};

ProfileCookies *mirrorOf(QWebEngineProfile *profile)
{
    static QHash<QWebEngineProfile *, QPointer<ProfileCookies>> mirrors;
    QPointer<ProfileCookies> &mirror = mirrors[profile];
    if (!mirror)
        mirror = new ProfileCookies(profile);
    return mirror;
}

QCoro::Task<QList<QNetworkCookie>> readProfileCookies(QWebEngineProfile *profile)
{
    if (!profile)
        co_return {};
    QPointer<ProfileCookies> mirror = mirrorOf(profile);
    const PageSourceRetrieval::CookieReading timing = PageSourceRetrieval::cookieReading;
    while (mirror && !mirror->settled(timing))
        co_await Async::sleep(std::min(timing.settle, std::chrono::milliseconds(50)));
    if (!mirror)
        co_return {};
    co_return mirror->cookies;
}

PageSourceRetrieval::CookieSource &cookieSource()
{
    static PageSourceRetrieval::CookieSource source = readProfileCookies;
    return source;
}

// Runs the script in the page's main world; its answer, or nothing when the
// page went away, the script failed or it did not answer in time.
QCoro::Task<std::optional<QVariant>> evaluate(QPointer<QWebEnginePage> page, QString script)
{
    if (!page)
        co_return std::nullopt;
    auto promise = std::make_shared<QPromise<void>>();
    auto answer = std::make_shared<std::optional<QVariant>>();
    QFuture<void> finished = promise->future();
    promise->start();
    const auto finish = [promise] {
        if (!promise->future().isFinished())
            promise->finish();
    };
    page->runJavaScript(script, QWebEngineScript::MainWorld, [answer, finish](const QVariant &value) {
        *answer = value;
        finish();
    });
    QTimer::singleShot(PageSourceRetrieval::scriptTimeout, page, finish);
    co_await finished;
    co_return *answer;
}

} // namespace

PageSourceRetrieval::CookieReading PageSourceRetrieval::cookieReading;

const QString &PageSourceRetrieval::documentSerializer()
{
    static const QString script
        = QStringLiteral("(document.doctype ? new XMLSerializer().serializeToString(document.doctype) + '\\n' : '') + "
                         "document.documentElement.outerHTML");
    return script;
}

void PageSourceRetrieval::followCookies(QWebEngineProfile *profile)
{
    if (profile)
        mirrorOf(profile);
}

void PageSourceRetrieval::setCookieSource(CookieSource source)
{
    cookieSource() = std::move(source);
}

QCoro::Task<QList<QNetworkCookie>> PageSourceRetrieval::cookiesOf(QWebEngineProfile *profile)
{
    if (!cookieSource() || !profile)
        co_return {};
    co_return co_await cookieSource()(profile);
}

QCoro::Task<std::optional<QString>> PageSourceRetrieval::pageSource(QPointer<BrowserModel> browser, bool current)
{
    if (!browser || !browser->hasPage() || !browser->page())
        co_return std::nullopt;
    QPointer<QWebEnginePage> page(browser->page());
    if (current) {
        const std::optional<QVariant> answer = co_await evaluate(page, documentSerializer());
        if (!answer || answer->typeId() != QMetaType::QString)
            co_return std::nullopt;
        const QString html = answer->toString();
        if (html.isEmpty())
            co_return std::nullopt;
        co_return html;
    }
    co_return co_await servedSource(page->url(), page->profile());
}

QCoro::Task<std::optional<QString>> PageSourceRetrieval::servedSource(QUrl address, QWebEngineProfile *profile)
{
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != u"http" && scheme != u"https"))
        co_return std::nullopt;
    const QList<QNetworkCookie> cookies = co_await cookiesOf(profile);
    co_return co_await PageSourceFetch::fetch(address, cookies);
}

QCoro::Task<void> PageSourceRetrieval::savePageSource(
    QPointer<BrowserModel> browser, bool current, PageSourceSaver &saver)
{
    if (!browser)
        co_return;
    const std::optional<QString> html = co_await pageSource(browser, current);
    if (!browser)
        co_return;
    if (!html) {
        browser->setStatusNote(QCoreApplication::translate("PageSource", "Impossibile leggere il codice della pagina"),
            true, BrowserModel::pageSourceNoteSeconds);
        co_return;
    }
    const std::optional<QUrl> saved = co_await saver.save(*html, browser->title());
    if (!browser || !saved)
        co_return;
    browser->setStatusNote(QCoreApplication::translate("PageSource", "Codice salvato in %1")
                               .arg(QFileInfo(saved->toLocalFile()).fileName()),
        false, BrowserModel::pageSourceNoteSeconds);
}
