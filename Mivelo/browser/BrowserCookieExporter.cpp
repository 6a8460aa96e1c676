/*
 * Writes the browser cookies that apply to one page's host into a fresh private file in the
 * Netscape text format and returns its local address. An export passes through the setting, the
 * host, the cookie store, the selection, the folder and the file, and gives nothing as soon as one
 * of them fails. An export leaves its file in place; leftovers are swept when the shared exporter
 * is first made.
 */
#include "browser/BrowserCookieExporter.h"

#include "analysis/WebProfile.h"
#include "base/StoredJson.h"
#include "base/SupportFolders.h"
#include "browser/BrowserCookieStore.h"
#include "browser/PublicSuffixList.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QStringList youTubeAndGoogleDomains{QStringLiteral("youtube.com"), QStringLiteral("youtu.be"),
                                          QStringLiteral("youtube-nocookie.com"), QStringLiteral("google.com")};

const QStringList loginCookieNames{QStringLiteral("SAPISID"),         QStringLiteral("__Secure-1PAPISID"),
                                   QStringLiteral("__Secure-3PAPISID"), QStringLiteral("LOGIN_INFO"),
                                   QStringLiteral("SID"),             QStringLiteral("__Secure-1PSID"),
                                   QStringLiteral("__Secure-3PSID")};

bool hasControlCharacter(QByteArrayView text)
{
    for (char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
        // character; as unsigned it is 195.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return true;
    }
    return false;
}

// Gives the form that hosts are compared in: ".Example.COM." becomes "example.com", and a text of
// dots alone becomes empty, which the selection skips.
QString trimmedDomain(const QString &domain)
{
    QString text = domain.toLower();
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start] == QLatin1Char('.'))
        ++start;
    while (end > start && text[end - 1] == QLatin1Char('.'))
        --end;
    return text.mid(start, end - start);
}

bool isUnder(const QString &host, const QString &domain)
{
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

// Writes the file with mode 0600 from the start; never through a link, never
// over an existing file.
bool writeExclusively(const QString &path, const QByteArray &text)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qsizetype written = 0;
    // A write may take less than it was offered: if 4096 of 10000 bytes went out, the next round
    // offers the remaining 5904. An interruption by a signal is simply retried.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + written, size_t(text.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            ::unlink(name.constData());
            return false;
        }
        written += n;
    }
    // Closing can still report a failed write, so the file counts as written only after this;
    // otherwise it is removed rather than left incomplete.
    if (::close(fd) != 0) {
        ::unlink(name.constData());
        return false;
    }
    return true;
}

} // namespace

BrowserCookieExporter::BrowserCookieExporter(std::function<BrowserCookieStore *()> store, UserDefaults &defaults,
                                             QString folder)
    : m_store(std::move(store)), m_defaults(defaults), m_folder(std::move(folder))
{
}

BrowserCookieExporter::~BrowserCookieExporter() = default;

BrowserCookieExporter &BrowserCookieExporter::shared()
{
    static BrowserCookieExporter *exporter = [] {
        // Never deleted, so it stays usable while other static objects are torn down at exit. The
        // sweep runs before the exporter is handed out and so cannot remove a file this one has
        // written.
        auto *made = new BrowserCookieExporter(
            [] { return BrowserCookieStore::of(WebProfile::shared()); },
            UserDefaults::standard(), QDir(supportDirectory()).filePath(QStringLiteral("Cookies")));
        made->sweepStaleFiles();
        return made;
    }();
    return *exporter;
}

bool BrowserCookieExporter::isPublicSuffix(const QString &domain)
{
    return PublicSuffixList::isPublicSuffix(domain);
}

// The file format has no escaping: a tab in a field would shift the columns and a line break would
// start a new row. Such cookies are left out whole.
bool BrowserCookieExporter::isWritable(const QNetworkCookie &cookie)
{
    return !hasControlCharacter(cookie.domain().toUtf8()) && !hasControlCharacter(cookie.path().toUtf8())
        && !hasControlCharacter(cookie.name()) && !hasControlCharacter(cookie.value()) && !cookie.name().isEmpty()
        && !cookie.domain().isEmpty();
}

