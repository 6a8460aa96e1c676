#pragma once

#include "base/PictureLoader.h"

// The pictures of download rows: web addresses and local files, scaled down
// to the row's size and kept for the session; the web ones come through the
// proxy of the standard store's settings.
class ThumbnailLoader : public PictureLoader
{
    Q_OBJECT

public:
    // Pictures are kept at this size (twice the row's, for sharp screens).
    static constexpr int keptWidth = 192;
    static constexpr int keptHeight = 108;

    explicit ThumbnailLoader(QObject *parent = nullptr);
};
