#include "analysis/RegexCache.h"

#include <QMutexLocker>

RegexCache &RegexCache::shared()
{
    // Created once, on first use, and never freed.
    static RegexCache *const cache = new RegexCache;
    return *cache;
}

std::optional<QRegularExpression> RegexCache::expression(const QString &pattern)
{
    QMutexLocker locker(&m_lock);
    if (const auto found = m_compiled.constFind(pattern); found != m_compiled.cend())
        return *found;
    QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::UseUnicodePropertiesOption);
    // Compiles now, inside the lock, so the copies handed out share finished code.
    expression.optimize();
    if (!expression.isValid())
        return std::nullopt;
    m_compiled.insert(pattern, expression);
    return expression;
}

qsizetype RegexCache::size() const
{
    QMutexLocker locker(&m_lock);
    return m_compiled.size();
}