QList<QNetworkCookie> BrowserCookieExporter::selectCookies(const QList<QNetworkCookie> &cookies, const QString &pageHost)
{
    const QString host = pageHost.toLower();
    if (host.isEmpty() || !QHostAddress(host).isNull())
        return {};
    QList<QNetworkCookie> kept;
    for (const QNetworkCookie &cookie : cookies) {
        const QString domain = trimmedDomain(cookie.domain());
        // With "co.uk" listed as a public suffix, the host "shop.example.co.uk" keeps cookies of
        // itself and of "example.co.uk" but not those of "co.uk". A host that is itself a suffix
        // still keeps its own.
        if (domain.isEmpty() || !isUnder(host, domain))
            continue;
        // A parent domain counts up to the site's own registrable domain.
        if (domain != host && isPublicSuffix(domain))
            continue;
        if (!isWritable(cookie))
            continue;
        kept.append(cookie);
    }
    // For these sites it is all or nothing: unless one of the login cookies is among those kept
    // for this host, the rest are withheld too.
    const bool youTubeOrGoogle = std::any_of(youTubeAndGoogleDomains.begin(), youTubeAndGoogleDomains.end(),
                                             [&](const QString &domain) { return isUnder(host, domain); });
    if (youTubeOrGoogle) {
        const bool loggedIn = std::any_of(kept.begin(), kept.end(), [](const QNetworkCookie &cookie) {
            return loginCookieNames.contains(QString::fromUtf8(cookie.name()));
        });
        if (!loggedIn)
            return {};
    }
    return kept;
}

// Expects cookies that passed isWritable, since the fields are joined as they are.
QByteArray BrowserCookieExporter::fileText(const QList<QNetworkCookie> &cookies)
{
    QByteArray text = "# Netscape HTTP Cookie File\n# Generated by Mivelo\n\n";
    for (const QNetworkCookie &cookie : cookies) {
        const QByteArray domain = cookie.domain().toUtf8();
        // The format counts in seconds, so 1700000000500 ms becomes 1700000000; a session cookie
        // has no date and gets 0.
        const qint64 expiry = cookie.isSessionCookie() ? 0 : cookie.expirationDate().toMSecsSinceEpoch() / 1000;
        // The second column says whether subdomains share the cookie, which a leading dot in the
        // domain marks.
        text += domain + '\t' + (domain.startsWith('.') ? "TRUE" : "FALSE") + '\t' + cookie.path().toUtf8() + '\t'
            + (cookie.isSecure() ? "TRUE" : "FALSE") + '\t' + QByteArray::number(expiry) + '\t' + cookie.name()
            + '\t' + cookie.value() + '\n';
    }
    return text;
}

void BrowserCookieExporter::sweepStaleFiles()
{
    QDir folder(m_folder);
    const QStringList stale =
        folder.entryList({QString::fromLatin1(filePrefix) + QStringLiteral("*.txt")}, QDir::Files | QDir::System);
    for (const QString &name : stale)
        folder.remove(name);
}

// The address is taken by value because the coroutine may be suspended while the store answers,
// when a caller's reference could be gone. The exporter itself must outlive that wait, as its
// folder is used afterwards.
QCoro::Task<std::optional<QUrl>> BrowserCookieExporter::exportCookies(QUrl pageURL)
{
    // Asked first, so with the setting off the store is not even looked up.
    if (!m_defaults.boolean(QString(SettingsKey::useBrowserCookies)))
        co_return std::nullopt;
    const QString host = pageURL.host(QUrl::FullyDecoded).toLower();
    if (host.isEmpty() || !QHostAddress(host).isNull())
        co_return std::nullopt;
    BrowserCookieStore *store = m_store ? m_store() : nullptr;
    if (!store)
        co_return std::nullopt;
    const QList<QNetworkCookie> cookies = selectCookies(co_await store->allCookies(), host);
    if (cookies.isEmpty())
        co_return std::nullopt;
    if (!makePrivateFolder(m_folder))
        co_return std::nullopt;
    // A new identifier for each export keeps overlapping ones from meeting in one file, and the
    // prefix is what the sweep searches for.
    const QString path = QDir(m_folder).filePath(QString::fromLatin1(filePrefix)
                                                 + StoredJson::uuidText(QUuid::createUuid()) + QStringLiteral(".txt"));
    if (!writeExclusively(path, fileText(cookies)))
        co_return std::nullopt;
    co_return QUrl::fromLocalFile(path);
}
