/*
 * Looks for a newer build in a signed feed and installs it. A check fetches the feed and its
 * detached signature, verifies the raw bytes, parses them and picks the highest build above the
 * running one; the result goes out as a signal. Installing downloads the file, verifies it against
 * the signature in the feed and swaps it in. The controller exists only when feed address and key
 * are usable, and without it checks do nothing. A busy flag keeps a new check from starting during
 * another check or a download.
 */
#include "app/updates/Updater.h"

#include "app/updates/BundleInfo.h"
#include "base/AsyncTask.h"
#include "base/Ed25519Signature.h"
#include "base/Errors.h"
#include "base/NetworkAccess.h"
#include "model/NetworkSettings.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QXmlStreamReader>

namespace {

// Names under which the settings are stored. Changing one would leave values already saved unread.
constexpr auto automaticChecksKey = "SUEnableAutomaticChecks";
constexpr auto automaticDownloadsKey = "SUAutomaticallyUpdate";
constexpr auto lastCheckKey = "SULastCheckTime";

// An identifier compared as text, never fetched; it must match the feed's namespace declaration
// exactly.
const QString sparkleNamespace = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");

// Used for the feed, the artefact and the pages to open. QUrl lowers the scheme's case while
// parsing, so "HTTPS" passes as well.
bool isHttps(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// The text of the current element, its children's markup dropped.
QString elementText(QXmlStreamReader &reader)
{
    return reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
}

} // namespace

// Version "2.3.45" with build 45 stays as it is, while "2.3" becomes "2.3 (45)". The dot in the
// test keeps "2.145" from being taken as already ending in build 45.
QString Updater::Item::versionText() const
{
    const QString number = QString::number(build);
    if (version.endsWith(u'.' + number) || version == number)
        return version;
    return QStringLiteral("%1 (%2)").arg(version, number);
}

// Returns nothing for broken XML or a document without a channel, and an empty list for a channel
// without usable items. The caller reports the first as an error and takes the second as no
// update.
std::optional<QList<Updater::Item>> Updater::parseFeed(const QByteArray &feed)
{
    QXmlStreamReader reader(feed);
    QList<Item> items;
    bool sawChannel = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("channel")) {
            sawChannel = true;
            continue;
        }
        if (reader.name() != QLatin1String("item"))
            continue;
        Item item;
        QString buildText;
        bool validEnclosure = false;
        // Every branch must consume its element to the end, by reading its text or skipping it;
        // otherwise the next step would descend into its children instead of moving to the next
        // sibling.
        while (reader.readNextStartElement()) {
            const QStringView name = reader.name();
            const bool sparkle = reader.namespaceUri() == sparkleNamespace;
            if (name == QLatin1String("title")) {
                item.title = elementText(reader);
            } else if (name == QLatin1String("link")) {
                // A link that is not https is ignored without spoiling the item; install() then
                // falls back to the configured page.
                const QUrl link(elementText(reader), QUrl::StrictMode);
                if (isHttps(link))
                    item.releasePage = link;
            } else if (name == QLatin1String("description")) {
                item.notes = elementText(reader);
            } else if (sparkle && name == QLatin1String("version")) {
                buildText = elementText(reader);
            } else if (sparkle && name == QLatin1String("shortVersionString")) {
                item.version = elementText(reader);
            } else if (name == QLatin1String("enclosure")) {
                const QXmlStreamAttributes attributes = reader.attributes();
                item.artefact = QUrl(attributes.value(QLatin1String("url")).toString(), QUrl::StrictMode);
                item.length = attributes.value(QLatin1String("length")).toLongLong();
                item.signature = Ed25519Signature::decodeBase64(
                    attributes.value(sparkleNamespace, QLatin1String("edSignature")).toUtf8(),
                    Ed25519Signature::signatureBytes);
                // Build and version may stand as elements of the item or as attributes here. The
                // attribute fills in only where no element was read, and an element that follows
                // overwrites it.
                if (buildText.isEmpty())
                    buildText = attributes.value(sparkleNamespace, QLatin1String("version")).toString();
                if (item.version.isEmpty())
                    item.version = attributes.value(sparkleNamespace, QLatin1String("shortVersionString")).toString();
                // A missing or unreadable length was read as 0 and passes, meaning that no size is
                // announced. A negative length, an empty signature or a non-https address rules
                // the item out.
                validEnclosure = isHttps(item.artefact) && !item.signature.isEmpty() && item.length >= 0;
                reader.skipCurrentElement();
            } else {
                reader.skipCurrentElement();
            }
        }
        bool ok = false;
        item.build = buildText.toLongLong(&ok);
        // Drops just this item; the others in the feed stay usable.
        if (!ok || item.build < 1 || !validEnclosure)
            continue;
        if (item.version.isEmpty())
            item.version = buildText;
        items.append(item);
    }
    // Tested after the loop because an XML error can appear after some items were read; those are
    // discarded too.
    if (reader.hasError() || !sawChannel)
        return std::nullopt;
    return items;
}

