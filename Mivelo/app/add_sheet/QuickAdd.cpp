/*
 * Resolves typed text to one address. A bare host and path gets the https scheme and must pass
 * Qt's strict parsing before normalisation, so malformed input yields none.
 */
#include "app/add_sheet/QuickAdd.h"

#include "app/shell/AppModel.h"

std::optional<QUrl> QuickAdd::resolvedURL(const QString &text)
{
    const QList<QUrl> urls = AppModel::urlsInText(text);
    if (!urls.isEmpty())
        return urls.constFirst();
    const QString trimmed = text.trimmed();
    if (trimmed.contains(u'.') && !trimmed.contains(u' ')) {
        const QString address = QStringLiteral("https://") + trimmed;
        if (!QUrl(address, QUrl::StrictMode).isValid())
            return std::nullopt;
        return AppModel::normalizedURL(address);
    }
    return std::nullopt;
}
