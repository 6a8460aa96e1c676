#include "download/DirectDownloader.h"

#include "base/NetworkError.h"
#include "base/WebAddress.h"
#include "download/DownloadError.h"
#include "base/Errors.h"
#include "download/FilePlacement.h"
#include "model/Settings.h"
#include "base/TextHelpers.h"
#include "base/UserAgent.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSaveFile>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

std::atomic<qint64> progressIntervalMs{DirectDownloader::defaultProgressInterval.count()};
std::atomic<qint64> timeoutMs{DirectDownloader::defaultTimeout.count()};
std::atomic<qint64> resumeRecordIntervalMs{DirectDownloader::defaultResumeRecordInterval.count()};

// Data is taken from the socket and written to the file in pieces of this
// size. Small writes are much faster: the page cache takes a large write in
// large pieces of memory, which cost far more to get and fill (measured
// with a file of 1 GiB: 32 and 64 KiB writes at twice the speed of 128 KiB
// ones; curl writes 4 to 16 KiB).
constexpr qint64 readChunk = 64 << 10;
// What the socket may hold for us before it stops reading from the server:
// memory stays bounded whatever the size of the file.
constexpr qint64 networkBuffer = 1 << 20;
constexpr int maximumRedirects = 20;

std::exception_ptr failure(const QString &message)
{
    return std::make_exception_ptr(GenericError(message));
}

// The bytes a "Content-Range: bytes a-b/total" answer starts at, and the
// total when it is given.
struct ContentRange
{
    qint64 start = -1;
    std::optional<qint64> total;
};

// The size of the whole file that an answer 416 names ("bytes */size").
std::optional<qint64> unsatisfiedRangeTotal(const QByteArray &value)
{
    const QByteArray text = value.trimmed();
    if (!text.startsWith("bytes */"))
        return std::nullopt;
    bool ok = false;
    const qint64 total = text.mid(8).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(total) : std::nullopt;
}

ContentRange parseContentRange(const QByteArray &value)
{
    ContentRange range;
    const QByteArray text = value.trimmed();
    if (!text.startsWith("bytes "))
        return range;
    const qsizetype dash = text.indexOf('-');
    const qsizetype slash = text.indexOf('/');
    if (dash < 0 || slash < dash)
        return range;
    bool ok = false;
    const qint64 start = text.mid(6, dash - 6).trimmed().toLongLong(&ok);
    if (!ok)
        return range;
    range.start = start;
    const qint64 total = text.mid(slash + 1).trimmed().toLongLong(&ok);
    if (ok)
        range.total = total;
    return range;
}

// Strong validators only: If-Range does not take a weak ETag.
bool isStrongETag(const QString &etag)
{
    return !etag.isEmpty() && !etag.startsWith(QLatin1String("W/"));
}

bool isSafeExtension(const QString &extension)
{
    if (extension.isEmpty() || extension.size() > 10)
        return false;
    return std::all_of(extension.cbegin(), extension.cend(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    });
}

} // namespace

// --- Resume data ------------------------------------------------------------

