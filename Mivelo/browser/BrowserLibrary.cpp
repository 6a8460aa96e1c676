/*
 * Keeps the browser's favourites, recent sites and history in one JSON file, and answers
 * suggestions, completions and icons from them. Construction reads the file and may then seed
 * favourites; after that an edit changes the lists in memory, emits the signals of the lists it
 * touched and writes the whole file again. Pages are mostly matched by normalizedKey, while icons
 * go by siteKey, so the pages of one host share an icon file. Icons are fetched by detached
 * coroutines that hold a QPointer to the library, and a version counter tells the image cache that
 * the files have changed.
 */
#include "browser/BrowserLibrary.h"

#include "analysis/HTTPProbe.h"
#include "base/AsyncTask.h"
#include "base/StoredJson.h"
#include "base/SupportFolders.h"
#include "base/TextHelpers.h"
#include "base/UserAgent.h"
#include "base/WebAddress.h"
#include "platform/UserDefaults.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

// A site's address as the library keeps it: a user name and password
// written in the address are the page's sign-in, never part of the
// favourites, recent sites or history (nor of their file).
QUrl withoutCredentials(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveUserInfo);
}

QJsonObject siteObject(const BrowserLibrary::Site &site)
{
    return QJsonObject{{QStringLiteral("url"), BrowserLibrary::addressText(site.url)},
                       {QStringLiteral("title"), site.title},
                       {QStringLiteral("date"), StoredJson::secondsSinceReferenceDate(site.date)}};
}

QJsonArray siteArray(const QList<BrowserLibrary::Site> &sites)
{
    QJsonArray array;
    for (const BrowserLibrary::Site &site : sites)
        array.append(siteObject(site));
    return array;
}

std::optional<BrowserLibrary::Site> readSite(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue url = object.value(QLatin1String("url"));
    const QJsonValue title = object.value(QLatin1String("title"));
    const QJsonValue date = object.value(QLatin1String("date"));
    if (!url.isString() || !title.isString() || !date.isDouble())
        return std::nullopt;
    const QUrl address(url.toString(), QUrl::StrictMode);
    if (!address.isValid() || address.isRelative())
        return std::nullopt;
    const double seconds = date.toDouble();
    // Bounds what is handed to the date conversion: 1e11 seconds is about 3,169 years to either
    // side of the reference date. A NaN would pass the size comparison, so it needs the finite
    // test.
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e11)
        return std::nullopt;
    // Stripped on reading too, so credentials found in a file are gone from it after the next
    // save.
    return BrowserLibrary::Site{withoutCredentials(address), title.toString(),
                                StoredJson::dateFromReferenceSeconds(seconds)};
}

// The sites of one array; `complete` turns false when an entry is skipped.
QList<BrowserLibrary::Site> readSites(const QJsonValue &value, bool &complete)
{
    QList<BrowserLibrary::Site> sites;
    // A value that is no array gives an empty list and leaves `complete` alone, so load tests the
    // type before it calls.
    const QJsonArray array = value.toArray();
    sites.reserve(array.size());
    for (const QJsonValue &element : array) {
        // The flag is only ever cleared, so load can pass one flag through several lists and learn
        // whether an entry was lost in one of them.
        if (std::optional<BrowserLibrary::Site> site = readSite(element))
            sites.append(*site);
        else
            complete = false;
    }
    return sites;
}

// Plain character pointers let the table be a compile-time constant; italianFavorites makes the
// QUrl and QString values from it.
struct Seed
{
    const char *title;
    const char *address;
};

// The order here is the order the seeded favourites get.
constexpr Seed italianSeeds[] = {
    {"Rai", "https://www.rai.it/"},
    {"RaiPlay", "https://www.raiplay.it/"},
    {"Mediaset Infinity", "https://mediasetinfinity.mediaset.it/"},
    {"Witty TV", "https://www.wittytv.it/"},
    {"La7", "https://www.la7.it/"},
    {"la Repubblica", "https://www.repubblica.it/"},
    {"Corriere della Sera", "https://www.corriere.it/"},
    {"La Gazzetta dello Sport", "https://www.gazzetta.it/"},
    {"Le Iene", "https://www.iene.mediaset.it/"},
    {"YouTube", "https://www.youtube.com/"},
};

// Removes every "www." (site keys of icons).
QString withoutWww(QString host)
{
    return host.remove(QLatin1String("www."));
}

} // namespace

