#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Which pane the settings window shows. One instance, shared(), lives for the
// whole process and starts on "general"; whatever opens the settings on a
// pane sets `tab` first and then asks the window to show itself. The window
// follows `tab` and writes the user's own tab choice back, so it reopens on
// the pane last shown.
//
// Main thread only.
class SettingsRouter final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY tabChanged)

public:
    static constexpr auto general = "general";
    static constexpr auto format = "format";
    static constexpr auto language = "language";
    static constexpr auto engine = "engine";
    static constexpr auto advanced = "advanced";
    static constexpr auto updates = "updates";
    static constexpr auto about = "about";

    explicit SettingsRouter(QObject *parent = nullptr);

    static SettingsRouter &shared();

    // Every tab tag, in the order the window shows them.
    static QStringList tabs();

    const QString &tab() const { return m_tab; }
    // A value equal to the current one notifies nobody.
    void setTab(const QString &tab);

signals:
    void tabChanged();

private:
    QString m_tab = QString::fromLatin1(general);
};
