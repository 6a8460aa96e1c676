#pragma once

#include "base/CancellationToken.h"
#include "tools/ManagedComponent.h"
#include "tools/MediaInfo.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class EngineManager;
class FileManager;

// The state behind one media-information window: the file shown, its
// details once read with ffprobe (MediaProbe), or the message that says why
// they are not available, and whether they have been copied. The window only
// shows this state and forwards its buttons here.
//
// A reading waits until no tool is being installed, then runs ffprobe; when
// there is no ffprobe the window offers to install FFmpeg (which brings
// ffprobe) and reads the file again once the installation has ended. A new
// reading (another file, or after an installation) supersedes the one that
// runs: that one is stopped and stores nothing. Destroying the model stops
// its reading too.
//
// Lives on the main thread.
class MediaInfoModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(std::optional<MediaInfo> info READ info NOTIFY infoChanged)
    Q_PROPERTY(std::optional<QString> error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    Q_PROPERTY(bool installing READ installing NOTIFY installingChanged)

public:
    // What the window shows.
    enum class State {
        reading,        // neither details nor a failure yet
        specifications, // info is present
        failure,        // error is present, info is not
    };

    // Installs a component and returns once its installation (and the
    // detection after it) has ended; never fails.
    using ComponentInstall = std::function<QCoro::Task<void>(ManagedComponent)>;
    // Puts a text on the desktop's clipboard.
    using Pasteboard = std::function<void(const QString &)>;

    // Nothing is read until load() or start() is called. `engine` and
    // `files` must outlive the model.
    MediaInfoModel(QUrl url, EngineManager &engine, FileManager &files, ComponentInstall install,
                   QObject *parent = nullptr);
    ~MediaInfoModel() override;

    // The tool manager's installation of the component (which detects the
    // tools again when it ends).
    static ComponentInstall throughToolManager(EngineManager &engine);
    // The general clipboard of the desktop (nothing without a GUI).
    static Pasteboard desktopClipboard();

    const QUrl &url() const { return m_url; }
    // Another file: reads it at once.
    void setUrl(const QUrl &url);
    // The file's name, the window's title.
    QString fileName() const;

    const std::optional<MediaInfo> &info() const { return m_info; }
    const std::optional<QString> &error() const { return m_error; }
    bool copied() const { return m_copied; }
    State state() const;

    // The last reading found no ffprobe.
    bool ffprobeMissing() const { return m_ffprobeMissing; }
    // FFmpeg is being installed (from here or from elsewhere).
    bool installing() const;
    // The text of the failure view: after a failed installation of FFmpeg
    // while ffprobe is missing, the installer's message; else error.
    QString failureText() const;

    // Reads the file. Never fails: the outcome ends in info or error.
    QCoro::Task<void> load();
    // Starts load() without waiting for it.
    void start();
    // Installs FFmpeg, then reads the file again (whatever the installation
    // did). The installation is not tied to the window: it goes on when the
    // window closes.
    void install();

    // Puts the details as plain text on the clipboard; only while info is
    // present. copied stays true until the next reading.
    void copy();
    // Shows the file selected in the file manager.
    void reveal();
    // Opens the file with its default application.
    void open();

    void setPasteboard(Pasteboard pasteboard) { m_pasteboard = std::move(pasteboard); }

signals:
    void urlChanged();
    void infoChanged();
    void errorChanged();
    void copiedChanged();
    void installingChanged();
    // Any of the above, or the text of the failure view.
    void changed();

private:
    QCoro::Task<void> installAndLoad();
    void setInfo(const std::optional<MediaInfo> &info);
    void setError(const std::optional<QString> &error);
    void setCopied(bool copied);
    void setOwnInstallRunning(bool running);

    QUrl m_url;
    EngineManager &m_engine;
    FileManager &m_files;
    ComponentInstall m_install;
    Pasteboard m_pasteboard;

    std::optional<MediaInfo> m_info;
    std::optional<QString> m_error;
    bool m_copied = false;
    bool m_ffprobeMissing = false;
    bool m_ownInstallRunning = false;

    // Each reading has its number; only the latest one stores its outcome.
    quint64 m_reading = 0;
    CancellationToken m_readingToken;
};
