/*
 * Sets up a PictureLoader with the sheet's limits and hands out one shared instance.
 */
#include "ui/add_sheet/SheetThumbnails.h"

#include "model/NetworkSettings.h"
#include "platform/UserDefaults.h"

SheetThumbnails::SheetThumbnails(QObject *parent)
    : PictureLoader({.keptSize = QSize(keptWidth, keptHeight), .cachedPictures = cachedPictures, .localFiles = false},
                    NetworkSettings::proxyRoutes(UserDefaults::standard()), parent)
{
}

SheetThumbnails &SheetThumbnails::shared()
{
    // Created on first use and never deleted, so no destructor runs at exit.
    static SheetThumbnails *const instance = new SheetThumbnails;
    return *instance;
}
