/*
 * Gives a page's HTML as text by one of two routes and hands it to a saver. The live route runs a
 * script in the page; the served route reads the address and profile off the page, collects the
 * profile's cookies and fetches again. Both report failure as an empty optional, which
 * savePageSource turns into a warning note.
 */
#include "browser/PageSourceRetrieval.h"

#include "browser/BrowserCookieStore.h"
#include "browser/BrowserModel.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserScripts.h"
#include "browser/PageSourceFetch.h"
#include "browser/PageSourceSaver.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QWebEngineProfile>

#include <memory>

const QString &PageSourceRetrieval::documentSerializer()
{
    // The outer parentheses matter: + binds tighter than ?:, so without them a page with a
    // document type would give only that line and lose its HTML.
    static const QString script
        = QStringLiteral("(document.doctype ? new XMLSerializer().serializeToString(document.doctype) + '\\n' : '') + "
                         "document.documentElement.outerHTML");
    return script;
}

QCoro::Task<QList<QNetworkCookie>> PageSourceRetrieval::cookiesOf(QWebEngineProfile *profile)
{
    BrowserCookieStore *store = BrowserCookieStore::of(profile);
    // Without a store the list is empty, so servedSource still fetches, just without cookies.
    if (!store)
        co_return {};
    co_return co_await store->allCookies();
}

QCoro::Task<std::optional<QString>> PageSourceRetrieval::pageSource(QPointer<BrowserModel> browser, bool current)
{
    if (!browser || !browser->hasPage() || !browser->page())
        co_return std::nullopt;
    QPointer<QWebEnginePage> page(browser->page());
    if (current) {
        const QVariant answer = co_await BrowserScripts::evaluate(page, documentSerializer(), scriptTimeout);
        // QVariant::toString would also turn a number or boolean into text, so the type is checked
        // first.
        if (answer.typeId() != QMetaType::QString)
            co_return std::nullopt;
        const QString html = answer.toString();
        if (html.isEmpty())
            co_return std::nullopt;
        co_return html;
    }
    co_return co_await servedSource(page->url(), page->profile());
}

QCoro::Task<std::optional<QString>> PageSourceRetrieval::servedSource(QUrl address, QWebEngineProfile *profile)
{
    const QString scheme = address.scheme().toLower();
    // Addresses such as about:blank or file: stop here, before any cookie is read.
    if (!address.isValid() || (scheme != u"http" && scheme != u"https"))
        co_return std::nullopt;
    const QList<QNetworkCookie> cookies = co_await cookiesOf(profile);
    co_return co_await PageSourceFetch::fetch(address, cookies);
}

// The saver is held by reference across the waits, so it must outlive the task.
QCoro::Task<void> PageSourceRetrieval::savePageSource(
    QPointer<BrowserModel> browser, bool current, PageSourceSaver &saver)
{
    if (!browser)
        co_return;
    const std::optional<QString> html = co_await pageSource(browser, current);
    // The window may have gone during the wait; the weak pointer is tested again after each one.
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
