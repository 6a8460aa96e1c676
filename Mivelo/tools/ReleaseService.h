#pragma once

#include "base/Errors.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class NetworkAccess;

// The publishers the tool installers fetch from: the code-hosting service
// that publishes the engine's and deno's releases (its web host for release
// pages and downloads, its API host for the REST interface) and the FFmpeg
// build server. Every request goes through one shared network session with
// its default headers plus "Accept" or "Range" where a request needs them;
// downloads are streamed to a file, never held in memory, and bounded in
// size.
//
// The hosts are given when the service is made (the application's are the
// real publishers; tests point them at a local server). They never come from
// the environment or from anything downloaded. Main thread only.
class ReleaseService
{
public:
    // Scheme and host (and port) of each publisher.
    struct Hosts
    {
        QUrl web;
        QUrl api;
        QUrl ffmpegBuilds;

        // The real publishers.
        static Hosts standard();
    };

    // How far the service goes before it gives up.
    struct Limits
    {
        // Look-ups (release tags, versions) time out after this.
        std::chrono::milliseconds lookupTimeout{defaultLookupTimeout};
        // A download that receives nothing for this long fails.
        std::chrono::milliseconds transferTimeout{defaultTransferTimeout};
        // A download larger than this is refused.
        qint64 maximumDownloadBytes = defaultMaximumDownloadBytes;
        // Checksum files and API answers larger than this are refused.
        qint64 maximumTextBytes = defaultMaximumTextBytes;
    };

    static constexpr std::chrono::milliseconds defaultLookupTimeout{60'000};
    static constexpr std::chrono::milliseconds defaultTransferTimeout{60'000};
    static constexpr qint64 defaultMaximumDownloadBytes = 512LL * 1024 * 1024;
    static constexpr qint64 defaultMaximumTextBytes = 1024 * 1024;

    // What a finished request gave.
    struct Answer
    {
        // The HTTP status (0 when the answer carried none).
        int status = 0;
        // The address the answer finally came from, after redirects.
        QUrl finalURL;
        // Every address a redirect led to, in order (the last is finalURL).
        QList<QUrl> redirects;
        // The body (text requests) or the bytes written (downloads).
        QByteArray body;
        qint64 bytes = 0;
    };

    // Bytes received so far and the size announced (-1 when unknown).
    using Progress = std::function<void(qint64 received, qint64 total)>;

    // A secure connection to a host failed: its certificate is out of date,
    // untrusted, or the handshake failed. Carries the Italian wording that
    // says what to do.
    class SecureConnectionError : public MiveloError
    {
    public:
        enum class Kind {
            badDate,   // the certificate has expired or is not yet valid
            untrusted, // the handshake failed or the certificate is not trusted
        };
        SecureConnectionError(Kind kind, std::optional<QString> host) : m_kind(kind), m_host(std::move(host)) {}
        Kind kind() const { return m_kind; }
        const std::optional<QString> &host() const { return m_host; }
        QString description() const override;

    private:
        Kind m_kind;
        std::optional<QString> m_host;
    };

    // A download was larger than the limit.
    class TooLargeError : public MiveloError
    {
    public:
        explicit TooLargeError(QString name) : m_name(std::move(name)) {}
        QString description() const override;

    private:
        QString m_name;
    };

    ReleaseService(Hosts hosts, Limits limits);

    const Hosts &hosts() const { return m_hosts; }
    const Limits &limits() const { return m_limits; }

    // The address of a path on one of the hosts.
    QUrl webURL(const QString &path) const;
    QUrl apiURL(const QString &path) const;
    QUrl ffmpegBuildURL(const QString &path) const;

    // The "tag_name" of the JSON object the REST address answers with,
    // asked for with "Accept: application/vnd.github+json". The status is
    // not looked at. None on any failure.
    QCoro::Task<std::optional<QString>> latestTag(QUrl address) const;

    // A HEAD request, redirects followed: the final address when the answer
    // is status 200, else none.
    QCoro::Task<std::optional<QUrl>> finalAddressOfPage(QUrl address) const;

    // A request for the first byte only ("Range: bytes=0-0"), redirects
    // followed: the final address whatever the status. None on failure.
    QCoro::Task<std::optional<QUrl>> finalAddressOfFile(QUrl address) const;

    // A small text (a checksum file): the answer with its body. Throws on a
    // failure of the network or a body above the text limit; an HTTP error
    // is an answer with its status.
    QCoro::Task<Answer> fetch(QUrl address) const;

    // Streams the body into the file (created or truncated), reporting the
    // bytes as they come. Returns the answer (its status and final address)
    // with the bytes written; a status other than 200 writes nothing. Throws
    // on a failure of the network, a body shorter than announced, a body
    // above the download limit (TooLargeError) or a file that cannot be
    // written (GenericError).
    QCoro::Task<Answer> download(QUrl address, QString filePath, Progress progress = {}) const;

    // The one session of the installers, which follows the proxy setting
    // of the standard store. Made on first use.
    static NetworkAccess *session();

private:
    QUrl on(const QUrl &host, const QString &path) const;

    Hosts m_hosts;
    Limits m_limits;
};
