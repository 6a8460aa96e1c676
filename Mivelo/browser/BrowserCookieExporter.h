#pragma once

#include "analysis/CookieExporter.h"

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QString>

#include <functional>

class BrowserCookieStore;
class UserDefaults;

// The cookie exporter of the application: before the download engine runs
// for a page, it writes the built-in browser's cookies of that page's site
// into a new Netscape cookie file, which the caller hands to the engine and
// deletes afterwards.
//
// Only cookies of the page's own host and of its parent domains go into the
// file, never those of sibling sites, of a public suffix (the public-suffix
// list decides where a site ends) or of a page addressed by an IP number. A
// cookie with a TAB, a line break or another control character in any field
// is left out (it would break the file's lines). The file is created with
// mode 0600 from the start, exclusively, without following links, in the
// "Cookies" folder of the support folder (the user's only); files left
// there by an earlier run are deleted when the exporter starts.
//
// Main thread only.
class BrowserCookieExporter final : public CookieExporter
{
public:
    // `store` gives the browser's cookies (created when first needed);
    // `folder` receives the files.
    BrowserCookieExporter(std::function<BrowserCookieStore *()> store, UserDefaults &defaults, QString folder);
    ~BrowserCookieExporter() override;

    // The exporter of the application, on the shared web profile.
    static BrowserCookieExporter &shared();

    QCoro::Task<std::optional<QUrl>> exportCookies(QUrl pageURL) override;

    // The cookies of `cookies` that the page's host gets, in their order;
    // none for a host that is an IP number, and none for a YouTube or Google
    // host unless a login cookie is among them.
    static QList<QNetworkCookie> selectCookies(const QList<QNetworkCookie> &cookies, const QString &host);
    // Whether the cookie's fields can stand in a line of the file.
    static bool isWritable(const QNetworkCookie &cookie);
    // The text of the file.
    static QByteArray fileText(const QList<QNetworkCookie> &cookies);
    // Whether the domain is a public suffix ("com", "co.uk", "github.io").
    static bool isPublicSuffix(const QString &domain);

    // Deletes the cookie files of earlier runs.
    void sweepStaleFiles();
    QString folder() const { return m_folder; }

    static constexpr const char *filePrefix = "mivelo-cookies-";

private:
    std::function<BrowserCookieStore *()> m_store;
    UserDefaults &m_defaults;
    QString m_folder;
};
