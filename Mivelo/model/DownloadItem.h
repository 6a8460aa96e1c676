#pragma once

#include "base/WebAddress.h"

#include "base/JsonTree.h"
#include "model/DownloadOptions.h"
#include "model/DownloadState.h"
#include "model/MediaCandidate.h"
#include "model/AV1ConverterStreams.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// One entry of the download list: the address the user gave, the video
// chosen for it, the choices of the download, its state, its progress while
// it runs and what is known of the finished file. The queue owns the items
// and changes them on the main thread only; views observe them.
//
// Every field but `id` and `createdAt` is a property whose setter emits its
// NOTIFY signal, and then changed(), only when the new value differs from the
// old one (an equal value is stored silently). A value that is not a number
// never equals anything, so writing one always notifies.
class DownloadItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUuid id READ id CONSTANT)
    Q_PROPERTY(QDateTime createdAt READ createdAt CONSTANT)
    Q_PROPERTY(WebAddress sourceURL READ sourceURL WRITE setSourceURL NOTIFY sourceURLChanged)
    Q_PROPERTY(std::optional<MediaCandidate> candidate READ candidate WRITE setCandidate NOTIFY candidateChanged)
    Q_PROPERTY(DownloadOptions options READ options WRITE setOptions NOTIFY optionsChanged)
    Q_PROPERTY(DownloadState state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(std::optional<QString> customName READ customName WRITE setCustomName NOTIFY customNameChanged)
    Q_PROPERTY(std::optional<QUrl> thumbnailURL READ thumbnailURL WRITE setThumbnailURL NOTIFY thumbnailURLChanged)
    Q_PROPERTY(std::optional<double> fraction READ fraction WRITE setFraction NOTIFY fractionChanged)
    Q_PROPERTY(qint64 downloadedBytes READ downloadedBytes WRITE setDownloadedBytes NOTIFY downloadedBytesChanged)
    Q_PROPERTY(std::optional<qint64> totalBytes READ totalBytes WRITE setTotalBytes NOTIFY totalBytesChanged)
    Q_PROPERTY(std::optional<double> bytesPerSecond READ bytesPerSecond WRITE setBytesPerSecond NOTIFY bytesPerSecondChanged)
    Q_PROPERTY(std::optional<double> etaSeconds READ etaSeconds WRITE setEtaSeconds NOTIFY etaSecondsChanged)
    Q_PROPERTY(std::optional<QString> statusDetail READ statusDetail WRITE setStatusDetail NOTIFY statusDetailChanged)
    Q_PROPERTY(std::optional<QUrl> fileURL READ fileURL WRITE setFileURL NOTIFY fileURLChanged)
    Q_PROPERTY(std::optional<QString> videoCodec READ videoCodec WRITE setVideoCodec NOTIFY videoCodecChanged)
    Q_PROPERTY(std::optional<int> videoWidth READ videoWidth WRITE setVideoWidth NOTIFY videoWidthChanged)
    Q_PROPERTY(std::optional<int> videoHeight READ videoHeight WRITE setVideoHeight NOTIFY videoHeightChanged)
    Q_PROPERTY(std::optional<QDateTime> completedAt READ completedAt WRITE setCompletedAt NOTIFY completedAtChanged)
    Q_PROPERTY(bool fileMissing READ fileMissing WRITE setFileMissing NOTIFY fileMissingChanged)

public:
    // The stored form of an item: one element of the saved download list.
    struct Record
    {
        QUuid id;
        QDateTime createdAt;
        WebAddress sourceURL; // as the user or the page wrote it
        std::optional<MediaCandidate> candidate;
        DownloadOptions options;
        DownloadState state;
        QString title;
        std::optional<QUrl> thumbnailURL;
        std::optional<QUrl> fileURL;
        std::optional<QDateTime> completedAt;
        std::optional<qint64> totalBytes;
        std::optional<double> fraction;
        std::optional<qint64> downloadedBytes;
        std::optional<QString> videoCodec;
        std::optional<QString> customName;
        std::optional<int> videoWidth;
        std::optional<int> videoHeight;

        bool operator==(const Record &other) const = default;

        void write(StoredJson::Writer &writer) const;
        QJsonObject toJson() const;
        // Nothing when the object does not read: a required key missing or
        // null, a value of the wrong type, a candidate, options or state that
        // do not read.
        static std::optional<Record> fromJson(const QJsonValue &value);
        static Record readJson(const JsonTree::Value &value); // throws StoredJson::ReadError
    };

    // A new item: a new identity, created now; the title is the candidate's,
    // else the address's host, else the whole address.
    // The address is kept as written; a QUrl gives its normalised text.
    DownloadItem(const QUrl &sourceURL, const std::optional<MediaCandidate> &candidate, const DownloadOptions &options,
                 const DownloadState &state, QObject *parent = nullptr)
        : DownloadItem(WebAddress::fromUrl(sourceURL), candidate, options, state, parent)
    {
    }
    DownloadItem(const WebAddress &sourceURL, const std::optional<MediaCandidate> &candidate,
                 const DownloadOptions &options, const DownloadState &state, QObject *parent = nullptr);
    // An item restored from the saved list. An interrupted download becomes
    // queued (with a candidate) or analyzing (without); a conversion with a
    // file becomes completed; a completed item has the fraction 1.
    explicit DownloadItem(const Record &record, QObject *parent = nullptr);

    // The snapshot of the item for saving.
    Record record() const;

    // The host of the source address, else its whole text.
    QString displayHost() const;
    // The item's log file in the Logs folder (the folder is created, the file is not).
    QUrl logURL() const;

    // Takes codec and size from the probe's details; without details all three become absent.
    void applyVideoInfo(const std::optional<AV1Converter::Streams> &streams);
    // Clears the progress: fraction, total, speed, remaining time and detail absent, bytes 0.
    void resetProgress();

    // The state an item is started over in: analyzing without a candidate, else queued.
    DownloadState restartState() const;

    const QUuid &id() const { return m_id; }
    const QDateTime &createdAt() const { return m_createdAt; }
    const WebAddress &sourceURL() const { return m_sourceURL; }
    const std::optional<MediaCandidate> &candidate() const { return m_candidate; }
    const DownloadOptions &options() const { return m_options; }
    const DownloadState &state() const { return m_state; }
    const QString &title() const { return m_title; }
    const std::optional<QString> &customName() const { return m_customName; }
    const std::optional<QUrl> &thumbnailURL() const { return m_thumbnailURL; }
    const std::optional<double> &fraction() const { return m_fraction; }
    qint64 downloadedBytes() const { return m_downloadedBytes; }
    const std::optional<qint64> &totalBytes() const { return m_totalBytes; }
    const std::optional<double> &bytesPerSecond() const { return m_bytesPerSecond; }
    const std::optional<double> &etaSeconds() const { return m_etaSeconds; }
    const std::optional<QString> &statusDetail() const { return m_statusDetail; }
    const std::optional<QUrl> &fileURL() const { return m_fileURL; }
    const std::optional<QString> &videoCodec() const { return m_videoCodec; }
    const std::optional<int> &videoWidth() const { return m_videoWidth; }
    const std::optional<int> &videoHeight() const { return m_videoHeight; }
    const std::optional<QDateTime> &completedAt() const { return m_completedAt; }
    bool fileMissing() const { return m_fileMissing; }

    void setSourceURL(const WebAddress &value);
    void setCandidate(const std::optional<MediaCandidate> &value);
    void setOptions(const DownloadOptions &value);
    void setState(const DownloadState &value);
    void setTitle(const QString &value);
    void setCustomName(const std::optional<QString> &value);
    void setThumbnailURL(const std::optional<QUrl> &value);
    void setFraction(const std::optional<double> &value);
    void setDownloadedBytes(qint64 value);
    void setTotalBytes(const std::optional<qint64> &value);
    void setBytesPerSecond(const std::optional<double> &value);
    void setEtaSeconds(const std::optional<double> &value);
    void setStatusDetail(const std::optional<QString> &value);
    void setFileURL(const std::optional<QUrl> &value);
    void setVideoCodec(const std::optional<QString> &value);
    void setVideoWidth(const std::optional<int> &value);
    void setVideoHeight(const std::optional<int> &value);
    void setCompletedAt(const std::optional<QDateTime> &value);
    void setFileMissing(bool value);

signals:
    void sourceURLChanged();
    void candidateChanged();
    void optionsChanged();
    void stateChanged();
    void titleChanged();
    void customNameChanged();
    void thumbnailURLChanged();
    void fractionChanged();
    void downloadedBytesChanged();
    void totalBytesChanged();
    void bytesPerSecondChanged();
    void etaSecondsChanged();
    void statusDetailChanged();
    void fileURLChanged();
    void videoCodecChanged();
    void videoWidthChanged();
    void videoHeightChanged();
    void completedAtChanged();
    void fileMissingChanged();
    // After any of the signals above.
    void changed();

private:
    template<typename T>
    void update(T &field, const T &value, void (DownloadItem::*signal)());

    QUuid m_id;
    QDateTime m_createdAt;
    WebAddress m_sourceURL;
    std::optional<MediaCandidate> m_candidate;
    DownloadOptions m_options;
    DownloadState m_state;
    QString m_title;
    std::optional<QString> m_customName;
    std::optional<QUrl> m_thumbnailURL;
    std::optional<double> m_fraction;
    qint64 m_downloadedBytes = 0;
    std::optional<qint64> m_totalBytes;
    std::optional<double> m_bytesPerSecond;
    std::optional<double> m_etaSeconds;
    std::optional<QString> m_statusDetail;
    std::optional<QUrl> m_fileURL;
    std::optional<QString> m_videoCodec;
    std::optional<int> m_videoWidth;
    std::optional<int> m_videoHeight;
    std::optional<QDateTime> m_completedAt;
    bool m_fileMissing = false;
};
