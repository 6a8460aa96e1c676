#pragma once

#include "platform/FilePreviewer.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>

class FileManager;
class QDBusMessage;

// The preview of the GNOME desktop (the D-Bus service
// org.gnome.NautilusPreviewer). Its window shows one file at a time; the
// arrow keys in it ask for the next or the previous one (the signal
// SelectionEvent of org.gnome.NautilusPreviewer2), so the preview of several
// files shows the first and steps through the others, as the file manager's
// own preview does, until the window closes. An older previewer without
// that interface shows the first file. Where no previewer answers, the
// first file opens in its default application through the file manager
// layer.
class DesktopFilePreviewer final : public QObject, public FilePreviewer
{
    Q_OBJECT

public:
    static constexpr auto serviceName = "org.gnome.NautilusPreviewer";
    static constexpr auto objectPath = "/org/gnome/NautilusPreviewer";
    static constexpr auto interfaceName = "org.gnome.NautilusPreviewer";
    static constexpr auto steppingInterfaceName = "org.gnome.NautilusPreviewer2";
    // How long a preview waits for the previewer, which may be started for it.
    static constexpr std::chrono::milliseconds callTimeout{5000};

    // The file manager must outlive the previewer.
    explicit DesktopFilePreviewer(FileManager &fallback, QDBusConnection connection = QDBusConnection::sessionBus(),
                                  QObject *parent = nullptr);

    void setCallTimeout(std::chrono::milliseconds timeout) { m_callTimeout = timeout; }
    void preview(const QList<QUrl> &files) override;
    // The files the previewer steps through now; empty once its window closed.
    const QList<QUrl> &files() const { return m_files; }

private slots:
    void selectionEvent(const QDBusMessage &message);
    void previewerPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    QCoro::Task<void> showFile(QUrl file, bool fallBack);
    void listen();

    FileManager &m_fallback;
    QDBusConnection m_connection;
    std::chrono::milliseconds m_callTimeout = callTimeout;
    QList<QUrl> m_files;
    qsizetype m_current = 0;
    bool m_listening = false;
};
