#pragma once

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class UserDefaults;

// The built-in browser's library: favourite sites, recent sites and the
// browsing history, kept in "Browser.json" in the support folder, and one
// small icon per site in its "Favicons" folder. Every browser window records
// its visits here and toggles favourites through it; the address field draws
// its suggestions from it (suggestions(), completion()); the start page shows
// its favourites and recent sites with their icons.
//
// There is one library per process (shared()); tests build their own on a
// folder of their own. Main thread only. Memory is the master copy: every
// change is written to the file at once, atomically, readable by the user
// only. A file that cannot be read whole is never lost: what can be read is
// kept, and the file itself is put aside before the next save.
//
//   BrowserLibrary &library = BrowserLibrary::shared();
//   library.recordVisit(url, title);
//   const auto sites = BrowserLibrary::suggestions(typed, library.favorites(), library.history(), 8);
class BrowserLibrary : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int iconsVersion READ iconsVersion NOTIFY iconsVersionChanged)

public:
    // One site of a list: its identity in a list is its address.
    struct Site
    {
        QUrl url;
        QString title; // may be empty
        QDateTime date; // added (favourites) or last visited (recents, history), UTC

        // A short label of the address for where the title is missing or
        // ambiguous: "series/12" for /series/12, the decoded last path
        // component, else the host without "www.".
        QString fallbackTitle() const;
        // The title, else the site's key (the host without "www.").
        QString shownTitle() const;

        friend bool operator==(const Site &, const Site &) = default;
    };

    static constexpr qsizetype maxRecents = 24;
    static constexpr qsizetype maxHistory = 500;
    // The settings flag that marks the Italian favourites as offered.
    static constexpr const char *italianFavoritesCheckedKey = "italianFavoritesChecked";
    // The library's file in the support folder.
    static constexpr const char *fileName = "Browser.json";

    // Site icons: an icon file younger than this is not fetched again; an
    // icon or a page read for its icon links may be at most this large; each
    // request may take at most this long.
    static constexpr std::chrono::seconds defaultIconMaxAge{604'800};
    static constexpr qint64 maxIconBytes = 2'000'000;
    static constexpr qint64 maxIconPageBytes = 3'000'000;
    static constexpr std::chrono::milliseconds defaultIconTimeout{10'000};
    // At most this many declared icon links are tried per site.
    static constexpr int maxIconLinks = 4;

    // A library kept in `folder` (its file and its "Favicons" folder), with
    // the settings flag in `defaults`; `region` is the two-letter code of the
    // user's region ("IT"), empty when there is none.
    BrowserLibrary(QString folder, UserDefaults &defaults, QString region, QObject *parent = nullptr);
    ~BrowserLibrary() override;

    // The library of the application, on the support folder and the
    // standard settings; created on first use and never freed.
    static BrowserLibrary &shared();
    // The two-letter code of the region of the user's locale, empty when none.
    static QString currentRegion();

    const QList<Site> &favorites() const { return m_favorites; }
    const QList<Site> &recents() const { return m_recents; }
    const QList<Site> &history() const { return m_history; }
    QString folder() const { return m_folder; }
    QString filePath() const;

    // Whether some favourite is the same page (by normalizedKey).
    bool isFavorite(const std::optional<QUrl> &url) const;
    // Adds the page as a favourite, or removes the first favourite of the same
    // page. Only http and https addresses.
    void toggleFavorite(const QUrl &url, const QString &title);
    // Removes every favourite with exactly this address.
    void removeFavorite(const Site &site);
    // Moves a favourite to the place of another (the target and those after
    // it move back by one).
    void moveFavorite(const Site &site, const Site &target);
    // Records a visited page in recents and history (http and https only).
    // Nothing changes when the newest recent is the same page with the same title.
    void recordVisit(const QUrl &url, const QString &title);
    // Removes a site from recents and its page from history.
    void removeRecent(const Site &site);
    // Empties recents and history; favourites stay.
    void clearRecents();
    // Writes the file. A failure leaves memory as it is and is only logged.
    void save();

    // The address cut before "#", without trailing "/", in lower case: two
    // addresses with the same key are one page for the library.
    static QString normalizedKey(const QUrl &url);
    static QString addressText(const QUrl &url);

    // --- Suggestions and inline completion (pure) ---------------------------

    // Up to `limit` sites whose address or title match what was typed:
    // favourites first, then history; better matches first within each;
    // one entry per page.
    static QList<Site> suggestions(const QString &typed, const QList<Site> &favorites, const QList<Site> &history,
                                   qsizetype limit);
    // What the typed text completes to inline with this address, or nothing.
    static std::optional<QString> completion(const QString &typed, const QUrl &url);
    // The address in lower case without "https://", "http://" and "www.".
    static QString bareAddress(const QUrl &url);
    // Text folded for matching: case and accents do not count.
    static QString folded(const QString &text);

    // --- Site icons ------------------------------------------------------------

    int iconsVersion() const { return m_iconsVersion; }
    // The icon of the address's site, or a null image (cached until the next
    // change of iconsVersion, misses included).
    QImage icon(const QUrl &url);
    // Fetches the icons of favourites that have none, each site at most once
    // per run.
    void loadMissingIcons();
    // Fetches the first candidate that gives an image into the icon file of
    // the site, unless that file is younger than the icon age.
    void refreshIcon(const QList<QUrl> &candidates, const QString &siteKey, const QUrl &pageURL);
    // The same, awaitable (tests): true when an icon was stored.
    QCoro::Task<bool> downloadFirstIcon(QList<QUrl> candidates, QUrl pageURL, QString iconFile);
    // Deletes the icon files that no listed site needs.
    void pruneIcons();

    static QList<QUrl> extractIconLinks(const QString &html, const QUrl &base);
    static std::optional<QString> attributeValue(const QString &name, const QString &tag);
    // The host without any "www.", else the whole address: what names a
    // site (its icon file, its tile on the start page).
    static QString siteKey(const QUrl &url);
    QString iconsDirectory() const;
    QString iconFilePath(const QString &siteKey) const;
    QString iconFileName(const QUrl &url) const;

    std::chrono::seconds iconMaxAge() const { return m_iconMaxAge; }
    void setIconMaxAge(std::chrono::seconds age) { m_iconMaxAge = age; }
    std::chrono::milliseconds iconTimeout() const { return m_iconTimeout; }
    void setIconTimeout(std::chrono::milliseconds timeout) { m_iconTimeout = timeout; }
    // Icon downloads started and not yet ended (tests wait for them).
    int runningIconDownloads() const { return m_runningIconDownloads; }

    // The Italian sites offered as favourites on a first run in Italy.
    static QList<Site> italianFavorites(const QDateTime &date);

signals:
    void favoritesChanged();
    void recentsChanged();
    void historyChanged();
    void iconsVersionChanged();

private:
    void load();
    void seedDefaultFavorites();
    void setLists(QList<Site> favorites, QList<Site> recents, QList<Site> history);
    void putAsideUnreadableFile();
    void bumpIconsVersion();
    QCoro::Task<void> fetchFavoriteIcon(Site favorite);

    QString m_folder;
    UserDefaults &m_defaults;
    QString m_region;
    QList<Site> m_favorites;
    QList<Site> m_recents;
    QList<Site> m_history;
    int m_iconsVersion = 0;
    QHash<QString, QImage> m_iconCache;
    int m_iconCacheVersion = -1;
    QSet<QString> m_iconRequests;
    bool m_fileNeedsPuttingAside = false;
    std::chrono::seconds m_iconMaxAge = defaultIconMaxAge;
    std::chrono::milliseconds m_iconTimeout = defaultIconTimeout;
    int m_runningIconDownloads = 0;
};
