/*
 * Hashes the same fields that operator== compares, an absent optional counting as empty.
 */
#include "analysis/SniffedMedia.h"

size_t qHash(const SniffedMedia &media, size_t seed)
{
    return qHashMulti(seed, media.url, int(media.kind), media.how, media.frameURL.value_or(QUrl()),
                      media.title.value_or(QString()), media.pageURL.value_or(QUrl()));
}