QByteArray DirectDownloader::ResumeData::toJson() const
{
    QJsonObject object{
        {QStringLiteral("url"), url.toString(QUrl::FullyEncoded)},
        {QStringLiteral("stagedFile"), stagedFile},
        {QStringLiteral("bytes"), bytes},
    };
    if (!etag.isEmpty())
        object.insert(QStringLiteral("etag"), etag);
    if (!lastModified.isEmpty())
        object.insert(QStringLiteral("lastModified"), lastModified);
    if (!mimeType.isEmpty())
        object.insert(QStringLiteral("mimeType"), mimeType);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<DirectDownloader::ResumeData> DirectDownloader::ResumeData::fromJson(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    ResumeData data;
    data.url = QUrl(object.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    data.etag = object.value(QStringLiteral("etag")).toString();
    data.lastModified = object.value(QStringLiteral("lastModified")).toString();
    data.stagedFile = object.value(QStringLiteral("stagedFile")).toString();
    data.mimeType = object.value(QStringLiteral("mimeType")).toString();
    data.bytes = object.value(QStringLiteral("bytes")).toInteger(-1);
    // The staged file is a plain name of our own inside the working folder.
    const bool plainName = !data.stagedFile.isEmpty() && !data.stagedFile.contains(u'/')
        && data.stagedFile != u"." && data.stagedFile != u"..";
    if (!data.url.isValid() || !plainName || data.bytes < 0)
        return std::nullopt;
    return data;
}

// --- Settings -----------------------------------------------------------------

NetworkAccess::Route DirectDownloader::routeOf(const NetworkSettings &network)
{
    NetworkAccess::Route route = network.proxyRoute();
    if (route.isRefused())
        throw GenericError(route.refusal());
    return route;
}

QString DirectDownloader::fileExtension(const std::optional<QString> &candidateExtension, const QString &mimeType)
{
    if (candidateExtension && isSafeExtension(*candidateExtension))
        return *candidateExtension;
    if (mimeType.isEmpty())
        return QStringLiteral("mp4");
    if (mimeType == u"video/webm")
        return QStringLiteral("webm");
    if (mimeType == u"video/quicktime")
        return QStringLiteral("mov");
    if (mimeType == u"audio/mpeg")
        return QStringLiteral("mp3");
    if (mimeType == u"audio/mp4")
        return QStringLiteral("m4a");
    return QStringLiteral("mp4");
}

std::chrono::milliseconds DirectDownloader::progressInterval()
{
    return std::chrono::milliseconds(progressIntervalMs.load());
}

void DirectDownloader::setProgressInterval(std::chrono::milliseconds interval)
{
    progressIntervalMs.store(interval.count());
}

std::chrono::milliseconds DirectDownloader::timeout()
{
    return std::chrono::milliseconds(timeoutMs.load());
}

void DirectDownloader::setTimeout(std::chrono::milliseconds timeout)
{
    timeoutMs.store(timeout.count());
}

std::chrono::milliseconds DirectDownloader::resumeRecordInterval()
{
    return std::chrono::milliseconds(resumeRecordIntervalMs.load());
}

void DirectDownloader::setResumeRecordInterval(std::chrono::milliseconds interval)
{
    resumeRecordIntervalMs.store(interval.count());
}

// --- The transfers of this process ---------------------------------------------

// Every transfer a call is waiting for, for the end of the application.
struct DirectDownloader::Registry
{
    QMutex mutex;
    QList<std::weak_ptr<Handoff>> running;
};

DirectDownloader::Registry &DirectDownloader::registry()
{
    static Registry transfers;
    return transfers;
}

void DirectDownloader::stopAll(std::chrono::milliseconds grace)
{
    QList<std::shared_ptr<Handoff>> stopping;
    {
        Registry &transfers = registry();
        const QMutexLocker lock(&transfers.mutex);
        for (const std::weak_ptr<Handoff> &entry : std::as_const(transfers.running)) {
            if (std::shared_ptr<Handoff> handoff = entry.lock())
                stopping.append(std::move(handoff));
        }
    }
    for (const std::shared_ptr<Handoff> &handoff : std::as_const(stopping))
        handoff->requestCancel();
    const QDeadlineTimer deadline(grace);
    for (const std::shared_ptr<Handoff> &handoff : std::as_const(stopping)) {
        QMutexLocker lock(&handoff->mutex);
        while (!handoff->outcome) {
            if (!handoff->ended.wait(&handoff->mutex, deadline))
                break;
        }
    }
}

// --- The transfer -------------------------------------------------------------

void DirectDownloader::Handoff::requestCancel()
{
    const QMutexLocker lock(&mutex);
    if (downloader)
        QMetaObject::invokeMethod(downloader, &DirectDownloader::cancel, Qt::QueuedConnection);
}

bool DirectDownloader::Completion::await_suspend(std::coroutine_handle<> waiter) noexcept
{
    const QMutexLocker lock(&handoff->mutex);
    if (handoff->outcome)
        return false;
    handoff->waiter = waiter;
    return true;
}

DirectDownloader::Outcome DirectDownloader::Completion::await_resume() const
{
    const QMutexLocker lock(&handoff->mutex);
    return *handoff->outcome;
}

DirectDownloader::DirectDownloader(QUrl tempDirectory, ProgressCallback progress, std::shared_ptr<Handoff> handoff,
                                   std::optional<qint64> bytesPerSecond)
    : m_tempDirectory(std::move(tempDirectory)),
      m_progress(std::move(progress)),
      m_handoff(std::move(handoff)),
      m_buffer(new char[readChunk]),
      m_bytesPerSecond(bytesPerSecond)
{
    const QMutexLocker lock(&m_handoff->mutex);
    m_handoff->downloader = this;
}

DirectDownloader::~DirectDownloader()
{
    {
        const QMutexLocker lock(&m_handoff->mutex);
        m_handoff->downloader = nullptr;
    }
    dropReply();
}

QCoro::Task<QUrl> DirectDownloader::download(DownloadJob job, NetworkSettings network, ProgressCallback progress,
                                             CancellationToken token)
{
    const std::optional<qint64> bytesPerSecond = network.bytesPerSecond();
    token.throwIfCancelled();
    const QUrl address = job.candidate.mediaURL;
    if (!isWebAddress(address))
        throw NetworkError(QNetworkReply::ProtocolUnknownError, QStringLiteral("Not an http or https address"));

    HttpGet::Request request;
    request.url = address;
    request.route = routeOf(network);
    request.headers = {
        {"Referer", job.candidate.pageURL.toString(QUrl::FullyEncoded).toUtf8()},
        {"User-Agent", safariUserAgent().toUtf8()},
        {"Accept", "*/*"},
        // The bytes as stored: a decoded body would not match the offsets
        // of a resumed transfer.
        {"Accept-Encoding", "identity"},
    };
    request.timeout = timeout();
    // Under a limit the socket takes no more from the network than a
    // quarter of a second of it ahead of the reader.
    request.socketBuffer = bytesPerSecond ? std::clamp<qint64>(*bytesPerSecond / 4, 1024, networkBuffer)
                                          : networkBuffer;

    // Progress and the outcome come back to this thread through `caller`;
    // the transfer's thread ends before the call returns.
    QObject caller;
    const auto handoff = std::make_shared<Handoff>();
    handoff->caller = &caller;
    ProgressCallback forward;
    if (progress) {
        forward = [progress = std::move(progress), callerObject = &caller](const DownloadProgress &value) {
            QMetaObject::invokeMethod(callerObject, [progress, value] { progress(value); }, Qt::QueuedConnection);
        };
    }
    {
        Registry &transfers = registry();
        const QMutexLocker lock(&transfers.mutex);
        transfers.running.removeIf([](const std::weak_ptr<Handoff> &entry) { return entry.expired(); });
        transfers.running.append(handoff);
    }
    const auto withdraw = qScopeGuard([handoffPointer = handoff.get()] {
        Registry &transfers = registry();
        const QMutexLocker lock(&transfers.mutex);
        transfers.running.removeIf([handoffPointer](const std::weak_ptr<Handoff> &entry) {
            const std::shared_ptr<Handoff> held = entry.lock();
            return !held || held.get() == handoffPointer;
        });
    });
    QThread thread;
    thread.setObjectName(QStringLiteral("DirectDownloader"));
    auto *downloader = new DirectDownloader(job.tempDirectory, std::move(forward), handoff, bytesPerSecond);
    downloader->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, downloader, &QObject::deleteLater);
    QMetaObject::invokeMethod(downloader, [downloader, request] { downloader->start(request); }, Qt::QueuedConnection);
    thread.start();
    // Also when this call is dropped before the end: the transfer stops
    // (keeping what it has for a resume) before its thread is waited for.
    const auto stop = qScopeGuard([&thread, handoff] {
        handoff->requestCancel();
        thread.wait();
    });
    const CancellationToken::Registration registration(token, [handoff] { handoff->requestCancel(); });

    const Outcome outcome = co_await Completion{handoff.get()};
    thread.wait();
    QString mimeType;
    {
        const QMutexLocker lock(&handoff->mutex);
        mimeType = handoff->mimeType;
    }
    if (outcome.error)
        std::rethrow_exception(outcome.error);

    const QString name = Settings::baseName(job.fileNameStyle, job.candidate.title, job.candidate.uploader)
        + u'.' + fileExtension(job.candidate.fileExtension, mimeType);
    const QUrl target = QUrl::fromLocalFile(QDir(job.destination.toLocalFile()).filePath(name));
    const QUrl staged = QUrl::fromLocalFile(outcome.stagedPath);
    // Tasks are made in statements of their own: temporaries inside a
    // co_await expression are not safe with every compiler.
    QCoro::Task<QUrl> placing = placeFile([staged, target] { return moveAvoidingClash(staged, target); });
    co_return co_await std::move(placing);
}

void DirectDownloader::start(const HttpGet::Request &request)
{
    m_request = request;
    m_location = request.url;
    if (m_bytesPerSecond)
        m_throttle.emplace(*m_bytesPerSecond, TransferThrottle::Clock::now());
    QDir().mkpath(m_tempDirectory.toLocalFile());
    takeResumeData();
    send();
}

// Reads and removes "resume.data"; keeps the partial file it names when it
// belongs to this address, else starts a new one.
void DirectDownloader::takeResumeData()
{
    const QString folder = m_tempDirectory.toLocalFile();
    const QString resumePath = QDir(folder).filePath(QLatin1String(resumeFileName));
    QFile resumeFile(resumePath);
    std::optional<ResumeData> data;
    if (resumeFile.open(QIODevice::ReadOnly)) {
        data = ResumeData::fromJson(resumeFile.read(1 << 16));
        resumeFile.close();
        QFile::remove(resumePath);
    }
    if (data && data->url == m_request.url) {
        const QFileInfo staged(QDir(folder).filePath(data->stagedFile));
        if (staged.isFile() && !staged.isSymLink() && staged.size() >= data->bytes) {
            m_stagedName = data->stagedFile;
            m_resumeOffset = data->bytes;
            m_written = data->bytes;
            m_etag = data->etag;
            m_lastModified = data->lastModified;
            m_mimeType = data->mimeType;
        }
    }
    if (m_stagedName.isEmpty())
        m_stagedName = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    m_file.setFileName(QDir(folder).filePath(m_stagedName));
}

void DirectDownloader::send()
{
    HttpGet::Request request = m_request;
    request.url = m_location;
    if (m_resumeOffset > 0) {
        request.headers.append({"Range", "bytes=" + QByteArray::number(m_resumeOffset) + '-'});
        if (isStrongETag(m_etag))
            request.headers.append({"If-Range", m_etag.toUtf8()});
        else if (!m_lastModified.isEmpty())
            request.headers.append({"If-Range", m_lastModified.toUtf8()});
    }
    m_responseChecked = false;
    auto *reply = new HttpGet(std::move(request), this);
    m_reply = reply;
    connect(reply, &HttpGet::headersReceived, this, &DirectDownloader::headersReceived);
    connect(reply, &HttpGet::readyRead, this, &DirectDownloader::readData);
    connect(reply, &HttpGet::finished, this, &DirectDownloader::finishReply);
    reply->start();
}

// Follows a redirect to another web address, up to maximumRedirects, with
// the same request; else checks the answer.
void DirectDownloader::headersReceived()
{
    if (m_done || !m_reply)
        return;
    const int status = m_reply->status();
    const QByteArray location = m_reply->header("Location");
    const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    if (!redirect || location.isEmpty()) {
        acceptResponse();
        return;
    }
    const QUrl target = m_reply->url().resolved(QUrl::fromEncoded(location.trimmed()));
    if (!isWebAddress(target)) {
        finish(std::make_exception_ptr(
            NetworkError(QNetworkReply::ProtocolUnknownError, QStringLiteral("Redirect to %1").arg(target.scheme()))));
        return;
    }
    if (++m_redirects > maximumRedirects) {
        finish(std::make_exception_ptr(
            NetworkError(QNetworkReply::TooManyRedirectsError, QStringLiteral("Too many redirects"))));
        return;
    }
    m_location = target;
    dropReply();
    send();
}

// Checks the answer once its headers are known. False when the transfer
// ended or was sent again.
bool DirectDownloader::acceptResponse()
{
    if (m_responseChecked)
        return true;
    m_responseChecked = true;
    const int status = m_reply->status();
    if (status == 416 && m_resumeOffset > 0) {
        // No byte after the kept part: a pause came after the last byte but
        // before the end of the transfer. When the kept part is the whole
        // file it is the result; otherwise the file is fetched again.
        if (unsatisfiedRangeTotal(m_reply->header("Content-Range")) == m_resumeOffset) {
            dropReply();
            if (!openStaged(m_resumeOffset)) {
                finish(writeFailure());
                return false;
            }
            m_file.close();
            m_expected = m_resumeOffset;
            report(true);
            complete(Outcome{m_file.fileName(), nullptr});
            return false;
        }
        return restartWithoutRange();
    }
    if (status < 200 || status > 299) {
        finish(std::make_exception_ptr(DownloadError::http(status)));
        return false;
    }
    const QString contentType = QString::fromLatin1(m_reply->header("Content-Type")).trimmed().toLower();
    if (contentType.startsWith(QLatin1String("text/html")) || contentType.startsWith(QLatin1String("application/xhtml"))) {
        finish(std::make_exception_ptr(DownloadError::webPage()));
        return false;
    }
    m_mimeType = contentType.section(u';', 0, 0).trimmed();

    const std::optional<qint64> length = m_reply->contentLength();
    qint64 keep = 0;
    if (m_resumeOffset > 0 && status == 206) {
        const ContentRange range = parseContentRange(m_reply->header("Content-Range"));
        if (range.start != m_resumeOffset) {
            // Not the bytes we lack: start over once, without Range.
            return restartWithoutRange();
        }
        keep = m_resumeOffset;
        m_expected = range.total ? range.total : (length ? std::optional<qint64>(keep + *length) : std::nullopt);
    } else {
        // A whole answer (200, or a server that ignored Range): from the start.
        m_resumeOffset = 0;
        m_expected = length;
    }
    if (!m_reply->header("ETag").isEmpty())
        m_etag = QString::fromLatin1(m_reply->header("ETag"));
    if (!m_reply->header("Last-Modified").isEmpty())
        m_lastModified = QString::fromLatin1(m_reply->header("Last-Modified"));
    if (!openStaged(keep)) {
        finish(writeFailure());
        return false;
    }
    return true;
}

// Drops the answer to a resumed request and asks for the whole file, once.
// Always false: the transfer was sent again or has ended.
bool DirectDownloader::restartWithoutRange()
{
    if (m_restarted) {
        finish(failure(tr("Il server ha inviato una parte sbagliata del file.")));
        return false;
    }
    m_restarted = true;
    m_resumeOffset = 0;
    dropReply();
    send();
    return false;
}

// Opens the staged file for writing after its first keepBytes bytes.
bool DirectDownloader::openStaged(qint64 keepBytes)
{
    if (m_file.isOpen())
        m_file.close();
    const QIODevice::OpenMode mode = QIODevice::ReadWrite | QIODevice::Unbuffered;
    if (!m_file.open(keepBytes > 0 ? mode : mode | QIODevice::Truncate))
        return false;
    if (keepBytes > 0 && (!m_file.resize(keepBytes) || !m_file.seek(keepBytes)))
        return false;
    m_written = keepBytes;
    return true;
}

void DirectDownloader::readData()
{
    if (m_done || !m_reply || !m_responseChecked || !m_file.isOpen())
        return;
    const bool first = !m_sinceReport.isValid();
    for (;;) {
        const qint64 allowed = readAllowance();
        if (allowed <= 0) {
            readLater();
            break;
        }
        const qint64 got = m_reply->read(m_buffer.get(), allowed);
        if (got <= 0)
            break;
        if (m_throttle)
            m_throttle->take(got);
        if (m_file.write(m_buffer.get(), got) != got) {
            finish(writeFailure());
            return;
        }
        m_written += got;
    }
    report(first);
    keepResumeRecordCurrent();
}

// The most the next read may take: a piece, or less under a speed limit.
qint64 DirectDownloader::readAllowance()
{
    if (!m_throttle)
        return readChunk;
    return std::min(readChunk, m_throttle->allowance(TransferThrottle::Clock::now()));
}

// Under a speed limit, the bytes left in the socket are read once the
// throttle allows a piece of them: no readyRead comes for them again.
void DirectDownloader::readLater()
{
    if (m_readLater || !m_throttle)
        return;
    m_readLater = true;
    const std::chrono::milliseconds wait =
        m_throttle->waitFor(readChunk, TransferThrottle::Clock::now());
    QTimer::singleShot(std::max(wait, std::chrono::milliseconds(1)), Qt::PreciseTimer, this, [this] {
        m_readLater = false;
        readData();
    });
}

// While data arrives from a server that gave a validator, the resume data
// follows the staged file (at most once per resumeRecordInterval()): a
// transfer cut off without a pause (the application killed, the computer
// off) resumes from there too. The bytes it names are on disk already:
// every piece is written before it is counted.
void DirectDownloader::keepResumeRecordCurrent()
{
    if (isStrongETag(m_etag) || !m_lastModified.isEmpty()) {
        if (!m_sinceResumeRecord.isValid() || m_sinceResumeRecord.elapsed() >= resumeRecordInterval().count()) {
            m_sinceResumeRecord.start();
            saveResumeData();
        }
    }
}

std::exception_ptr DirectDownloader::writeFailure() const
{
    return failure(tr("Impossibile scrivere il file nella cartella di lavoro: %1").arg(m_file.errorString()));
}

void DirectDownloader::report(bool force)
{
    // An interval of 0 (tests) reports every piece of data.
    const qint64 interval = progressInterval().count();
    if (!force && interval > 0 && m_sinceReport.isValid() && m_sinceReport.elapsed() <= interval)
        return;
    if (m_sinceReport.isValid() && m_written == m_reported)
        return; // said already
    m_sinceReport.start();
    m_reported = m_written;
    if (!m_progress)
        return;
    DownloadProgress progress;
    progress.phase = DownloadProgress::Phase::downloading;
    progress.downloaded = m_written;
    if (m_expected && *m_expected > 0) {
        progress.total = *m_expected;
        progress.fraction = double(m_written) / double(*m_expected);
    }
    m_progress(progress.sanitized());
}

void DirectDownloader::finishReply()
{
    if (m_done || !m_reply)
        return;
    HttpGet *reply = m_reply;
    if (reply->error() != QNetworkReply::NoError) {
        finish(std::make_exception_ptr(reply->error() == QNetworkReply::TimeoutError
                                           ? NetworkError::timedOut()
                                           : NetworkError(reply->error(), reply->errorString())));
        return;
    }
    readData();
    if (m_done)
        return;
    if (!m_file.isOpen() && !openStaged(0)) { // an empty body
        finish(writeFailure());
        return;
    }
    m_file.close();
    // The whole file, also when the last pieces came sooner than the
    // interval allows another report.
    report(true);
    QFile::remove(QDir(m_tempDirectory.toLocalFile()).filePath(QLatin1String(resumeFileName)));
    complete(Outcome{m_file.fileName(), nullptr});
}

// A pause or cancel: what arrived is kept with the resume data.
void DirectDownloader::cancel()
{
    if (m_done)
        return;
    if (m_reply && m_responseChecked && m_file.isOpen()) {
        for (;;) {
            const qint64 got = m_reply->read(m_buffer.get(), readChunk);
            if (got <= 0 || m_file.write(m_buffer.get(), got) != got)
                break;
            m_written += got;
        }
    }
    dropReply();
    if (m_file.isOpen())
        m_file.close();
    // Also before any answer came: the partial file of an earlier pause.
    saveResumeData();
    finish(std::make_exception_ptr(CancellationError()));
}

void DirectDownloader::saveResumeData()
{
    if (m_written <= 0)
        return;
    ResumeData data;
    data.url = m_request.url;
    data.etag = m_etag;
    data.lastModified = m_lastModified;
    data.stagedFile = m_stagedName;
    data.bytes = m_written;
    data.mimeType = m_mimeType;
    // Written beside and renamed into place: a reader finds the old record
    // or the new one, never a piece.
    const QString path = QDir(m_tempDirectory.toLocalFile()).filePath(QLatin1String(resumeFileName));
    QFile file(path + QStringLiteral(".new"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QByteArray json = data.toJson();
        const bool written = file.write(json) == json.size();
        file.close();
        if (written)
            ::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData());
    }
}

// Stops a request that is no longer wanted.
void DirectDownloader::dropReply()
{
    HttpGet *reply = m_reply;
    if (!reply)
        return;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void DirectDownloader::finish(std::exception_ptr error)
{
    if (m_done)
        return;
    dropReply();
    if (m_file.isOpen())
        m_file.close();
    complete(Outcome{QString(), error});
}

// Hands the outcome to the waiting call (on its own thread) and ends the
// transfer's thread.
void DirectDownloader::complete(Outcome outcome)
{
    m_done = true;
    std::coroutine_handle<> waiter;
    QObject *caller = nullptr;
    {
        const QMutexLocker lock(&m_handoff->mutex);
        m_handoff->outcome = std::move(outcome);
        m_handoff->mimeType = m_mimeType;
        waiter = std::exchange(m_handoff->waiter, {});
        caller = m_handoff->caller;
        m_handoff->ended.wakeAll();
    }
    if (waiter)
        QMetaObject::invokeMethod(caller, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    thread()->quit();
}