// --- Sites ---------------------------------------------------------------------------

QString BrowserLibrary::Site::fallbackTitle() const
{
    // Split while still percent-encoded, so a "%2F" inside a segment is not taken for a separator.
    // Doubled and trailing slashes leave no empty segments.
    const QStringList components = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!components.isEmpty()) {
        const QString &last = components.last();
        // A number alone says little, so the segment before it is added: "/video/123" gives
        // "video/123", while a lone "/123" gives "123".
        const bool numeric = std::all_of(last.begin(), last.end(), [](QChar c) { return c.isDigit(); });
        if (numeric && components.size() >= 2)
            return components[components.size() - 2] + QLatin1Char('/') + last;
        const QString decoded = QUrl::fromPercentEncoding(last.toUtf8());
        // Bytes that are not UTF-8 decode to the replacement character, and the segment then stays
        // encoded: "caf%C3%A9" becomes "café", but "caf%E9" is shown as it is.
        return decoded.contains(QChar::ReplacementCharacter) ? last : decoded;
    }
    const QString host = url.host(QUrl::FullyDecoded);
    if (!host.isEmpty())
        return withoutWww(host);
    return addressText(url);
}

QString BrowserLibrary::Site::shownTitle() const
{
    return title.isEmpty() ? siteKey(url) : title;
}

QString BrowserLibrary::addressText(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

QString BrowserLibrary::normalizedKey(const QUrl &url)
{
    QString text = addressText(withoutCredentials(url));
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        text.truncate(hash);
    // Done after the fragment is cut, because only then is the slash before "#top" at the end.
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text.toLower();
}

// --- The store -----------------------------------------------------------------------

BrowserLibrary::BrowserLibrary(QString folder, UserDefaults &defaults, QString region, QObject *parent)
    : QObject(parent), m_folder(std::move(folder)), m_defaults(defaults), m_region(std::move(region))
{
    // The file must be read first, since the seeding depends on whether there are favourites.
    load();
    seedDefaultFavorites();
}

BrowserLibrary::~BrowserLibrary() = default;

BrowserLibrary &BrowserLibrary::shared()
{
    // Allocated once and never deleted, so the library still exists while other static objects are
    // torn down at exit.
    static BrowserLibrary *library = new BrowserLibrary(supportDirectory(), UserDefaults::standard(), currentRegion());
    return *library;
}

QString BrowserLibrary::currentRegion()
{
    const QLocale::Territory territory = QLocale::system().territory();
    // An unknown territory gives an empty region, which gets no seeded favourites.
    if (territory == QLocale::AnyTerritory)
        return {};
    return QLocale::territoryToCode(territory);
}

QString BrowserLibrary::filePath() const
{
    return QDir(m_folder).filePath(QLatin1String(fileName));
}

void BrowserLibrary::load()
{
    QFile file(filePath());
    // A missing file is the normal first start: the lists stay empty and nothing is put aside.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("Browser library: %s cannot be read", qPrintable(filePath()));
        return;
    }
    const QByteArray bytes = file.readAll();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const QJsonObject store = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject()
        || !store.value(QLatin1String("favorites")).isArray() || !store.value(QLatin1String("recents")).isArray()) {
        qWarning("Browser library: %s is unreadable; it is put aside at the next save", qPrintable(filePath()));
        // The lists stay empty, but the file is not touched yet; the flag makes the next save
        // rename it before a new one is written.
        m_fileNeedsPuttingAside = true;
        return;
    }
    bool complete = true;
    QList<Site> favorites = readSites(store.value(QLatin1String("favorites")), complete);
    QList<Site> recents = readSites(store.value(QLatin1String("recents")), complete);
    QList<Site> history;
    // The one optional list. Without the key the recents stand in for the history; a value of
    // another type counts as damage and leaves the history empty.
    const QJsonValue historyValue = store.value(QLatin1String("history"));
    if (historyValue.isUndefined())
        history = recents;
    else if (historyValue.isArray())
        history = readSites(historyValue, complete);
    else
        complete = false;
    // The entries that could be read are still used. The old file is kept because the next save
    // writes only those.
    if (!complete) {
        qWarning("Browser library: entries of %s could not be read; the file is put aside at the next save",
                 qPrintable(filePath()));
        m_fileNeedsPuttingAside = true;
    }
    setLists(std::move(favorites), std::move(recents), std::move(history));
}

