#pragma once

#include <QObject>
#include <QString>

// The count of active downloads on the application's launcher icon (the
// dock or task bar), and the tool tip of the tray icon that repeats it.
//
// This base class keeps the count and tells observers about it; it shows
// nothing by itself, so tests and desktops without a launcher use it as it
// is. A desktop's layer overrides publish() (UnityLauncherBadge).
class LauncherBadge : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit LauncherBadge(QObject *parent = nullptr);
    ~LauncherBadge() override;

    int count() const { return m_count; }
    // Shows `count` on the launcher icon; 0 hides the badge (a negative
    // count counts as 0). Only a real change is published, except that the
    // first call always is, so a badge left over from an earlier run goes.
    void setCount(int count);

    // The tray icon's tool tip: "Mivelo", with the number of active
    // downloads while there are some.
    QString toolTip() const;

signals:
    void countChanged(int count);

protected:
    // Hands the count to the desktop; 0 means no badge. Does nothing here.
    virtual void publish(int count);

private:
    int m_count = 0;
    bool m_published = false;
};
