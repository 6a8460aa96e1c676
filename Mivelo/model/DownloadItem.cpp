/*
 * Holds one download's data, tells observers about changes and converts the item to and from its
 * stored Record. Setters pass through update(), which stores the value and then emits the
 * property's signal and changed(). For saving, record() takes a snapshot that Record::write() puts
 * out; on loading, Record::readJson() gives back the raw values, and the constructor from a Record
 * corrects states that cannot outlive the process.
 */
#include "model/DownloadItem.h"

#include "base/StoredJson.h"
#include "base/SupportFolders.h"

using namespace StoredJson;

namespace {

// The host as the address wrote it ("Example.COM" stays so), else the
// whole address.
QString hostOrAddress(const WebAddress &address)
{
    const QString host = address.host();
    return host.isEmpty() ? address.text() : host;
}

// A candidate's title is taken even when it is empty; the address serves only when there is no
// candidate.
QString titleFor(const WebAddress &sourceURL, const std::optional<MediaCandidate> &candidate)
{
    if (candidate)
        return candidate->title;
    return hostOrAddress(sourceURL);
}

// No work survives the end of the process, so a state that stood for running work becomes one to
// start from again. For example, a record saved while downloading comes back as queued if it has a
// candidate, and as analyzing if it has none.
DownloadState restoredState(const DownloadItem::Record &record)
{
    const DownloadState interrupted = record.candidate ? DownloadState::queued : DownloadState::analyzing;
    switch (record.state.kind()) {
    case DownloadState::analyzing:
    case DownloadState::queued:
    case DownloadState::downloading:
    case DownloadState::postprocessing:
        return interrupted;
    case DownloadState::converting:
        // A conversion starts from a downloaded file: with its address recorded the item counts as
        // completed, without it the download is started over.
        return record.fileURL ? DownloadState::completed : interrupted;
    case DownloadState::paused:
    case DownloadState::completed:
    case DownloadState::failed:
    case DownloadState::cancelled:
        break;
    }
    // Paused and finished states are kept exactly as saved, with whatever else the state carries.
    return record.state;
}

} // namespace

// The state is taken as given, without checking it against the candidate. Title and thumbnail are
// derived here once; a later setCandidate() does not renew them.
DownloadItem::DownloadItem(const WebAddress &sourceURL, const std::optional<MediaCandidate> &candidate,
                           const DownloadOptions &options, const DownloadState &state, QObject *parent)
    : QObject(parent)
    , m_id(QUuid::createUuid())
    , m_createdAt(QDateTime::currentDateTimeUtc())
    , m_sourceURL(sourceURL)
    , m_candidate(candidate)
    , m_options(options)
    , m_state(state)
    , m_title(titleFor(sourceURL, candidate))
    , m_thumbnailURL(candidate ? candidate->thumbnailURL : std::nullopt)
{
}

DownloadItem::DownloadItem(const Record &record, QObject *parent)
    : QObject(parent)
    , m_id(record.id)
    , m_createdAt(record.createdAt)
    , m_sourceURL(record.sourceURL)
    , m_candidate(record.candidate)
    , m_options(record.options)
    , m_state(restoredState(record))
    , m_title(record.title)
    , m_customName(record.customName)
    , m_thumbnailURL(record.thumbnailURL)
    , m_fraction(m_state.is(DownloadState::completed) ? std::optional<double>(1.0) : record.fraction)
    , m_downloadedBytes(record.downloadedBytes.value_or(0))
    , m_totalBytes(record.totalBytes)
    , m_fileURL(record.fileURL)
    , m_videoCodec(record.videoCodec)
    , m_videoWidth(record.videoWidth)
    , m_videoHeight(record.videoHeight)
    , m_completedAt(record.completedAt)
{
}

// A new persistent field has to be added here, in the constructor from a Record, and in the
// record's write() and readJson(); left out of one of them, it is lost between two runs.
DownloadItem::Record DownloadItem::record() const
{
    Record record;
    record.id = m_id;
    record.createdAt = m_createdAt;
    record.sourceURL = m_sourceURL;
    record.candidate = m_candidate;
    record.options = m_options;
    record.state = m_state;
    record.title = m_title;
    record.thumbnailURL = m_thumbnailURL;
    record.fileURL = m_fileURL;
    record.completedAt = m_completedAt;
    record.totalBytes = m_totalBytes;
    record.fraction = m_fraction;
    // Zero bytes are recorded as absent; the restoring constructor turns absence back into 0.
    if (m_downloadedBytes > 0)
        record.downloadedBytes = m_downloadedBytes;
    record.videoCodec = m_videoCodec;
    record.customName = m_customName;
    record.videoWidth = m_videoWidth;
    record.videoHeight = m_videoHeight;
    return record;
}

