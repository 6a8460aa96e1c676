#pragma once

#include "app/updates/Updater.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QObject>

#include <optional>

// What the settings' update pane shows and changes: the updater's two
// automatic settings (read once, when the pane is made; written at each
// change), the installed version, the time of the last check and the
// "Controlla ora" button. Without an update controller the pane says that
// updates are not active in this build. The note on critical updates is
// always there, and says what this build does about them.
//
// Main thread only.
class UpdateSettingsModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool checks READ checks WRITE setChecks NOTIFY changed)
    Q_PROPERTY(bool downloads READ downloads WRITE setDownloads NOTIFY changed)

public:
    explicit UpdateSettingsModel(Updater &updater, QObject *parent = nullptr);

    bool hasController() const { return m_updater.controller() != nullptr; }
    bool checks() const { return m_checks; }
    void setChecks(bool on);
    bool downloads() const { return m_downloads; }
    void setDownloads(bool on);
    // The download switch is usable only while automatic checks are on.
    bool downloadsEnabled() const { return m_checks; }
    const std::optional<QDateTime> &lastCheck() const { return m_lastCheck; }

    // Reads the last check's date again (the pane came on screen).
    void refreshLastCheck();
    // "Controlla ora".
    void checkNow();

    QString footer() const;
    // "Mai", or the time of the last check told relative to `now`.
    QString lastCheckText(const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
    static QString relativeTime(const QDateTime &date, const QDateTime &now);
    static QString inactiveText();
    static QString criticalTitle();
    // Whether this build looks for critical updates: it has an update feed
    // whose status the required-update gate polls.
    bool checksCriticalUpdates() const;
    // Whether this build asks Mivelo's website for updates at all (ordinary
    // or critical ones).
    bool checksForUpdates() const { return hasController() || checksCriticalUpdates(); }
    // What this build does about critical updates: checked at launch and
    // every 6 hours with a feed; not at all without one.
    QString criticalText() const;

signals:
    void changed();

private:
    Updater &m_updater;
    bool m_checks = false;
    bool m_downloads = false;
    std::optional<QDateTime> m_lastCheck;
};
