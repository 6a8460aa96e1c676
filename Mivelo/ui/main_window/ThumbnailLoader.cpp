/*
 * Configures the inherited picture loader with the kept size, local files and proxy routes
 * obtained at construction.
 */
#include "ui/main_window/ThumbnailLoader.h"

#include "model/NetworkSettings.h"
#include "platform/UserDefaults.h"

ThumbnailLoader::ThumbnailLoader(QObject *parent)
    : PictureLoader({.keptSize = QSize(keptWidth, keptHeight), .cachedPictures = 0, .localFiles = true},
                    NetworkSettings::proxyRoutes(UserDefaults::standard()), parent)
{
}
