/*
 * Clamps and stores the count, passes it to the overridable publish(), then notifies observers.
 */
#include "platform/LauncherBadge.h"

#include <algorithm>

LauncherBadge::LauncherBadge(QObject *parent)
    : QObject(parent)
{
}

LauncherBadge::~LauncherBadge() = default;

void LauncherBadge::setCount(int count)
{
    count = std::max(count, 0);
    const bool changed = count != m_count;
    if (!changed && m_published)
        return;
    m_count = count;
    m_published = true;
    publish(count);
    // A first setCount(0) publishes but emits nothing, since m_count was already 0; observers are
    // told after publishing.
    if (changed)
        emit countChanged(count);
}

QString LauncherBadge::toolTip() const
{
    if (m_count <= 0)
        return QStringLiteral("Mivelo");
    if (m_count == 1)
        return tr("Mivelo: 1 download attivo");
    return tr("Mivelo: %n download attivi", nullptr, m_count);
}

void LauncherBadge::publish(int)
{
}
