#include "model/MediaKind.h"

#include <QCoreApplication>

QString mediaKindName(MediaKind kind)
{
    return rawValue(kind);
}

std::optional<MediaKind> mediaKindFromName(const QString &name)
{
    return fromRawValue<MediaKind>(name);
}

QString label(MediaKind kind)
{
    switch (kind) {
    case MediaKind::extractor:
        return QCoreApplication::translate("MediaKind", "Pagina");
    case MediaKind::direct:
        return QCoreApplication::translate("MediaKind", "File");
    case MediaKind::hls:
        return QStringLiteral("HLS");
    case MediaKind::dash:
        return QStringLiteral("DASH");
    }
    return {};
}
