/*
 * Holds the process-wide choice of cookie exporter as a plain pointer to an object owned
 * elsewhere. While nothing is installed, callers share one fallback exporter whose task finishes
 * without a cookie file.
 */
#include "analysis/CookieExporter.h"

namespace {

// The browser keeps no cookies yet: every run goes without.
class NoCookies final : public CookieExporter
{
public:
    QCoro::Task<std::optional<QUrl>> exportCookies(QUrl) override { co_return std::nullopt; }
};

CookieExporter *&installedExporter()
{
    static CookieExporter *installed = nullptr;
    return installed;
}

} // namespace

CookieExporter &CookieExporter::standard()
{
    static NoCookies none;
    CookieExporter *installed = installedExporter();
    return installed ? *installed : none;
}

void CookieExporter::setStandard(CookieExporter &exporter)
{
    installedExporter() = &exporter;
}