// A list that is equal to the current one emits nothing. Each signal follows its own assignment,
// so a handler of favoritesChanged still sees the previous recents and history.
void BrowserLibrary::setLists(QList<Site> favorites, QList<Site> recents, QList<Site> history)
{
    if (favorites != m_favorites) {
        m_favorites = std::move(favorites);
        emit favoritesChanged();
    }
    if (recents != m_recents) {
        m_recents = std::move(recents);
        emit recentsChanged();
    }
    if (history != m_history) {
        m_history = std::move(history);
        emit historyChanged();
    }
}

QList<BrowserLibrary::Site> BrowserLibrary::italianFavorites(const QDateTime &date)
{
    QList<Site> sites;
    for (const Seed &seed : italianSeeds) {
        const QUrl url(QString::fromLatin1(seed.address), QUrl::StrictMode);
        if (url.isValid())
            sites.append(Site{url, QString::fromUtf8(seed.title), date});
    }
    return sites;
}

void BrowserLibrary::seedDefaultFavorites()
{
    const QString key = QLatin1String(italianFavoritesCheckedKey);
    const bool checked = m_defaults.boolean(key);
    // Set before the tests below, so the check is made once for these settings. Someone who later
    // deletes all favourites, or moves to Italy after the first start, does not get the seeds.
    m_defaults.setBoolean(key, true);
    if (checked || !m_favorites.isEmpty())
        return;
    if (m_region != QLatin1String("IT"))
        return;
    // The recents and history are passed back unchanged, so only favoritesChanged is emitted.
    setLists(italianFavorites(QDateTime::currentDateTimeUtc()), m_recents, m_history);
    save();
}

void BrowserLibrary::putAsideUnreadableFile()
{
    // Cleared at once, so that a later save does not put aside the good file which this one is
    // about to write.
    m_fileNeedsPuttingAside = false;
    const QString path = filePath();
    if (!QFileInfo::exists(path))
        return;
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QDir dir(m_folder);
    QString aside = dir.filePath(QStringLiteral("Browser-unreadable-%1.json").arg(stamp));
    // The stamp counts whole seconds, so a second file within the same second gets "-2" and the
    // next one "-3". A link whose target is gone does not count as existing, hence the separate
    // link test.
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = dir.filePath(QStringLiteral("Browser-unreadable-%1-%2.json").arg(stamp).arg(n));
    if (!QFile::rename(path, aside))
        qWarning("Browser library: the unreadable %s could not be put aside", qPrintable(path));
    else
        qWarning("Browser library: the unreadable file is kept as %s", qPrintable(aside));
}

void BrowserLibrary::save()
{
    // The folder is needed for both the renaming and the writing. When there is none, the changes
    // stay in memory until a later save succeeds.
    if (!makePrivateFolder(m_folder)) {
        qWarning("Browser library: no folder %s", qPrintable(m_folder));
        return;
    }
    // Has to come before the commit, which replaces whatever stands at that path.
    if (m_fileNeedsPuttingAside)
        putAsideUnreadableFile();
    const QJsonObject store{{QStringLiteral("favorites"), siteArray(m_favorites)},
                            {QStringLiteral("recents"), siteArray(m_recents)},
                            {QStringLiteral("history"), siteArray(m_history)}};
    // QSaveFile writes to a temporary file and renames it at commit, so a failure halfway leaves
    // the previous file whole. A failed write makes commit fail too, which is why the result of
    // write is not looked at.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning("Browser library: %s cannot be written: %s", qPrintable(filePath()), qPrintable(file.errorString()));
        return;
    }
    // Narrowed before the first byte is written, because the file holds the browsing history.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(store).toJson(QJsonDocument::Compact));
    if (!file.commit()) {
        qWarning("Browser library: %s cannot be written: %s", qPrintable(filePath()), qPrintable(file.errorString()));
        return;
    }
    makePrivateFile(filePath());
}

// --- Editing -------------------------------------------------------------------------

bool BrowserLibrary::isFavorite(const std::optional<QUrl> &url) const
{
    if (!url)
        return false;
    // Compares keys, so a page opened with a fragment or a trailing slash still counts as the
    // favourite saved without them.
    const QString key = normalizedKey(*url);
    return std::any_of(m_favorites.begin(), m_favorites.end(),
                       [&](const Site &site) { return normalizedKey(site.url) == key; });
}