// ----------------------------------------------------------------- Controller

bool Updater::Controller::automaticallyChecksForUpdates() const
{
    // With nothing stored, checks are on: a user who has never touched the setting gets them.
    return !m_defaults.hasStoredValue(QLatin1String(automaticChecksKey))
        || m_defaults.boolean(QLatin1String(automaticChecksKey));
}

void Updater::Controller::setAutomaticallyChecksForUpdates(bool on)
{
    m_defaults.setBoolean(QLatin1String(automaticChecksKey), on);
}

bool Updater::Controller::automaticallyDownloadsUpdates() const
{
    return m_defaults.boolean(QLatin1String(automaticDownloadsKey));
}

void Updater::Controller::setAutomaticallyDownloadsUpdates(bool on)
{
    m_defaults.setBoolean(QLatin1String(automaticDownloadsKey), on);
}

std::optional<QDateTime> Updater::Controller::lastUpdateCheckDate() const
{
    return m_defaults.date(QLatin1String(lastCheckKey));
}

void Updater::Controller::setLastUpdateCheckDate(const QDateTime &date)
{
    m_defaults.setDate(QLatin1String(lastCheckKey), date);
}

// -------------------------------------------------------------------- Updater

Updater::Updater(QObject *parent)
    : QObject(parent)
{
}

Updater::~Updater() = default;

// Made on first use from the build's own constants and never deleted, so it lasts as long as the
// process.
Updater &Updater::shared()
{
    static Updater *updater = [] {
        auto *made = new Updater;
        Configuration configuration;
        configuration.feedAddress = BundleInfo::updateFeedAddress();
        configuration.publicKey = BundleInfo::updatePublicKey();
        // Text that is not a number converts to 0, and a negative number is raised to 0.
        configuration.build = qMax<qint64>(0, BundleInfo::buildText().toLongLong());
        // The AppImage runtime sets this variable to the path of the image file. When it is empty,
        // install() opens a page instead of replacing a file.
        configuration.installedFile = qEnvironmentVariable("APPIMAGE");
        configuration.releasePage = BundleInfo::releasePage();
        made->configure(configuration);
        return made;
    }();
    return *updater;
}

// Decodes the key once and decides whether updates are available at all. Configuring again
// replaces the controller, or removes it when the new address or key is unusable.
void Updater::configure(Configuration configuration)
{
    m_configuration = std::move(configuration);
    m_publicKey = Ed25519Signature::decodeBase64(m_configuration.publicKey.toUtf8(), Ed25519Signature::publicKeyBytes);
    const bool usable = m_configuration.feedAddress.startsWith(QLatin1String("https://")) && !m_publicKey.isEmpty();
    if (usable)
        m_controller = std::make_unique<Controller>(m_configuration.defaults ? *m_configuration.defaults
                                                                             : UserDefaults::standard());
    else
        m_controller.reset();
}

NetworkAccess *Updater::network()
{
    if (m_configuration.network)
        return m_configuration.network;
    if (!m_ownNetwork) {
        // The route is given as a function that reads the configuration and the stored settings at
        // the time it is called, so a later change can be seen. The session belongs to this
        // object.
        m_ownNetwork = new NetworkAccess(
            [this] {
                const UserDefaults &defaults = m_configuration.defaults ? *m_configuration.defaults
                                                                        : UserDefaults::standard();
                return NetworkSettings::current(defaults).proxyRoute();
            },
            this);
        m_ownNetwork->setCookieJar(nullptr);
    }
    return m_ownNetwork;
}

// Starts the timer once; further calls do nothing. The timer merely asks for background checks,
// which read the user's setting anew each time.
void Updater::start()
{
    if (!m_controller || m_started)
        return;
    // Must be set before the pending check below, since checkInBackground() would otherwise just
    // note the request again.
    m_started = true;
    m_schedule = new QTimer(this);
    m_schedule->setInterval(m_configuration.scheduleInterval);
    connect(m_schedule, &QTimer::timeout, this, [this] { checkInBackground(); });
    m_schedule->start();
    if (m_pendingCheck) {
        m_pendingCheck = false;
        checkInBackground();
    }
}

