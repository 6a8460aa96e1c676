#include "tools/ReleaseService.h"

#include "base/NetworkAccess.h"
#include "base/NetworkError.h"
#include "base/WebAddress.h"
#include "model/NetworkSettings.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslError>
#include <QThread>

#include <coroutine>
#include <memory>

namespace {

// Waits until the reply has finished.
class ReplyFinished
{
public:
    explicit ReplyFinished(QNetworkReply *reply) : m_reply(reply) {}

    bool await_ready() const noexcept { return m_reply->isFinished(); }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        QObject::connect(m_reply, &QNetworkReply::finished, m_guard.get(), [guard = m_guard.get(), awaiting] {
            QMetaObject::invokeMethod(guard, [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
        });
    }

    void await_resume() const noexcept {}

private:
    QNetworkReply *m_reply;
    // Ends the connection and a pending wake-up with the wait.
    std::shared_ptr<QObject> m_guard = std::make_shared<QObject>();
};

struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const
    {
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
};
using ReplyHandle = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// What went wrong with certificates during a reply, in the words the user
// sees: a date problem wins over the others.
struct SecureConnectionWatch
{
    bool seen = false;
    bool badDate = false;

    void watch(QNetworkReply *reply)
    {
        QObject::connect(reply, &QNetworkReply::sslErrors, reply, [this](const QList<QSslError> &errors) {
            seen = true;
            for (const QSslError &error : errors) {
                if (error.error() == QSslError::CertificateExpired || error.error() == QSslError::CertificateNotYetValid)
                    badDate = true;
            }
        });
    }
};

std::optional<QString> encodedHostOf(const QUrl &url)
{
    const QString host = url.host(QUrl::FullyEncoded);
    if (host.isEmpty())
        return std::nullopt;
    return host;
}

int httpStatusOf(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool isHttpStatusError(const QNetworkReply &reply)
{
    // Qt reports an answer with an error status as an error of its own; here
    // such an answer is an answer.
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() && httpStatusOf(reply) >= 400;
}

// Turns the failure of a finished reply into the error to throw, or returns
// when the reply has none (an answer with an error status is no failure).
void throwIfFailed(const QNetworkReply &reply, const SecureConnectionWatch &secure, const QUrl &requested)
{
    if (reply.error() == QNetworkReply::NoError || isHttpStatusError(reply))
        return;
    const std::optional<QString> host = encodedHostOf(reply.url().isValid() ? reply.url() : requested);
    if (reply.error() == QNetworkReply::SslHandshakeFailedError || secure.seen) {
        throw ReleaseService::SecureConnectionError(secure.badDate ? ReleaseService::SecureConnectionError::Kind::badDate
                                                                   : ReleaseService::SecureConnectionError::Kind::untrusted,
                                                    host);
    }
    // The network layer ends a transfer that stays idle too long by
    // cancelling it.
    if (reply.error() == QNetworkReply::OperationCanceledError)
        throw NetworkError::timedOut();
    throw NetworkError::fromReply(reply);
}

QString fileNameOf(const QUrl &url)
{
    return url.path().section(QLatin1Char('/'), -1);
}

} // namespace

// --- Errors -------------------------------------------------------------------------

QString ReleaseService::SecureConnectionError::description() const
{
    QString who;
    if (!m_host)
        who = QCoreApplication::translate("ReleaseService", "il server dei componenti");
    else if (m_host->contains(QLatin1String("github")))
        who = QStringLiteral("GitHub");
    else
        who = *m_host;
    if (m_kind == Kind::badDate)
        return QCoreApplication::translate(
                   "ReleaseService",
                   "Non riesco a collegarmi in modo sicuro a %1: controlla che data e ora del computer siano giuste, poi riprova.")
            .arg(who);
    return QCoreApplication::translate(
               "ReleaseService",
               "Non riesco a collegarmi in modo sicuro a %1. Di solito la connessione è bloccata o filtrata da un antivirus, "
               "una VPN o la rete (ufficio, scuola): prova a disattivarli o a usare un'altra rete, poi riprova.")
        .arg(who);
}

QString ReleaseService::TooLargeError::description() const
{
    return QCoreApplication::translate("ReleaseService",
                                       "Il file %1 è più grande del previsto: installazione annullata.")
        .arg(m_name);
}

// --- Service --------------------------------------------------------------------------

ReleaseService::Hosts ReleaseService::Hosts::standard()
{
    return Hosts{
        QUrl(QStringLiteral("https://github.com")),
        QUrl(QStringLiteral("https://api.github.com")),
        QUrl(QStringLiteral("https://ffmpeg.martin-riedl.de")),
    };
}

ReleaseService::ReleaseService(Hosts hosts, Limits limits) : m_hosts(std::move(hosts)), m_limits(limits)
{
}

QUrl ReleaseService::on(const QUrl &host, const QString &path) const
{
    QUrl url = host;
    url.setPath(path);
    return url;
}

QUrl ReleaseService::webURL(const QString &path) const
{
    return on(m_hosts.web, path);
}

QUrl ReleaseService::apiURL(const QString &path) const
{
    return on(m_hosts.api, path);
}

QUrl ReleaseService::ffmpegBuildURL(const QString &path) const
{
    return on(m_hosts.ffmpegBuilds, path);
}

NetworkAccess *ReleaseService::session()
{
    Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
    static NetworkAccess *const session = [] {
        auto *manager = new NetworkAccess(NetworkSettings::proxyRoutes(UserDefaults::standard()));
        manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        manager->setAutoDeleteReplies(false);
        return manager;
    }();
    return session;
}

QCoro::Task<std::optional<QString>> ReleaseService::latestTag(QUrl address) const
{
    if (!address.isValid() || !hasWebScheme(address))
        co_return std::nullopt;
    QNetworkRequest request(address);
    request.setTransferTimeout(int(m_limits.lookupTimeout.count()));
    request.setRawHeader("Accept", "application/vnd.github+json");
    const ReplyHandle reply(session()->get(request));
    const qint64 limit = m_limits.maximumTextBytes;
    QPointer<QNetworkReply> guarded(reply.get());
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [guarded, limit](qint64 received, qint64) {
        if (guarded && received > limit)
            guarded->abort();
    });
    ReplyFinished finished(reply.get());
    co_await finished;
    if (reply->error() != QNetworkReply::NoError && !isHttpStatusError(*reply))
        co_return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    if (!document.isObject())
        co_return std::nullopt;
    const QJsonValue tag = document.object().value(QLatin1String("tag_name"));
    if (!tag.isString())
        co_return std::nullopt;
    co_return tag.toString();
}

QCoro::Task<std::optional<QUrl>> ReleaseService::finalAddressOfPage(QUrl address) const
{
    if (!address.isValid() || !hasWebScheme(address))
        co_return std::nullopt;
    QNetworkRequest request(address);
    request.setTransferTimeout(int(m_limits.lookupTimeout.count()));
    const ReplyHandle reply(session()->head(request));
    ReplyFinished finished(reply.get());
    co_await finished;
    if (reply->error() != QNetworkReply::NoError || httpStatusOf(*reply) != 200 || !reply->url().isValid())
        co_return std::nullopt;
    co_return reply->url();
}

QCoro::Task<std::optional<QUrl>> ReleaseService::finalAddressOfFile(QUrl address) const
{
    if (!address.isValid() || !hasWebScheme(address))
        co_return std::nullopt;
    QNetworkRequest request(address);
    request.setTransferTimeout(int(m_limits.lookupTimeout.count()));
    request.setRawHeader("Range", "bytes=0-0");
    const ReplyHandle reply(session()->get(request));
    // Only the address matters: a server that ignores the range is not
    // read to the end.
    QPointer<QNetworkReply> guarded(reply.get());
    auto stopped = std::make_shared<bool>(false);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [guarded, stopped] {
        if (!guarded || guarded->bytesAvailable() <= 1)
            return;
        // A server that sends the whole file anyway is not read to its end;
        // an error answer ends by itself.
        const int status = httpStatusOf(*guarded);
        if (status == 200 || status == 206) {
            *stopped = true;
            guarded->abort();
        }
    });
    ReplyFinished finished(reply.get());
    co_await finished;
    if (!*stopped && reply->error() != QNetworkReply::NoError && !isHttpStatusError(*reply))
        co_return std::nullopt;
    if (!reply->url().isValid())
        co_return std::nullopt;
    co_return reply->url();
}

