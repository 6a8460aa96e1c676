#include "model/MediaKind.h"

QString mediaKindName(MediaKind kind)
{
    switch (kind) {
    case MediaKind::extractor:
        return QStringLiteral("extractor");
    case MediaKind::direct:
        return QStringLiteral("direct");
    case MediaKind::hls:
        return QStringLiteral("hls");
    case MediaKind::dash:
        return QStringLiteral("dash");
    }
    return QStringLiteral("extractor");
}

std::optional<MediaKind> mediaKindFromName(const QString &name)
{
    for (MediaKind kind : {MediaKind::extractor, MediaKind::direct, MediaKind::hls, MediaKind::dash}) {
        if (mediaKindName(kind) == name)
            return kind;
    }
    return std::nullopt;
}
