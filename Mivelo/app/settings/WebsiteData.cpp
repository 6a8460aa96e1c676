#include "app/settings/WebsiteData.h"

#include "analysis/WebProfile.h"

#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

QCoro::Task<void> WebsiteData::clearAll()
{
    QWebEngineProfile *profile = WebProfile::shared();
    if (!profile)
        co_return;
    profile->cookieStore()->deleteAllCookies();
    profile->clearHttpCache();
    profile->clearAllVisitedLinks();
    co_return;
}