void BrowserLibrary::toggleFavorite(const QUrl &address, const QString &pageTitle)
{
    // Copies: either may belong to an element of the list being changed.
    const QUrl url = withoutCredentials(address);
    const QString title = pageTitle;
    // For other addresses the lists and the file stay as they are, and no signal is sent.
    if (!hasWebScheme(url))
        return;
    const QString key = normalizedKey(url);
    // Must match the way isFavorite does. With a stricter comparison, a page reported as a
    // favourite would be added a second time instead of being removed.
    const auto found = std::find_if(m_favorites.begin(), m_favorites.end(),
                                    [&](const Site &site) { return normalizedKey(site.url) == key; });
    if (found != m_favorites.end())
        m_favorites.erase(found);
    else
        m_favorites.append(Site{url, title, QDateTime::currentDateTimeUtc()});
    emit favoritesChanged();
    save();
}

void BrowserLibrary::removeFavorite(const Site &site)
{
    // A copy: the site may be an element of the list being changed.
    const QUrl url = site.url;
    // Compares the exact address, not the key, so a favourite that differs by a trailing slash
    // stays.
    m_favorites.removeIf([&](const Site &favorite) { return favorite.url == url; });
    emit favoritesChanged();
    save();
}

void BrowserLibrary::moveFavorite(const Site &movedSite, const Site &targetSite)
{
    // Copies: either may be an element of the list being changed.
    const Site site = movedSite;
    const Site target = targetSite;
    // Without this, a site dropped on itself would be taken out, its target would no longer be
    // found, and it would land at the end.
    if (site == target)
        return;
    const qsizetype from = m_favorites.indexOf(site);
    if (from < 0)
        return;
    m_favorites.removeAt(from);
    // Looked up after the removal, which shifts the indexes. In A, B, C, D, moving A onto C finds
    // C at 1 and gives B, A, C, D; moving D onto B gives A, D, B, C. The site lands just before
    // its target.
    const qsizetype to = m_favorites.indexOf(target);
    // When the target is not in the list, the site goes to the end.
    m_favorites.insert(to < 0 ? m_favorites.size() : to, site);
    emit favoritesChanged();
    save();
}

void BrowserLibrary::recordVisit(const QUrl &address, const QString &pageTitle)
{
    // Copies: either may belong to an element of the lists being changed.
    const QUrl url = withoutCredentials(address);
    const QString title = pageTitle;
    if (!hasWebScheme(url))
        return;
    const QString key = normalizedKey(url);
    // A reload of the newest page with the same title writes nothing, and the entry keeps its
    // date. A changed title passes, so a page that gets its title late replaces its untitled
    // entry.
    if (!m_recents.isEmpty() && normalizedKey(m_recents.first().url) == key && m_recents.first().title == title)
        return;
    const Site visit{url, title, QDateTime::currentDateTimeUtc()};
    // Removes the older entry of the page before adding the new one in front, so a page is listed
    // once, at its latest visit. Beyond the limit the oldest entries fall off the end.
    const auto record = [&](QList<Site> &list, qsizetype limit) {
        list.removeIf([&](const Site &site) { return normalizedKey(site.url) == key; });
        list.prepend(visit);
        if (list.size() > limit)
            list.resize(limit);
    };
    record(m_recents, maxRecents);
    emit recentsChanged();
    record(m_history, maxHistory);
    emit historyChanged();
    // A visited favourite takes over the page's current title. An empty title is left out, as it
    // would blank the one already stored.
    if (!title.isEmpty()) {
        const auto favorite = std::find_if(m_favorites.begin(), m_favorites.end(),
                                           [&](const Site &site) { return normalizedKey(site.url) == key; });
        if (favorite != m_favorites.end() && favorite->title != title) {
            favorite->title = title;
            emit favoritesChanged();
        }
    }
    save();
}

void BrowserLibrary::removeRecent(const Site &site)
{
    // A copy: the site may be an element of the list being changed.
    const QUrl url = site.url;
    m_recents.removeIf([&](const Site &recent) { return recent.url == url; });
    emit recentsChanged();
    // The recents lose the exact address, but the history loses every entry with the same key, so
    // variants of the page with another fragment or trailing slash go too.
    const QString key = normalizedKey(url);
    m_history.removeIf([&](const Site &visit) { return normalizedKey(visit.url) == key; });
    emit historyChanged();
    save();
    // Runs after both lists have shrunk, since it keeps the icons of all the sites they still
    // name.
    pruneIcons();
}