QString DownloadItem::displayHost() const
{
    return hostOrAddress(m_sourceURL);
}

// The name comes from the id, which is saved with the item, so a restored item finds the same log
// again.
QUrl DownloadItem::logURL() const
{
    return QUrl::fromLocalFile(logsDirectory() + u'/' + uuidText(m_id) + QStringLiteral(".log"));
}

// Earlier details are overwritten even by absent ones. Each setter notifies by itself, so an
// observer of changed() can see the new codec next to the old size.
void DownloadItem::applyVideoInfo(const std::optional<AV1Converter::Streams> &streams)
{
    setVideoCodec(streams ? streams->videoCodec : std::nullopt);
    setVideoWidth(streams ? streams->width : std::nullopt);
    setVideoHeight(streams ? streams->height : std::nullopt);
}

// State, file and candidate stay untouched. Up to six notifications follow one another, and
// observers called early still see the later fields with their old values.
void DownloadItem::resetProgress()
{
    setFraction(std::nullopt);
    setTotalBytes(std::nullopt);
    setBytesPerSecond(std::nullopt);
    setEtaSeconds(std::nullopt);
    setStatusDetail(std::nullopt);
    setDownloadedBytes(0);
}

// The same rule as for interrupted items in restoredState(); the two have to agree.
DownloadState DownloadItem::restartState() const
{
    return m_candidate ? DownloadState::queued : DownloadState::analyzing;
}

template<typename T>
void DownloadItem::update(T &field, const T &value, void (DownloadItem::*signal)())
{
    // Compared before the assignment, since afterwards the two would be equal and no signal would
    // go out.
    const bool differs = !(field == value);
    field = value;
    if (differs) {
        // Emitted after the value is stored, so that slots reading the property get the new one;
        // the specific signal comes before the general one.
        emit(this->*signal)();
        emit changed();
    }
}

// The title stays as it is, even when it was derived from the former address.
void DownloadItem::setSourceURL(const WebAddress &value)
{
    update(m_sourceURL, value, &DownloadItem::sourceURLChanged);
}

void DownloadItem::setCandidate(const std::optional<MediaCandidate> &value)
{
    update(m_candidate, value, &DownloadItem::candidateChanged);
}

void DownloadItem::setOptions(const DownloadOptions &value)
{
    update(m_options, value, &DownloadItem::optionsChanged);
}

// Any state can follow any other here: transitions are not checked, and fraction, file and
// completion date are left to the caller.
void DownloadItem::setState(const DownloadState &value)
{
    update(m_state, value, &DownloadItem::stateChanged);
}

void DownloadItem::setTitle(const QString &value)
{
    update(m_title, value, &DownloadItem::titleChanged);
}

void DownloadItem::setCustomName(const std::optional<QString> &value)
{
    update(m_customName, value, &DownloadItem::customNameChanged);
}

void DownloadItem::setThumbnailURL(const std::optional<QUrl> &value)
{
    update(m_thumbnailURL, value, &DownloadItem::thumbnailURLChanged);
}

// The value is stored without limiting it to a range; an absent one means that no progress is
// known.
void DownloadItem::setFraction(const std::optional<double> &value)
{
    update(m_fraction, value, &DownloadItem::fractionChanged);
}

void DownloadItem::setDownloadedBytes(qint64 value)
{
    update(m_downloadedBytes, value, &DownloadItem::downloadedBytesChanged);
}

void DownloadItem::setTotalBytes(const std::optional<qint64> &value)
{
    update(m_totalBytes, value, &DownloadItem::totalBytesChanged);
}

void DownloadItem::setBytesPerSecond(const std::optional<double> &value)
{
    update(m_bytesPerSecond, value, &DownloadItem::bytesPerSecondChanged);
}

void DownloadItem::setEtaSeconds(const std::optional<double> &value)
{
    update(m_etaSeconds, value, &DownloadItem::etaSecondsChanged);
}

// Lives only as long as the object, since record() leaves it out.
void DownloadItem::setStatusDetail(const std::optional<QString> &value)
{
    update(m_statusDetail, value, &DownloadItem::statusDetailChanged);
}

