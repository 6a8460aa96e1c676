#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkCookie>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class BrowserModel;
class PageSourceSaver;
class QWebEngineProfile;

// The HTML source of the page a browser window shows, in two forms: the page
// in its present state (the live document, with what its scripts added), or
// the page as the site sends it, fetched again with the cookies the web
// profile holds for it (PageSourceFetch). Also saves either form through a
// save dialog and reports with the window's status notes.
//
// Every failure ends in nothing: no page shown, an address that is not http
// or https (fetched form only), a script that fails or gives no text, a
// transport failure, an empty source. Main thread only; the model is held
// weakly across every wait.
//
//   const auto html = co_await PageSourceRetrieval::pageSource(model, false);
class PageSourceRetrieval
{
public:
    PageSourceRetrieval() = delete;

    // The script that serialises the live document: its document type, a
    // line feed, then the root element's outer HTML.
    static const QString &documentSerializer();
    // The live document's script gets this long to answer.
    static constexpr std::chrono::milliseconds scriptTimeout{30'000};

    // All the cookies of a web profile, in its store's order.
    static QCoro::Task<QList<QNetworkCookie>> cookiesOf(QWebEngineProfile *profile);

    // The source of the window's page: current true for the live document,
    // false for the page as the site sends it.
    static QCoro::Task<std::optional<QString>> pageSource(QPointer<BrowserModel> browser, bool current);
    // The page at the address as the site sends it, with the profile's cookies.
    static QCoro::Task<std::optional<QString>> servedSource(QUrl address, QWebEngineProfile *profile);

    // Gets the source and saves it through the saver; notes in the window's
    // status bar: "Impossibile leggere il codice della pagina" (a warning)
    // when there is no source, "Codice salvato in <file name>" once saved,
    // nothing when the user cancelled.
    static QCoro::Task<void> savePageSource(QPointer<BrowserModel> browser, bool current, PageSourceSaver &saver);
};
