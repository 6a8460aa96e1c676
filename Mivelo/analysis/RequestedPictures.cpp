#include "analysis/RequestedPictures.h"

QString RequestedPictures::key(const QUrl &url)
{
    // A fragment never leaves the page: the request and the script's report
    // of one picture differ at most there.
    return url.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

void RequestedPictures::add(const QUrl &url)
{
    if (!url.isValid())
        return;
    QString address = key(url);
    if (m_keys.contains(address))
        return;
    if (m_order.size() >= maxKept)
        m_keys.remove(m_order.dequeue());
    m_keys.insert(address);
    m_order.enqueue(std::move(address));
}

bool RequestedPictures::contains(const QUrl &url) const
{
    return url.isValid() && m_keys.contains(key(url));
}
