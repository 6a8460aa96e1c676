#pragma once

class QWebEngineProfile;

// The one web profile of the application: named and persistent, so that the
// cookies, logins and site data of the built-in browser stay between runs and
// the deep scan's invisible page sees the same site data (the default
// profile keeps nothing). Every page of the profile sends desktop Safari's
// user agent. Requests are watched per page (MediaRequestInterceptor), never
// for the whole profile: a scan hears only its own page.
// Created on first use, on the main thread, owned by the application object;
// pages of the profile must be deleted before the application object is.
class WebProfile
{
public:
    WebProfile() = delete;

    // The profile's name; its data live in the "WebEngine" folder of the
    // support folder.
    static constexpr const char *storageName = "Mivelo";

    static QWebEngineProfile *shared();
};