// Runs regardless of the automatic-check setting, because the user asked. It also gets the
// schedule going if start() was not called before.
void Updater::checkNow()
{
    if (!m_controller)
        return;
    start();
    if (m_busy)
        return;
    Async::detach(runCheck(true), "update check");
}

void Updater::checkInBackground()
{
    if (!m_controller)
        return;
    // Requests made before start() are remembered in a single flag, so several of them lead to one
    // check.
    if (!m_started) {
        m_pendingCheck = true;
        return;
    }
    if (!m_controller->automaticallyChecksForUpdates() || m_busy)
        return;
    Async::detach(runCheck(false), "update check");
}

// Repeats the check as a user's own, so the update is found afresh and announced with the
// user-initiated flag. The flag is cleared first, so one reminder leads to one check.
void Updater::applicationBecameActive()
{
    if (!m_pendingReminder || !m_controller)
        return;
    m_pendingReminder = false;
    checkNow();
}

// Once the question has been answered, the next activation must not bring it up again.
void Updater::updateQuestionEnded()
{
    removeReminder();
}

// Carries one check from search to signals. A check by the user reports every outcome; a
// background one says nothing when there is no update, and its failures carry a false flag so that
// listeners can tell them apart.
QCoro::Task<void> Updater::runCheck(bool userInitiated)
{
    QPointer<Updater> self(this);
    // Set before the first wait, so a second request arriving while the feed loads is turned away.
    m_busy = true;
    std::optional<Item> found;
    QString failure;
    try {
        found = co_await findUpdate();
    } catch (const UpdateError &error) {
        failure = error.description();
    }
    if (!self)
        co_return;
    // Released before the signals go out, so a slot can start another check or an installation at
    // once.
    m_busy = false;
    // The date marks the attempt, not its success: a failed check is recorded as well.
    if (m_controller)
        m_controller->setLastUpdateCheckDate(QDateTime::currentDateTimeUtc());
    if (!failure.isEmpty()) {
        emit checkFailed(failure, userInitiated);
        co_return;
    }
    if (!found) {
        if (userInitiated)
            emit upToDate();
        co_return;
    }
    if (!userInitiated)
        postReminder(*found);
    emit updateFound(*found, userInitiated);
    // Automatic installation, where this build may replace itself.
    if (!userInitiated && m_controller && m_controller->automaticallyDownloadsUpdates()
        && !m_configuration.installedFile.isEmpty()) {
        try {
            co_await install(*found);
        } catch (const UpdateError &error) {
            if (self)
                emit installFailed(error.description());
        }
    }
}

// Shared by the feed, its signature and the artefact, with a size limit for each. Returns the
// whole body or throws an UpdateError with a message for the user.
QCoro::Task<QByteArray> Updater::fetch(QUrl url, qint64 limit)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setRawHeader("User-Agent", "Mivelo/" + QByteArray::number(m_configuration.build));
    request.setTransferTimeout(int(m_configuration.requestTimeout.count()));
    QNetworkReply *reply = network()->get(request);
    bool oversized = false;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit, &oversized](qint64 received, qint64 total) {
        // Stops the transfer as soon as the announced or the received size passes the limit, so
        // the buffered data stays bounded.
        if (received > limit || total > limit) {
            oversized = true;
            reply->abort();
        }
    });
    co_await qCoro(reply).waitForFinished();
    // Deletion happens when control returns to the event loop, so the reply can still be read
    // below.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Tested before the general error, because the abort also sets one and its text would hide the
    // real reason.
    if (oversized)
        throw UpdateError(tr("Il server degli aggiornamenti ha inviato un file troppo grande."));
    if (reply->error() != QNetworkReply::NoError || status != 200)
        throw UpdateError(tr("Impossibile contattare il server degli aggiornamenti: %1").arg(reply->errorString()));
    co_return reply->readAll();
}