void DownloadItem::setFileURL(const std::optional<QUrl> &value)
{
    update(m_fileURL, value, &DownloadItem::fileURLChanged);
}

void DownloadItem::setVideoCodec(const std::optional<QString> &value)
{
    update(m_videoCodec, value, &DownloadItem::videoCodecChanged);
}

void DownloadItem::setVideoWidth(const std::optional<int> &value)
{
    update(m_videoWidth, value, &DownloadItem::videoWidthChanged);
}

void DownloadItem::setVideoHeight(const std::optional<int> &value)
{
    update(m_videoHeight, value, &DownloadItem::videoHeightChanged);
}

void DownloadItem::setCompletedAt(const std::optional<QDateTime> &value)
{
    update(m_completedAt, value, &DownloadItem::completedAtChanged);
}

// Not saved either, so a restored item starts with false until this is called.
void DownloadItem::setFileMissing(bool value)
{
    update(m_fileMissing, value, &DownloadItem::fileMissingChanged);
}
// The keys are the storage format and must match those in readJson(); renaming one makes lists
// already saved lose that value, or fail to read where the key is required.
void DownloadItem::Record::write(Writer &writer) const
{
    writer.beginObject();
    writer.field(QLatin1String("id"), id);
    writer.field(QLatin1String("createdAt"), createdAt);
    writer.field(QLatin1String("sourceURL"), sourceURL);
    writer.field(QLatin1String("candidate"), candidate);
    writer.field(QLatin1String("options"), options);
    writer.field(QLatin1String("state"), state);
    writer.field(QLatin1String("title"), title);
    writer.field(QLatin1String("thumbnailURL"), thumbnailURL);
    writer.field(QLatin1String("fileURL"), fileURL);
    writer.field(QLatin1String("completedAt"), completedAt);
    writer.field(QLatin1String("totalBytes"), totalBytes);
    writer.field(QLatin1String("fraction"), fraction);
    writer.field(QLatin1String("downloadedBytes"), downloadedBytes);
    writer.field(QLatin1String("videoCodec"), videoCodec);
    writer.field(QLatin1String("customName"), customName);
    writer.field(QLatin1String("videoWidth"), videoWidth);
    writer.field(QLatin1String("videoHeight"), videoHeight);
    writer.endObject();
}

QJsonObject DownloadItem::Record::toJson() const
{
    return toObject(*this);
}

DownloadItem::Record DownloadItem::Record::readJson(const Value &value)
{
    // Fields read with field() are required, those with optionalField() may be absent. A key added
    // later belongs to the second group, or lists saved before it would no longer read.
    const Value o = object(value);
    Record record;
    record.id = field(o, QLatin1String("id"), uuid);
    record.createdAt = field(o, QLatin1String("createdAt"), date);
    record.sourceURL = field(o, QLatin1String("sourceURL"), webAddress);
    record.candidate = optionalField(o, QLatin1String("candidate"), MediaCandidate::readJson);
    record.options = field(o, QLatin1String("options"), DownloadOptions::readJson);
    // Kept as saved, even if it stands for running work; the correction happens when an item is
    // built from the record.
    record.state = field(o, QLatin1String("state"), DownloadState::readJson);
    record.title = field(o, QLatin1String("title"), string);
    record.thumbnailURL = optionalField(o, QLatin1String("thumbnailURL"), url);
    record.fileURL = optionalField(o, QLatin1String("fileURL"), url);
    record.completedAt = optionalField(o, QLatin1String("completedAt"), date);
    record.totalBytes = optionalField(o, QLatin1String("totalBytes"), integer);
    record.fraction = optionalField(o, QLatin1String("fraction"), real);
    record.downloadedBytes = optionalField(o, QLatin1String("downloadedBytes"), integer);
    record.videoCodec = optionalField(o, QLatin1String("videoCodec"), string);
    record.customName = optionalField(o, QLatin1String("customName"), string);
    // The sizes are int members, unlike the 64-bit byte counts above, hence the different reader.
    record.videoWidth = optionalField(o, QLatin1String("videoWidth"), smallInteger);
    record.videoHeight = optionalField(o, QLatin1String("videoHeight"), smallInteger);
    return record;
}

std::optional<DownloadItem::Record> DownloadItem::Record::fromJson(const QJsonValue &value)
{
    return tryRead<Record>(value);
}