void BrowserLibrary::clearRecents()
{
    m_recents.clear();
    emit recentsChanged();
    m_history.clear();
    emit historyChanged();
    save();
    // The favourites are untouched, so their icons survive this.
    pruneIcons();
}

// --- Suggestions and completion ------------------------------------------------------

QString BrowserLibrary::folded(const QString &text)
{
    // Plain ASCII needs only its case folded.
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    // For ASCII, lower case and case folding give the same text, so results of the two paths can
    // be compared with each other.
    if (ascii)
        return text.toLower();
    // Compatibility decomposition splits an accented letter into its base letter and a mark, and
    // the loop drops the mark. "Città" becomes "citta", so it is found when typed without the
    // accent.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString result;
    result.reserve(decomposed.size());
    for (QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing)
            continue;
        result.append(c);
    }
    return result.toCaseFolded();
}

QString BrowserLibrary::bareAddress(const QUrl &url)
{
    QString text = addressText(url).toLower();
    if (text.startsWith(QLatin1String("https://")))
        text.remove(0, 8);
    if (text.startsWith(QLatin1String("http://")))
        text.remove(0, 7);
    if (text.startsWith(QLatin1String("www.")))
        text.remove(0, 4);
    return text;
}

QList<BrowserLibrary::Site> BrowserLibrary::suggestions(const QString &typed, const QList<Site> &favorites,
                                                        const QList<Site> &history, qsizetype limit)
{
    qsizetype start = 0;
    qsizetype end = typed.size();
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    // Only blanks at the ends are dropped; those between words remain part of the query.
    while (start < end && isBlank(typed[start]))
        ++start;
    while (end > start && isBlank(typed[end - 1]))
        --end;
    const QString query = folded(typed.mid(start, end - start));
    // An empty query is a prefix of every address and would suggest the whole list.
    if (query.isEmpty() || limit <= 0)
        return {};
    // Finds the query at the start of a later word in a title.
    const QString spacedQuery = QLatin1Char(' ') + query;

    // Points into the caller's lists, which outlive the call, so only the sites that are returned
    // get copied.
    struct Candidate
    {
        const Site *site;
        bool favorite;
        int rank;
        qsizetype position;
    };
    QList<Candidate> candidates;
    QSet<QString> keys;
    qsizetype position = 0;
    const auto consider = [&](const Site &site, bool favorite) {
        // Counted before any test, so it is the site's place in the favourites followed by the
        // history, and can break ties in the sort.
        const qsizetype here = position++;
        const QString bare = bareAddress(site.url);
        // Lower is better: 0 when the address starts with the query, 1 when the title or a later
        // word in it does, 2 for a match anywhere else. For "new", the address "news.example.com"
        // gets 0, the title "Daily News" 1 and the title "Renewed" 2.
        int rank = -1;
        if (bare.startsWith(query)) {
            rank = 0;
        } else {
            const QString title = folded(site.title);
            if (title.startsWith(query) || title.contains(spacedQuery))
                rank = 1;
            else if (bare.contains(query) || title.contains(query))
                rank = 2;
        }
        if (rank < 0)
            return;
        // Tested only after a match, so a favourite that does not match cannot hide a history
        // entry of the same page that does. When both match, the favourite wins because it was
        // considered first.
        const QString key = normalizedKey(site.url);
        if (keys.contains(key))
            return;
        keys.insert(key);
        candidates.append(Candidate{&site, favorite, rank, here});
    };
    for (const Site &site : favorites)
        consider(site, true);
    for (const Site &site : history)
        consider(site, false);

    // Being a favourite outweighs the rank: a favourite of rank 2 stands above a history entry of
    // rank 0. No two positions are equal, so the order is fully fixed and needs no stable sort.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (a.favorite != b.favorite)
            return a.favorite;
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return a.position < b.position;
    });
    QList<Site> result;
    for (qsizetype i = 0; i < candidates.size() && i < limit; ++i)
        result.append(*candidates[i].site);
    return result;
}

