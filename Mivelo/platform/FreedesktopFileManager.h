#pragma once

#include "platform/FileManager.h"

#include <QDBusConnection>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

// Reveals files through the D-Bus service org.freedesktop.FileManager1
// (ShowItems with the files' file:// URIs, which Nautilus, Dolphin, Nemo,
// Caja, Thunar and others offer). When no file manager answers, the folders
// that hold the files are opened instead. Opening goes through
// QDesktopServices, or through the opener a test gives.
class FreedesktopFileManager final : public FileManager
{
    Q_OBJECT

public:
    static constexpr auto serviceName = "org.freedesktop.FileManager1";
    static constexpr auto objectPath = "/org/freedesktop/FileManager1";
    static constexpr auto interfaceName = "org.freedesktop.FileManager1";
    // How long a reveal waits for the file manager, which may be started for it.
    static constexpr std::chrono::milliseconds callTimeout{10000};

    // Opens an address with the desktop's default application.
    using UrlOpener = std::function<bool(const QUrl &url)>;

    // Without an opener, QDesktopServices::openUrl opens (it needs a QGuiApplication).
    explicit FreedesktopFileManager(QDBusConnection connection = QDBusConnection::sessionBus(),
                                    UrlOpener opener = {}, QObject *parent = nullptr);
    ~FreedesktopFileManager() override;

    // Lets tests wait less than callTimeout for a file manager that does not answer.
    void setCallTimeout(std::chrono::milliseconds timeout);

    // The absolute path's file:// URI: every byte of its UTF-8 form but
    // letters, digits, "-._~" and "/" is percent-encoded.
    static QString fileUri(const QString &path);

    void reveal(const QList<QUrl> &files) override;
    bool open(const QUrl &url) override;

private:
    QCoro::Task<void> showItems(QStringList paths);
    void openFolders(const QStringList &paths);

    QDBusConnection m_connection;
    UrlOpener m_opener;
    std::chrono::milliseconds m_callTimeout = callTimeout;
};
