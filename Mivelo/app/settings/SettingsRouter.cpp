/*
 * Holds the tag of the settings pane on show; setTab() stores a tag without checking it against
 * tabs(), and does so before the signal, so receivers already read the new one.
 */
#include "app/settings/SettingsRouter.h"

SettingsRouter::SettingsRouter(QObject *parent) : QObject(parent)
{
}

SettingsRouter &SettingsRouter::shared()
{
    static SettingsRouter router;
    return router;
}

QStringList SettingsRouter::tabs()
{
    return {QString::fromLatin1(general), QString::fromLatin1(format),   QString::fromLatin1(language),
            QString::fromLatin1(engine),  QString::fromLatin1(advanced), QString::fromLatin1(updates),
            QString::fromLatin1(about)};
}

void SettingsRouter::setTab(const QString &tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    emit tabChanged();
}