// Throws when the feed cannot be fetched, verified or read, and returns nothing when no item is
// newer. After each wait it checks that the updater still exists before using its members.
QCoro::Task<std::optional<Updater::Item>> Updater::findUpdate()
{
    if (!m_controller)
        co_return std::nullopt;
    QPointer<Updater> self(this);
    const QUrl feedURL(m_configuration.feedAddress, QUrl::StrictMode);
    if (!isHttps(feedURL))
        throw UpdateError(tr("L'indirizzo degli aggiornamenti non è valido."));
    QUrl signatureURL = feedURL;
    // The signature lies beside the feed: "/app/feed.xml" is signed by "/app/feed.xml.sig". A
    // query in the feed address is kept.
    signatureURL.setPath(feedURL.path() + QLatin1String(".sig"));
    const QByteArray feed = co_await fetch(feedURL, maximumFeedBytes);
    if (!self)
        co_return std::nullopt;
    const QByteArray signatureText = co_await fetch(signatureURL, 1024);
    if (!self)
        co_return std::nullopt;
    const QByteArray signature = Ed25519Signature::decodeBase64(signatureText, Ed25519Signature::signatureBytes);
    // The signature covers the exact bytes received, so it is verified before parsing; an unsigned
    // list never reaches the XML reader.
    if (!Ed25519Signature::verify(m_publicKey, feed, signature))
        throw UpdateError(tr("L'elenco degli aggiornamenti non ha una firma valida: è stato rifiutato."));
    const std::optional<QList<Item>> items = parseFeed(feed);
    if (!items)
        throw UpdateError(tr("L'elenco degli aggiornamenti non è leggibile."));
    std::optional<Item> newest;
    for (const Item &item : *items) {
        // The feed's order does not matter: with build 50 running, items 49, 52 and 51 yield 52.
        // Of two items with the same build the first wins.
        if (item.build > m_configuration.build && (!newest || item.build > newest->build))
            newest = item;
    }
    co_return newest;
}

// Replaces the installed file, or opens a download page where a package manager owns it. Failures
// are thrown, so the caller must report them; installed() is emitted only after the file was
// swapped.
QCoro::Task<void> Updater::install(Item item)
{
    removeReminder();
    if (m_configuration.installedFile.isEmpty()) {
        // Installed by the package manager: it keeps its own files.
        QUrl page = item.releasePage.value_or(QUrl(m_configuration.releasePage, QUrl::StrictMode));
        if (!isHttps(page))
            throw UpdateError(tr("Installa Mivelo %1 con il gestore dei pacchetti del sistema.").arg(item.versionText()));
        if (m_configuration.openURL)
            m_configuration.openURL(page);
        co_return;
    }
    if (!isHttps(item.artefact))
        throw UpdateError(tr("L'indirizzo dell'aggiornamento non è valido."));
    QPointer<Updater> self(this);
    m_busy = true;
    // Clears the flag on every way out, including the throws below; without it one failed
    // installation would block later checks. The guarded pointer covers an updater destroyed
    // during the download.
    struct Busy
    {
        QPointer<Updater> updater;
        ~Busy()
        {
            if (updater)
                updater->m_busy = false;
        }
    } busy{self};
    const QByteArray artefact = co_await fetch(item.artefact, maximumArtefactBytes);
    if (!self)
        co_return;
    // The whole file is held in memory and verified before anything is written, so a mismatch
    // leaves the disk untouched.
    if (!Ed25519Signature::verify(m_publicKey, artefact, item.signature))
        throw UpdateError(tr("Il file dell'aggiornamento non corrisponde alla sua firma: non è stato installato."));
    // A length of 0 means none was announced, so the comparison is skipped.
    if (item.length > 0 && item.length != artefact.size())
        throw UpdateError(tr("Il file dell'aggiornamento non ha la dimensione annunciata: non è stato installato."));

    // The new file takes the old one's place in one step; the running
    // process keeps the old one open until it quits.
    const QString target = m_configuration.installedFile;
    // Writes go to a temporary file that commit() renames over the target. Leaving early by a
    // throw discards it, and the installed file stays as it was.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(artefact) != artefact.size())
        throw UpdateError(tr("Impossibile scrivere l'aggiornamento: %1").arg(file.errorString()));
    // Set before the commit, so the new file already has its execute bits when it takes the old
    // name.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    if (!file.commit())
        throw UpdateError(tr("Impossibile installare l'aggiornamento: %1").arg(file.errorString()));
    emit installed(item);
}

// Does nothing while the application is active.
void Updater::postReminder(const Item &item)
{
    if (m_configuration.isActive && m_configuration.isActive())
        return;
    // Set even without a notification service, so that returning to the application still repeats
    // the check.
    m_pendingReminder = true;
    if (!m_configuration.notifications)
        return;
    Notifications::Request request;
    request.identifier = QLatin1String(reminderIdentifier);
    request.title = tr("È disponibile Mivelo %1").arg(item.versionText());
    request.body = tr("Clicca per vedere le novità e aggiornare.");
    m_configuration.notifications->post(request);
}

// Withdraws both halves of the reminder: the flag read on activation and the posted notification,
// found by the identifier used in postReminder().
void Updater::removeReminder()
{
    m_pendingReminder = false;
    if (m_configuration.notifications)
        m_configuration.notifications->remove(QLatin1String(reminderIdentifier));
}
