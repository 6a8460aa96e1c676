/*
 * Reads the details of one media file with ffprobe and presents them as reading, specifications or
 * failure. start() runs load() detached; each load takes a new number and token and checks after
 * its waits that it is still the current one before storing a result. install() first installs
 * FFmpeg, then loads again. The constructor starts no reading: that takes start(), install() or
 * setUrl() with a different address.
 */
#include "app/media_info/MediaInfoModel.h"

#include "base/AsyncTask.h"
#include "base/Errors.h"
#include "platform/FileManager.h"
#include "tools/EngineManager.h"
#include "tools/MediaProbe.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

MediaInfoModel::MediaInfoModel(QUrl url, EngineManager &engine, FileManager &files, ComponentInstall install,
                               QObject *parent)
    : QObject(parent)
    , m_url(std::move(url))
    , m_engine(engine)
    , m_files(files)
    , m_install(std::move(install))
    , m_pasteboard(desktopClipboard())
{
    connect(&engine, &EngineManager::installingComponentsChanged, this, [this] {
        emit installingChanged();
        emit changed();
    });
    // These errors feed failureText() without passing through setError(), so a change has to be
    // announced here.
    connect(&engine, &EngineManager::componentErrorsChanged, this, &MediaInfoModel::changed);
}

MediaInfoModel::~MediaInfoModel()
{
    // Stops ffprobe; the reading then ends without touching the model.
    m_readingToken.cancel();
}

MediaInfoModel::ComponentInstall MediaInfoModel::throughToolManager(EngineManager &engine)
{
    // The returned function can be kept longer than the manager lives; it then finishes without
    // doing anything.
    QPointer<EngineManager> manager(&engine);
    return [manager](ManagedComponent component) -> QCoro::Task<void> {
        if (manager) {
            QCoro::Task<void> installing = manager->install(component);
            co_await std::move(installing);
        }
    };
}

MediaInfoModel::Pasteboard MediaInfoModel::desktopClipboard()
{
    return [](const QString &text) {
        // The clipboard needs a GUI application; under a plain core application the text is
        // dropped.
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QGuiApplication::clipboard()->setText(text);
    };
}

void MediaInfoModel::setUrl(const QUrl &url)
{
    if (url == m_url)
        return;
    // The address is stored before start(), because load() copies it at its beginning.
    m_url = url;
    emit urlChanged();
    emit changed();
    start();
}

QString MediaInfoModel::fileName() const
{
    return m_url.fileName();
}

MediaInfoModel::State MediaInfoModel::state() const
{
    // Details win over an error. With neither the state is "reading", also before the first
    // start().
    if (m_info)
        return State::specifications;
    if (m_error)
        return State::failure;
    return State::reading;
}

bool MediaInfoModel::installing() const
{
    return m_ownInstallRunning || m_engine.installingComponents().contains(ManagedComponent::ffmpeg);
}

QString MediaInfoModel::failureText() const
{
    // An installation error replaces the text only when ffprobe was not found, so an old one
    // cannot hide why a probe failed.
    if (m_ffprobeMissing) {
        const QString installError = m_engine.componentErrors().value(ManagedComponent::ffmpeg);
        if (!installError.isEmpty())
            return tr("Installazione del componente non riuscita: %1").arg(installError);
    }
    return m_error.value_or(QString());
}

QCoro::Task<void> MediaInfoModel::load()
{
    // The model may be destroyed during any wait below. This pointer then becomes null, and
    // current() tests it before reading a member.
    QPointer<MediaInfoModel> self(this);
    const quint64 reading = ++m_reading;
    // The reading that ran is superseded: stop it.
    m_readingToken.cancel();
    // The cancelled token is replaced by a fresh one, and this reading keeps its own copy, since a
    // later load() replaces the member again.
    m_readingToken = CancellationToken();
    const CancellationToken token = m_readingToken;
    const QUrl file = m_url;
    const auto current = [&] { return self && m_reading == reading && !token.isCancelled(); };

    // Clearing both brings state() back to "reading" while the new details are fetched.
    setInfo(std::nullopt);
    setError(std::nullopt);
    setCopied(false);
    m_ffprobeMissing = false;

    QCoro::Task<void> idle = m_engine.waitUntilIdle(token);
    co_await std::move(idle);
    if (!current())
        co_return;

    const std::optional<QUrl> ffprobe = m_engine.ffprobeURL();
    if (!ffprobe) {
        // Set before setError(), whose signals may make a listener call failureText() at once.
        m_ffprobeMissing = true;
        setError(MediaProbe::Failure::ffprobeMissing().description());
        co_return;
    }

    std::optional<MediaInfo> info;
    std::optional<QString> failure;
    try {
        QCoro::Task<MediaInfo> probing = MediaProbe::probe(file, *ffprobe, token);
        info = co_await std::move(probing);
    } catch (const CancellationError &) {
        // A cancelled reading is not a failure: the newer reading, if there is one, decides what
        // is shown.
        co_return;
    } catch (const MiveloError &error) {
        failure = error.description();
    } catch (const std::exception &error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    // A reading that was superseded or cancelled meanwhile stores nothing,
    // neither its details nor its failure.
    if (!current())
        co_return;
    if (info)
        setInfo(info);
    else
        setError(failure);
}

void MediaInfoModel::start()
{
    Async::detach(load(), "reading the details of a media file");
}

void MediaInfoModel::install()
{
    Async::detach(installAndLoad(), "installing FFmpeg for the media-information window");
}

QCoro::Task<void> MediaInfoModel::installAndLoad()
{
    QPointer<MediaInfoModel> self(this);
    // The installation goes on when the window closes: it keeps its own
    // copy of the entry.
    const ComponentInstall install = m_install;
    setOwnInstallRunning(true);
    try {
        QCoro::Task<void> installing = install(ManagedComponent::ffmpeg);
        co_await std::move(installing);
    } catch (...) {
        // The tool manager keeps the message of a failed installation; the
        // reading below shows it.
    }
    // The installation may have outlived the model; nothing of it may be touched before this
    // check.
    if (!self)
        co_return;
    setOwnInstallRunning(false);
    QCoro::Task<void> reading = load();
    co_await std::move(reading);
}

void MediaInfoModel::copy()
{
    if (!m_info)
        return;
    if (m_pasteboard)
        m_pasteboard(m_info->plainText());
    // Stays set until the next load() clears it.
    setCopied(true);
}

void MediaInfoModel::reveal()
{
    m_files.reveal({m_url});
}

void MediaInfoModel::open()
{
    m_files.open(m_url);
}

void MediaInfoModel::setInfo(const std::optional<MediaInfo> &info)
{
    if (info == m_info)
        return;
    m_info = info;
    emit infoChanged();
    emit changed();
}

void MediaInfoModel::setError(const std::optional<QString> &error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
    emit changed();
}

void MediaInfoModel::setCopied(bool copied)
{
    if (copied == m_copied)
        return;
    m_copied = copied;
    emit copiedChanged();
    emit changed();
}

void MediaInfoModel::setOwnInstallRunning(bool running)
{
    if (running == m_ownInstallRunning)
        return;
    // Compares the combined value, not the flag: if the manager already lists FFmpeg as
    // installing, switching the flag changes nothing for observers and no signal is sent.
    const bool before = installing();
    m_ownInstallRunning = running;
    if (installing() != before) {
        emit installingChanged();
        emit changed();
    }
}
