#pragma once

#include "platform/FilePreviewer.h"

#include <QDBusConnection>
#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>

class FileManager;

// The preview of the GNOME desktop (the D-Bus service
// org.gnome.NautilusPreviewer, method ShowFile, which previews one file at
// a time: the first one given). Where no previewer answers, the first file
// opens in its default application through the file manager layer.
class DesktopFilePreviewer final : public QObject, public FilePreviewer
{
    Q_OBJECT

public:
    static constexpr auto serviceName = "org.gnome.NautilusPreviewer";
    static constexpr auto objectPath = "/org/gnome/NautilusPreviewer";
    static constexpr auto interfaceName = "org.gnome.NautilusPreviewer";
    // How long a preview waits for the previewer, which may be started for it.
    static constexpr std::chrono::milliseconds callTimeout{5000};

    // The file manager must outlive the previewer.
    explicit DesktopFilePreviewer(FileManager &fallback, QDBusConnection connection = QDBusConnection::sessionBus(),
                                  QObject *parent = nullptr);

    void setCallTimeout(std::chrono::milliseconds timeout) { m_callTimeout = timeout; }
    void preview(const QList<QUrl> &files) override;

private:
    QCoro::Task<void> showFile(QUrl file);

    FileManager &m_fallback;
    QDBusConnection m_connection;
    std::chrono::milliseconds m_callTimeout = callTimeout;
};
