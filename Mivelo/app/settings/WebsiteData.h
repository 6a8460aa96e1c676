#pragma once

#include <QCoro/QCoroTask>

#include <chrono>

class ChoiceDialog;

// The built-in browser's site data in the application's web profile.
//
// The web engine offers no call that removes every kind of site data, and
// keeps local storage, IndexedDB and service workers open while its
// profile lives. So the removal closes what holds them: the browser windows
// close (their pages go with them), a deep scan still running is waited
// for, then the profile itself closes and its folders of site data and
// cache are removed. The next page makes a fresh profile on the same
// folders. Since that closes the browser's windows, the user is asked first
// whenever one is open.
class WebsiteData
{
public:
    WebsiteData() = delete;

    // How long the removal waits for the pages of the profile to go (a deep
    // scan ends within its own limits).
    static constexpr std::chrono::milliseconds pageWaitLimit{120'000};
    // How often it looks.
    static constexpr std::chrono::milliseconds pagePollInterval{50};
    // After the profile has closed, the time its storage may still take to
    // let go of its files; what it writes meanwhile is removed too.
    static constexpr std::chrono::milliseconds closeGrace{500};

    // The browser windows open now (shown, minimised or not).
    static int openBrowserWindows();
    // Before a removal: while browser windows are open, asks whether to
    // close them and remove the data; true when the removal may go on
    // (nothing is asked while none is open).
    static bool confirmRemoval(ChoiceDialog &dialog);

    // Removes every kind of site data of the built-in browser: cookies, the
    // cache, visited links, local and session storage, IndexedDB, service
    // workers with their caches, and whatever else the web engine keeps for
    // sites, so that the browser is signed out of every site. Ends once the
    // data are gone. Saved passwords (kept in the secret store) are not
    // touched. Never fails; should a page of the profile outlive the wait,
    // what the open profile allows is removed and a warning is logged, as
    // it is for a folder of site data that stays after the last attempt.
    static QCoro::Task<void> clearAll();
    // The same, waiting at most `limit` for the pages (tests).
    static QCoro::Task<void> clearAllWaiting(std::chrono::milliseconds limit);
};
