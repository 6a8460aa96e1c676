#include "analysis/CookieExporter.h"

namespace {

// The browser keeps no cookies yet: every run goes without.
class NoCookies final : public CookieExporter
{
public:
    QCoro::Task<std::optional<QUrl>> exportCookies(QUrl) override { co_return std::nullopt; }
};

} // namespace

CookieExporter &CookieExporter::standard()
{
    static NoCookies exporter;
    return exporter;
}
