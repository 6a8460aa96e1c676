#pragma once

#include <QJsonObject>
#include <QUrl>
#include <QUuid>

#include <optional>

// The value a browser window is opened with: a new identifier for every
// opened window, and the page to load when it opens (none: the start page).
// The window writes its current page back into it; the session of open
// windows stores it in its keyed form: "id" (required, the identifier's
// text) and "url" (the absolute address, left out when there is none).
struct BrowserLaunch
{
    QUuid id = QUuid::createUuid();
    std::optional<QUrl> url;

    QJsonObject toJson() const;
    // Nothing without a readable "id"; an unreadable "url" reads as none.
    static std::optional<BrowserLaunch> fromJson(const QJsonObject &object);

    friend bool operator==(const BrowserLaunch &, const BrowserLaunch &) = default;
};

size_t qHash(const BrowserLaunch &launch, size_t seed = 0);