QCoro::Task<ReleaseService::Answer> ReleaseService::fetch(QUrl address) const
{
    if (!address.isValid() || !hasWebScheme(address))
        throw NetworkError(QNetworkReply::ProtocolUnknownError, QStringLiteral("Not an http or https address"));
    QNetworkRequest request(address);
    request.setTransferTimeout(int(m_limits.transferTimeout.count()));
    const ReplyHandle reply(session()->get(request));
    SecureConnectionWatch secure;
    secure.watch(reply.get());
    const qint64 limit = m_limits.maximumTextBytes;
    QPointer<QNetworkReply> guarded(reply.get());
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [guarded, limit, tooLarge](qint64 received, qint64 total) {
                         if (guarded && (received > limit || total > limit)) {
                             *tooLarge = true;
                             guarded->abort();
                         }
                     });
    ReplyFinished finished(reply.get());
    co_await finished;
    if (*tooLarge)
        throw TooLargeError(fileNameOf(address));
    throwIfFailed(*reply, secure, address);
    Answer answer;
    answer.status = httpStatusOf(*reply);
    answer.finalURL = reply->url().isValid() ? reply->url() : address;
    answer.body = reply->readAll();
    answer.bytes = answer.body.size();
    co_return answer;
}

QCoro::Task<ReleaseService::Answer> ReleaseService::download(QUrl address, QString filePath, Progress progress) const
{
    if (!address.isValid() || !hasWebScheme(address))
        throw NetworkError(QNetworkReply::ProtocolUnknownError, QStringLiteral("Not an http or https address"));
    auto file = std::make_shared<QFile>(filePath);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw GenericError(file->errorString());

    QNetworkRequest request(address);
    request.setTransferTimeout(int(m_limits.transferTimeout.count()));
    const ReplyHandle reply(session()->get(request));
    SecureConnectionWatch secure;
    secure.watch(reply.get());

    // The body goes to the file as it arrives, only for an answer of 200.
    struct Transfer
    {
        qint64 written = 0;
        qint64 announced = -1;
        bool tooLarge = false;
        bool writeFailed = false;
        QString writeError;
    };
    auto transfer = std::make_shared<Transfer>();
    const qint64 limit = m_limits.maximumDownloadBytes;
    QNetworkReply *raw = reply.get();
    auto redirects = std::make_shared<QList<QUrl>>();
    QObject::connect(raw, &QNetworkReply::redirected, raw, [redirects, raw](const QUrl &url) {
        redirects->append(raw->url().resolved(url));
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, file, transfer, limit, progress] {
        if (httpStatusOf(*raw) != 200) {
            raw->readAll();
            return;
        }
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            transfer->announced = length.toLongLong();
        if (transfer->announced > limit) {
            transfer->tooLarge = true;
            raw->abort();
            return;
        }
        while (raw->bytesAvailable() > 0) {
            const QByteArray chunk = raw->read(std::min<qint64>(raw->bytesAvailable(), 1024 * 1024));
            if (transfer->written + chunk.size() > limit) {
                transfer->tooLarge = true;
                raw->abort();
                return;
            }
            if (file->write(chunk) != chunk.size()) {
                transfer->writeFailed = true;
                transfer->writeError = file->errorString();
                raw->abort();
                return;
            }
            transfer->written += chunk.size();
        }
        if (progress)
            progress(transfer->written, transfer->announced);
    });

    ReplyFinished finished(reply.get());
    co_await finished;
    file->close();

    if (transfer->tooLarge)
        throw TooLargeError(fileNameOf(address));
    if (transfer->writeFailed)
        throw GenericError(transfer->writeError);
    throwIfFailed(*reply, secure, address);
    Answer answer;
    answer.status = httpStatusOf(*reply);
    answer.finalURL = reply->url().isValid() ? reply->url() : address;
    answer.bytes = transfer->written;
    answer.redirects = *redirects;
    if (answer.status == 200 && transfer->announced >= 0 && transfer->written != transfer->announced)
        throw NetworkError(QNetworkReply::RemoteHostClosedError, QStringLiteral("The body ended early"));
    co_return answer;
}
