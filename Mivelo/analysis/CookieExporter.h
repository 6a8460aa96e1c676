#pragma once

#include <QCoro/QCoroTask>
#include <QUrl>

#include <optional>

// Hands the built-in browser's cookies of a page's site to the download
// engine: a new Netscape cookie file (mode 0600) in the temporary folder,
// which the caller owns and deletes after the run.
class CookieExporter
{
public:
    virtual ~CookieExporter() = default;

    // The location of a new cookie file with the cookies of the page's site,
    // or nothing: the setting "useBrowserCookies" is off, the address has no
    // host, no cookie qualifies, or the file could not be written. Never
    // fails. (The operation the design calls "export"; that word is taken
    // in C++.)
    virtual QCoro::Task<std::optional<QUrl>> exportCookies(QUrl pageURL) = 0;

    // The application's exporter: the one installed with setStandard() (the
    // built-in browser's), else one that yields no cookie file.
    static CookieExporter &standard();
    // Installs the application's exporter; call it before anything takes
    // standard(). The exporter must outlive its users.
    static void setStandard(CookieExporter &exporter);
};
