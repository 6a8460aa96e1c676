/*
 * Pairs a hash set for lookup with a queue for eviction order, changed together so both hold the
 * same keys.
 */
#include "analysis/AddressSet.h"

QString AddressSet::key(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

void AddressSet::add(const QUrl &url)
{
    if (!url.isValid())
        return;
    QString address = key(url);
    // A repeat keeps its old place in the queue, so re-adding does not delay eviction.
    if (m_keys.contains(address))
        return;
    if (m_order.size() >= maxKept)
        m_keys.remove(m_order.dequeue());
    m_keys.insert(address);
    m_order.enqueue(std::move(address));
}

bool AddressSet::contains(const QUrl &url) const
{
    return url.isValid() && m_keys.contains(key(url));
}

void AddressSet::clear()
{
    m_keys.clear();
    m_order.clear();
}
