#pragma once

#include "base/CancellationToken.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

class NetworkAccess;

// The required-update gate: while the maker says that this build is too old
// to be used, `required` holds what is known of the update, and every way of
// giving the application work refuses (new addresses, the add sheet, the
// browser, the tool check, ...).
//
// The maker publishes a small JSON status document beside the application's
// update feed ("status" in the feed's folder). Once started, the gate asks
// for it at once, then 6 hours after every success, and after a failure
// 30 s, 120 s, then every 600 s; a wake of the computer restarts the polling
// with a fresh request. A document whose "minimumBuild" lies above the
// running build closes the gate for the rest of the run (it never reopens);
// one whose "latest" build lies above the running build asks for a silent
// background check of the feed.
//
// The document is read over https only, bounded in size and parsed strictly;
// a document that cannot be read changes nothing. Every failure is silent.
//
// Lives on the main thread. Tests make their own gate with their own
// configuration (and shortened timings) and wake it through restart().
class UpdateGate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(std::optional<UpdateGate::Required> required READ required WRITE setRequired NOTIFY requiredChanged)

public:
    // One published release, as the status document lists it.
    struct Release
    {
        QString version;
        qint64 build = 0;
        bool critical = false;
        QString notes;

        bool operator==(const Release &) const = default;
    };

    // The update that must be installed before the application can be used.
    struct Required
    {
        QString latestVersion;
        qint64 latestBuild = 0;
        qint64 minimumBuild = 0;
        // Highest build first.
        QList<Release> releases;
        // Where the update can be downloaded by hand (https only).
        std::optional<QUrl> download;

        bool operator==(const Required &) const = default;
    };

    // The status document as published. Keys are matched exactly; "latest",
    // "minimumBuild" and "download" may be absent or null, "releases" must be
    // there. An entry needs all four of its keys with their JSON types.
    struct Status
    {
        std::optional<Release> latest;
        std::optional<qint64> minimumBuild;
        std::optional<QString> download;
        QList<Release> releases;

        // Nothing when the body is not a readable status document.
        static std::optional<Status> parse(const QByteArray &body);
    };

    // Every wait of the gate; tests shorten them.
    struct Timings
    {
        std::chrono::milliseconds afterSuccess{defaultAfterSuccess};
        // The waits after the first, second and every further failure.
        std::array<std::chrono::milliseconds, 3> afterFailure{defaultAfterFailure};
        std::chrono::milliseconds requestTimeout{defaultRequestTimeout};
    };
    static constexpr std::chrono::milliseconds defaultAfterSuccess{21'600'000};
    static constexpr std::array<std::chrono::milliseconds, 3> defaultAfterFailure{
        std::chrono::milliseconds{30'000}, std::chrono::milliseconds{120'000}, std::chrono::milliseconds{600'000}};
    static constexpr std::chrono::milliseconds defaultRequestTimeout{15'000};
    // A status document larger than this is not read.
    static constexpr qint64 maximumDocumentBytes = 64 * 1024;

    // Where and how the gate asks.
    struct Configuration
    {
        // The status document's address; none: the gate never polls.
        std::optional<QUrl> statusURL;
        // The running build (0: no request is ever sent).
        qint64 build = 0;
        // "it" or "en".
        QString language = QStringLiteral("it");
        // Runs when the document announces a newer build.
        std::function<void()> checkInBackground;
        Timings timings;
        // The network session to use; none: one of the gate's own, which
        // follows the proxy setting of the standard store.
        NetworkAccess *network = nullptr;
    };

    explicit UpdateGate(QObject *parent = nullptr);
    ~UpdateGate() override;

    // The application's gate, made on first use.
    static UpdateGate &shared();

    const std::optional<Required> &required() const { return m_required; }
    // Notifies only when the value changes.
    void setRequired(const std::optional<Required> &required);
    // Whether a required update is pending.
    bool isClosed() const { return m_required.has_value(); }

    // Set before start().
    void configure(Configuration configuration);
    const Configuration &configuration() const { return m_configuration; }

    // The status document's address beside an update feed: only for a feed
    // address that begins with "https://" (lower case) and parses; its last
    // path component is replaced by "status".
    static std::optional<QUrl> statusURLForFeed(const QString &feedAddress);
    // A build number written as decimal text (an optional sign, ASCII digits
    // only, within 64 bits); 0 for anything else.
    static qint64 buildFromText(const QString &text);
    // The request address: the status address with "build" and "lang" as its
    // whole query.
    static QUrl requestURL(const QUrl &statusURL, qint64 build, const QString &language);

    // The two readings of a response body.
    static std::optional<qint64> latestBuildIfNewer(const QByteArray &body, qint64 build);
    static std::optional<Required> requiredFrom(const QByteArray &body, qint64 build);
    // Highest build first; equal builds keep their order.
    static void sortReleases(QList<Release> &releases);

    // Starts polling once (nothing without a status address), and restarts
    // it whenever the system wakes from sleep.
    void start();
    // Cancels the current polling and starts anew, with a request at once.
    void restart();
    bool isPolling() const { return m_polling; }
    // One status request: true on success (status 200, whatever the body
    // holds), false on failure.
    QCoro::Task<bool> check();

signals:
    void requiredChanged();
    // A status request ended (for observers and tests).
    void checkFinished(bool success);
    // The polling waits this long before its next request (for observers
    // and tests).
    void waitStarted(qint64 milliseconds);

private:
    QCoro::Task<void> run(CancellationToken token);
    QCoro::Task<bool> request(CancellationToken token);
    NetworkAccess *network();

    std::optional<Required> m_required;
    Configuration m_configuration;
    NetworkAccess *m_ownNetwork = nullptr;
    CancellationToken m_pollingToken;
    CancellationToken m_checkToken;
    bool m_polling = false;
    bool m_wakeWatched = false;
};

Q_DECLARE_METATYPE(UpdateGate::Required)
