#pragma once

#include <QStringList>

class QWebEngineProfile;

// The one web profile of the application: named and persistent, so that the
// cookies, logins and site data of the built-in browser stay between runs and
// the deep scan's invisible page sees the same site data (the default
// profile keeps nothing). Every page of the profile sends desktop Safari's
// user agent. Requests are watched per page (MediaRequestInterceptor), never
// for the whole profile: a scan hears only its own page.
// Created on first use, on the main thread, owned by the application object;
// pages of the profile must be deleted before the application object is.
//
// The engine's requests (the built-in browser's and the deep scan's) follow
// the proxy setting of the standard store the way the application's own
// requests do (NetworkSettings::proxyRoute): from before the profile is
// made, and again within a moment of every change while it is open. A
// setting that allows no request of ours makes the engine's proxy one that
// nothing reaches: its pages then do not load, rather than going around the
// proxy. Loopback addresses (this computer) the engine always reaches
// directly, and it cannot give a SOCKS5 proxy a user and password (its pages
// then do not load either).
class WebProfile
{
public:
    WebProfile() = delete;

    // The profile's name; its data live in the "WebEngine" folder of the
    // support folder.
    static constexpr const char *storageName = "Mivelo";

    static QWebEngineProfile *shared();
    // Whether the shared profile exists now (shared() was called and the
    // profile was not closed since).
    static bool isOpen();
    // Closes the shared profile, so that the web engine closes the files
    // of its site data; the next shared() makes a new one on the same
    // folders. Every page of the profile must be gone first.
    static void close();
    // The folders that hold the profile's site data and its cache, whether
    // or not the profile is open.
    static QStringList dataFolders();

    // Whether the engine has taken the proxy setting as it is now (false for
    // a moment after a change while the profile is open).
    static bool followsProxySetting();
};
