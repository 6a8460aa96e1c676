/*
 * Answers domain questions from one shared libpsl list, loaded on first use. Without a list, site
 * treats each host as its own site.
 */
#include "browser/PublicSuffixList.h"

#include <QHostAddress>

#include <libpsl.h>

namespace {

const psl_ctx_t *suffixList()
{
    static const psl_ctx_t *shared = [] {
        const psl_ctx_t *latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return shared;
}

} // namespace

bool PublicSuffixList::isPublicSuffix(const QString &domain)
{
    // Without a list, a single label such as "com" counts as a suffix, but "co.uk" does not.
    if (!suffixList())
        return !domain.contains(QLatin1Char('.'));
    return psl_is_public_suffix(suffixList(), domain.toUtf8().constData()) != 0;
}

QString PublicSuffixList::site(const QString &host)
{
    const QString lower = host.toLower();
    if (lower.isEmpty() || !QHostAddress(lower).isNull() || !suffixList())
        return lower;
    const QByteArray encoded = lower.toUtf8();
    const char *registrable = psl_registrable_domain(suffixList(), encoded.constData());
    return registrable ? QString::fromUtf8(registrable) : lower;
}

bool PublicSuffixList::sameSite(const QString &a, const QString &b)
{
    // Two empty hosts would compare equal, hence the first test.
    return !a.isEmpty() && site(a) == site(b);
}

QString PublicSuffixList::bareDomain(const QString &domain)
{
    const QString text = domain.toLower();
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start] == QLatin1Char('.'))
        ++start;
    while (end > start && text[end - 1] == QLatin1Char('.'))
        --end;
    return text.mid(start, end - start);
}

bool PublicSuffixList::isWithin(const QString &host, const QString &domain)
{
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}
