#pragma once

#include "base/CancellationToken.h"
#include "download/DownloadJob.h"
#include "download/DownloadProgress.h"
#include "download/HttpGet.h"
#include "download/TransferThrottle.h"
#include "model/NetworkSettings.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QWaitCondition>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

// Fetches a plain media file (a candidate of kind `direct`) without the
// download engine: one HTTP(S) transfer into the item's working folder with
// the page as referrer and the application's user agent, progress at most
// once per progressInterval(), a check that the answer is a media file and
// not an error or a web page, and the move of the file into the download
// folder under the configured name.
//
// A cancelled transfer leaves its partial file and "resume.data" (the
// address, the validators ETag and Last-Modified, the partial file's name
// and size, the server's MIME type, as JSON) in the working folder; the
// next call resumes with a Range request (If-Range when a validator is
// known) and appends only when the server answers 206 from exactly that
// offset. Any other answer starts the file over. While a server that gave
// a validator sends data, the resume data is kept current, so that a
// transfer cut off without a pause (the application killed) resumes too.
// When the application quits, stopAll() stops every transfer as a pause
// does, so that the next start continues each where it stopped under the
// same checks, also without a validator.
// The transfer runs on a thread of its own, which reads the socket and
// writes the file (no hand-over of the data between threads); the socket
// holds at most a megabyte: memory stays bounded whatever the size of the
// file. Only http and https addresses are fetched, also through redirects.
// The caller's proxy applies, and so does its speed limit: the transfer
// reads from the network no faster than it allows (see TransferThrottle),
// with the socket holding no more than a quarter of a second of it.
//
// Called on a thread with an event loop (the main thread): progress and the
// outcome come back there.
class DirectDownloader : public QObject
{
    Q_OBJECT

public:
    // Fetches the job's candidate through `network`'s proxy, no faster than
    // its speed limit, and places it in the job's destination (which must
    // exist). Returns the placed file. Throws DownloadError::http or
    // webPage, NetworkError for network failures (a time-out, an address or
    // redirect that is not http or https), GenericError for an unusable
    // proxy and file-system failures, CancellationError when `token` is
    // cancelled.
    static QCoro::Task<QUrl> download(DownloadJob job, NetworkSettings network, ProgressCallback progress,
                                      CancellationToken token = CancellationToken::none());

    // The resume file in the working folder.
    static constexpr const char *resumeFileName = "resume.data";

    // What a cancelled transfer leaves for the next one.
    struct ResumeData
    {
        QUrl url;
        QString etag;
        QString lastModified;
        QString stagedFile; // a plain file name in the working folder
        qint64 bytes = 0;
        QString mimeType;   // the type the server gave, for the extension

        QByteArray toJson() const;
        static std::optional<ResumeData> fromJson(const QByteArray &json);
    };

    // The route of the download, the one the application's own requests
    // take (NetworkSettings::proxyRoute). Throws GenericError, with the
    // reason, for a proxy Qt cannot speak to or a text that names none, so
    // that traffic never goes around it.
    static NetworkAccess::Route routeOf(const NetworkSettings &network);

    // The extension of the placed file: the candidate's own when it is 1 to
    // 10 letters or digits, else one from the answer's MIME type, else "mp4".
    static QString fileExtension(const std::optional<QString> &candidateExtension, const QString &mimeType);

    // Named intervals; tests shorten them.
    static constexpr std::chrono::milliseconds defaultProgressInterval{250};
    static constexpr std::chrono::milliseconds defaultTimeout{60'000};
    static std::chrono::milliseconds progressInterval();
    static void setProgressInterval(std::chrono::milliseconds interval);
    static std::chrono::milliseconds timeout();
    static void setTimeout(std::chrono::milliseconds timeout);
    // How often the resume data follows a running transfer.
    static constexpr std::chrono::milliseconds defaultResumeRecordInterval{1000};
    static std::chrono::milliseconds resumeRecordInterval();
    static void setResumeRecordInterval(std::chrono::milliseconds interval);

    // Stops every running transfer as a pause does (what arrived stays in
    // the working folder with its resume data) and waits until each has
    // written what it keeps, at most `grace` in all. For the end of the
    // application: the calls see a cancellation once their thread's event
    // loop turns. Blocks the calling thread; any thread.
    static void stopAll(std::chrono::milliseconds grace);

    ~DirectDownloader() override;

private:
    struct Registry;
    static Registry &registry();

    struct Outcome
    {
        QString stagedPath;
        std::exception_ptr error;
    };

    // What the calling thread and the transfer's thread share.
    struct Handoff
    {
        QMutex mutex;
        std::optional<Outcome> outcome;
        QString mimeType;
        std::coroutine_handle<> waiter;
        QObject *caller = nullptr;                 // lives on the calling thread
        DirectDownloader *downloader = nullptr;    // while it exists
        QWaitCondition ended;                      // the outcome is set
        void requestCancel();
    };

    // Awaits the end of the transfer.
    struct Completion
    {
        Handoff *handoff;
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> waiter) noexcept;
        Outcome await_resume() const;
    };

    DirectDownloader(QUrl tempDirectory, ProgressCallback progress, std::shared_ptr<Handoff> handoff,
                     std::optional<qint64> bytesPerSecond);

    void start(const HttpGet::Request &request);
    void send();
    void takeResumeData();
    void headersReceived();
    bool acceptResponse();
    bool restartWithoutRange();
    void readData();
    qint64 readAllowance();
    void readLater();
    void finishReply();
    void cancel();
    void finish(std::exception_ptr error);
    void dropReply();
    std::exception_ptr writeFailure() const;
    void complete(Outcome outcome);
    void saveResumeData();
    void keepResumeRecordCurrent();
    void report(bool force);
    bool openStaged(qint64 keepBytes);

    QUrl m_tempDirectory;
    ProgressCallback m_progress;
    std::shared_ptr<Handoff> m_handoff;

    QPointer<HttpGet> m_reply;
    HttpGet::Request m_request; // of the address asked for
    QUrl m_location;            // where the request goes after redirects
    int m_redirects = 0;
    QFile m_file;
    QString m_stagedName;
    qint64 m_resumeOffset = 0; // bytes of an earlier transfer to continue from
    qint64 m_written = 0;      // bytes in the staged file
    std::optional<qint64> m_expected;
    bool m_responseChecked = false;
    bool m_restarted = false;
    QString m_etag;
    QString m_lastModified;
    QString m_mimeType;
    QElapsedTimer m_sinceReport;
    qint64 m_reported = -1; // the bytes of the last report
    QElapsedTimer m_sinceResumeRecord;
    std::unique_ptr<char[]> m_buffer;
    std::optional<qint64> m_bytesPerSecond;
    std::optional<TransferThrottle> m_throttle; // under a speed limit
    bool m_readLater = false;                    // a read waits for the throttle
    bool m_done = false;
};
