/*
 * Turns media kinds into their stored names and back.
 */
#include "model/MediaKind.h"

QString mediaKindName(MediaKind kind)
{
    return rawValue(kind);
}

std::optional<MediaKind> mediaKindFromName(const QString &name)
{
    return fromRawValue<MediaKind>(name);
}
