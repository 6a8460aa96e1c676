#include "ui/add_sheet/SheetThumbnails.h"

SheetThumbnails::SheetThumbnails(QObject *parent)
    : PictureLoader({.keptSize = QSize(keptWidth, keptHeight), .cachedPictures = cachedPictures, .localFiles = false},
                    parent)
{
}

SheetThumbnails &SheetThumbnails::shared()
{
    static SheetThumbnails *const instance = new SheetThumbnails;
    return *instance;
}
