#pragma once

#include "platform/DesktopOpener.h"
#include "platform/FileManager.h"

#include <QDBusConnection>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>

// Reveals files through the D-Bus service org.freedesktop.FileManager1
// (ShowItems with the files' file:// URIs, which Nautilus, Dolphin, Nemo,
// Caja, Thunar and others offer). When no file manager answers, the folders
// that hold the files are opened instead. Opening goes through a
// DesktopOpener (xdg-open, or the program a test gives), whose failures
// become openFailed.
class FreedesktopFileManager final : public FileManager
{
    Q_OBJECT

public:
    static constexpr auto serviceName = "org.freedesktop.FileManager1";
    static constexpr auto objectPath = "/org/freedesktop/FileManager1";
    static constexpr auto interfaceName = "org.freedesktop.FileManager1";
    // How long a reveal waits for the file manager, which may be started for it.
    static constexpr std::chrono::milliseconds callTimeout{10000};

    // The opener program is DesktopOpener's (xdg-open) unless one is given.
    explicit FreedesktopFileManager(QDBusConnection connection = QDBusConnection::sessionBus(),
                                    QString openerProgram = QString::fromLatin1(DesktopOpener::defaultProgram),
                                    QObject *parent = nullptr);
    ~FreedesktopFileManager() override;

    // Lets tests wait less than callTimeout for a file manager that does not answer.
    void setCallTimeout(std::chrono::milliseconds timeout);
    DesktopOpener &opener() { return m_opener; }

    // The absolute path's file:// URI: every byte of its UTF-8 form but
    // letters, digits, "-._~" and "/" is percent-encoded.
    static QString fileUri(const QString &path);

    void reveal(const QList<QUrl> &files) override;
    void open(const QUrl &url) override;

private:
    QCoro::Task<void> showItems(QStringList paths);
    void openFolders(const QStringList &paths);

    QDBusConnection m_connection;
    DesktopOpener m_opener;
    std::chrono::milliseconds m_callTimeout = callTimeout;
};
