#include "ui/main_window/ThumbnailLoader.h"

ThumbnailLoader::ThumbnailLoader(QObject *parent)
    : PictureLoader({.keptSize = QSize(keptWidth, keptHeight), .cachedPictures = 0, .localFiles = true}, parent)
{
}
