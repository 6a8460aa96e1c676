#pragma once

#include <QCoro/QCoroTask>

// The built-in browser's site data in the application's web profile.
class WebsiteData
{
public:
    WebsiteData() = delete;

    // Removes every cookie, the cache and the visited links of the web
    // profile, so that the browser is signed out of every site. Saved
    // passwords (kept in the secret store) are not touched. Never fails.
    static QCoro::Task<void> clearAll();
};