std::optional<QString> BrowserLibrary::completion(const QString &typed, const QUrl &url)
{
    // An encoded address holds no space, so text with one cannot be the start of it. Empty text
    // would match the first form.
    if (typed.isEmpty() || typed.contains(QLatin1Char(' ')))
        return std::nullopt;
    const QString absolute = addressText(url);
    QString second = absolute;
    if (second.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        second.remove(0, 8);
    if (second.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        second.remove(0, 7);
    QStringList forms{absolute, second};
    if (second.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        forms.append(second.mid(4));

    // Without a typed slash the completion stops before the next one, normally at the end of the
    // host. Once a slash is typed the whole address is offered: "example.com/n" gives
    // "example.com/news".
    const bool typedSlash = typed.contains(QLatin1Char('/'));
    for (const QString &form : forms) {
        if (form.size() < typed.size() || !form.startsWith(typed, Qt::CaseInsensitive))
            continue;
        const QString rest = form.mid(typed.size());
        if (typedSlash || rest.isEmpty())
            return typed + rest;
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        return typed + (slash < 0 ? rest : rest.left(slash));
    }
    return std::nullopt;
}

// --- Site icons ----------------------------------------------------------------------

QString BrowserLibrary::siteKey(const QUrl &url)
{
    const QString host = url.host(QUrl::FullyDecoded);
    if (host.isEmpty())
        return addressText(url);
    return withoutWww(host);
}

QString BrowserLibrary::iconsDirectory() const
{
    const QString path = QDir(m_folder).filePath(QStringLiteral("Favicons"));
    // Asked for at every call, so the folder is there before icons are read or written.
    makePrivateFolder(path);
    return path;
}

QString BrowserLibrary::iconFilePath(const QString &key) const
{
    // The key can be a whole address with slashes when the URL has no host, so it has to be turned
    // into a single file name.
    return QDir(iconsDirectory()).filePath(safeFileName(key.toLower(), QStringLiteral("site"))
                                           + QStringLiteral(".icon"));
}

QString BrowserLibrary::iconFileName(const QUrl &url) const
{
    // Goes through iconFilePath, so that pruneIcons compares the same names under which the icons
    // are written.
    return QFileInfo(iconFilePath(siteKey(url))).fileName();
}

void BrowserLibrary::bumpIconsVersion()
{
    ++m_iconsVersion;
    emit iconsVersionChanged();
}

QImage BrowserLibrary::icon(const QUrl &url)
{
    // A new version empties the whole cache, so the code that changes icon files need not know
    // which keys are affected.
    if (m_iconCacheVersion != m_iconsVersion) {
        m_iconCache.clear();
        m_iconCacheVersion = m_iconsVersion;
    }
    const QString key = siteKey(url);
    const auto cached = m_iconCache.constFind(key);
    if (cached != m_iconCache.constEnd())
        return *cached;
    const QImage image(iconFilePath(key));
    // A null image is stored as well, so a site without an icon is looked up on disk once per
    // version and not at every call.
    m_iconCache.insert(key, image);
    return image;
}

void BrowserLibrary::loadMissingIcons()
{
    for (const Site &favorite : std::as_const(m_favorites)) {
        const QString key = siteKey(favorite.url);
        if (!QImage(iconFilePath(key)).isNull())
            continue;
        if (m_iconRequests.contains(key))
            continue;
        // Entered before the fetch starts, so favourites of one host share a single request. The
        // key stays in the set when the fetch ends, so the next call does not repeat a failed one.
        m_iconRequests.insert(key);
        Async::detach(fetchFavoriteIcon(favorite), "Browser library: favourite icon");
    }
}

// Takes the site by value, because the favourites can change while the coroutine waits.
QCoro::Task<void> BrowserLibrary::fetchFavoriteIcon(Site favorite)
{
    QPointer<BrowserLibrary> self(this);
    ++m_runningIconDownloads;
    QNetworkRequest request(favorite.url);
    request.setTransferTimeout(int(m_iconTimeout.count()));
    request.setHeader(QNetworkRequest::UserAgentHeader, safariUserAgent());
    const std::chrono::milliseconds timeout = m_iconTimeout;
    const std::optional<HTTPProbe::Body> body =
        co_await HTTPProbe::fetchCapped(request, maxIconPageBytes, AddressPolicy::anyWebAddress(),
                                        CancellationToken::none(), timeout);
    QUrl base = favorite.url;
    QList<QUrl> candidates;
    if (body) {
        // After a redirect, relative icon links belong to the address that answered, not to the
        // one that was asked for.
        if (body->response.url.isValid() && !body->response.url.isEmpty())
            base = body->response.url;
        // The page is read for its links off the main thread.
        QFuture<QList<QUrl>> reading = QtConcurrent::run(
            [](QByteArray bytes, QUrl base) { return extractIconLinks(QString::fromUtf8(bytes), base); },
            body->bytes, base);
        candidates = co_await reading;
    }
    const QUrl favicon = base.resolved(QUrl(QStringLiteral("/favicon.ico")));
    if (favicon.isValid())
        candidates.append(favicon);
    // The library may have been deleted during either wait, so no member is touched between the
    // first co_await and this test.
    if (!self)
        co_return;
    // Given back before refreshIcon, because downloadFirstIcon counts its own run.
    --m_runningIconDownloads;
    // The key comes from the favourite's address and not from `base`, because icon looks the file
    // up by the favourite's address. After a redirect to another host, a key from `base` would not
    // be found.
    refreshIcon(candidates, siteKey(favorite.url), base);
}

void BrowserLibrary::refreshIcon(const QList<QUrl> &candidates, const QString &key, const QUrl &pageURL)
{
    const QString file = iconFilePath(key);
    const QFileInfo info(file);
    if (info.exists()) {
        const QDateTime modified = info.lastModified().toUTC();
        // Only a missing file, one that has reached m_iconMaxAge or one without a valid time is
        // fetched again. A time in the future gives a negative age and counts as fresh.
        if (modified.isValid() && modified.secsTo(QDateTime::currentDateTimeUtc()) < qint64(m_iconMaxAge.count()))
            return;
    }
    // The lambda captures nothing and gets all it needs as parameters. Those are kept in the
    // coroutine's frame, while captures would be destroyed with the lambda object at the end of
    // this statement, before the download is done.
    Async::detach([](QPointer<BrowserLibrary> self, QList<QUrl> candidates, QUrl pageURL,
                     QString file) -> QCoro::Task<void> {
        if (self)
            co_await self->downloadFirstIcon(std::move(candidates), std::move(pageURL), std::move(file));
    }(this, candidates, pageURL, file),
                  "Browser library: site icon");
}

// Tries the candidates in order, one at a time, and stops at the first that answers with a 2xx
// status and bytes that decode as an image.
QCoro::Task<bool> BrowserLibrary::downloadFirstIcon(QList<QUrl> candidates, QUrl pageURL, QString iconFile)
{
    QPointer<BrowserLibrary> self(this);
    // Copied while the library still exists; later rounds of the loop run after a wait, when it
    // may be gone.
    const std::chrono::milliseconds timeout = m_iconTimeout;
    ++m_runningIconDownloads;
    bool stored = false;
    for (const QUrl &candidate : std::as_const(candidates)) {
        if (!hasWebScheme(candidate) || candidate.host().isEmpty())
            continue;
        QNetworkRequest request(candidate);
        request.setTransferTimeout(int(timeout.count()));
        request.setHeader(QNetworkRequest::UserAgentHeader, safariUserAgent());
        request.setRawHeader("Referer", addressText(pageURL).toUtf8());
        const std::optional<HTTPProbe::Body> body = co_await HTTPProbe::fetchCapped(
            request, maxIconBytes, AddressPolicy::anyWebAddress(), CancellationToken::none(), timeout);
        if (!body)
            continue;
        if (body->response.status < 200 || body->response.status > 299)
            continue;
        // A server can answer a missing icon with an error page and status 200, so the bytes have
        // to decode. They are stored as received, not encoded again.
        if (QImage::fromData(body->bytes).isNull())
            continue;
        QSaveFile file(iconFile);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(body->bytes);
            if (!file.commit())
                qWarning("Browser library: the icon %s cannot be written", qPrintable(iconFile));
        }
        // Makes the next call of icon drop its cached images, among them the null image kept for
        // this site.
        if (self)
            self->bumpIconsVersion();
        stored = true;
        break;
    }
    if (self)
        --self->m_runningIconDownloads;
    co_return stored;
}

void BrowserLibrary::pruneIcons()
{
    QSet<QString> needed;
    // A host can be in several lists, so its icon goes only when none of the three names it any
    // more.
    for (const QList<Site> *list : {&m_favorites, &m_recents, &m_history}) {
        for (const Site &site : *list)
            needed.insert(iconFileName(site.url));
    }
    QDir folder(iconsDirectory());
    // Hidden and system files are listed as well, so every file in the folder that no site needs
    // is removed.
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!needed.contains(name))
            folder.remove(name);
    }
    bumpIconsVersion();
}

