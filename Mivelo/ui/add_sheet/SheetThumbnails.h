#pragma once

#include "base/PictureLoader.h"

// The pictures of the videos an analysis found, for the add sheet: web
// addresses only, and a bounded cache of pictures at the size of the sheet's
// largest thumbnail, fetched through the proxy of the standard store's
// settings. One instance serves the whole application.
class SheetThumbnails : public PictureLoader
{
    Q_OBJECT

public:
    // Pictures kept in the cache.
    static constexpr int cachedPictures = 96;
    static constexpr int keptWidth = 352;
    static constexpr int keptHeight = 198;

    explicit SheetThumbnails(QObject *parent = nullptr);

    // The application's one instance.
    static SheetThumbnails &shared();
};