std::optional<QString> BrowserLibrary::attributeValue(const QString &name, const QString &tag)
{
    // The value may stand in double quotes, in single quotes or bare up to a space or ">", with
    // one group for each form: "rel='icon'" fills the second.
    const QRegularExpression pattern(
        QStringLiteral("\\b%1\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))").arg(QRegularExpression::escape(name)),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(tag);
    if (!match.hasMatch())
        return std::nullopt;
    for (int group = 1; group <= 3; ++group) {
        // A group that took no part starts at -1, which tells it from one that matched nothing
        // between quotes. An empty attribute thus gives an empty string and not a missing value.
        if (match.capturedStart(group) >= 0)
            return match.captured(group);
    }
    return std::nullopt;
}

// Finds the links by pattern, without parsing the page, and returns them best first.
// fetchFavoriteIcon runs it on a worker thread, so it must stay free of the library's members.
QList<QUrl> BrowserLibrary::extractIconLinks(const QString &html, const QUrl &base)
{
    static const QRegularExpression linkTag(QStringLiteral("<link\\b[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    struct Scored
    {
        QUrl url;
        qint64 score;
    };
    QList<Scored> links;
    QRegularExpressionMatchIterator tags = linkTag.globalMatch(html);
    while (tags.hasNext()) {
        const QString tag = tags.next().captured(0);
        const std::optional<QString> rel = attributeValue(QStringLiteral("rel"), tag);
        if (!rel)
            continue;
        const QString relation = rel->toLower();
        const QStringList pieces = relation.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The attribute is a list of words, and containing "icon" is enough: "shortcut icon" and
        // "apple-touch-icon" both pass.
        if (std::none_of(pieces.begin(), pieces.end(), [](const QString &p) { return p.contains(QLatin1String("icon")); }))
            continue;
        // A mask icon is a one-colour shape and no picture of the site, but its name passes the
        // test above.
        if (relation.contains(QLatin1String("mask-icon")))
            continue;
        std::optional<QString> href = attributeValue(QStringLiteral("href"), tag);
        if (!href)
            continue;
        // The tag is raw HTML, where an ampersand in an address is written as an entity.
        href->replace(QLatin1String("&amp;"), QLatin1String("&"));
        const QUrl resolved = base.resolved(QUrl(*href));
        if (!resolved.isValid() || resolved.isRelative() || !hasWebScheme(resolved))
            continue;
        std::optional<qint64> size;
        if (const std::optional<QString> sizes = attributeValue(QStringLiteral("sizes"), tag)) {
            // The number before the first "x" counts: "32x32" gives 32, and "16x16 32x32" gives
            // 16. The word "any" is no number and leaves the size unknown.
            const QStringList parts = sizes->split(QLatin1Char('x'), Qt::SkipEmptyParts);
            if (!parts.isEmpty() && wholeNumber.match(parts.first()).hasMatch()) {
                bool ok = false;
                const qint64 value = parts.first().toLongLong(&ok);
                // The bounds keep the sum with 1000 below far from overflowing.
                if (ok && value > -1'000'000'000 && value < 1'000'000'000)
                    size = value;
            }
        }
        // Touch icons get 1000 on top, so one of 120 scores 1120 and beats a plain icon of 512.
        // Without a size a touch icon counts as 180 and a plain one as 16.
        const qint64 score = relation.contains(QLatin1String("apple-touch")) ? (size ? 1000 + *size : 1180)
                                                                              : size.value_or(16);
        links.append(Scored{resolved, score});
    }
    // Stable, so links with equal scores keep their order in the page.
    std::stable_sort(links.begin(), links.end(), [](const Scored &a, const Scored &b) { return a.score > b.score; });
    QList<QUrl> result;
    for (const Scored &link : std::as_const(links)) {
        // Dropped after the sorting, so an address listed twice keeps its better place and uses up
        // only one of the maxIconLinks.
        if (result.contains(link.url))
            continue;
        result.append(link.url);
        if (result.size() == maxIconLinks)
            break;
    }
    return result;
}
