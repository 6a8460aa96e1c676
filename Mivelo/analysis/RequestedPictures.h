#pragma once

#include "analysis/AddressSet.h"

// The addresses one page's engine requested as pictures (images, players'
// posters, backgrounds, site icons), as the page's MediaRequestInterceptor
// hears them. The page sniffer script takes what a player loads for its
// video, but it cannot always tell a poster from the video: the engine may
// read a poster ahead of the parser, before its player is in the document,
// and a player in a shadow tree is in none of the document's lists. The
// engine's request said "picture" before any report of it could come, so the
// deep scan and the built-in browser drop the script's reports of the
// addresses kept here. Keeps the newest maxKept addresses (a page that
// scrolls through thousands of pictures stays bounded). Main thread.
//
//   RequestedPictures pictures;
//   interceptor->setPictureListener([&](const QUrl &url) { pictures.add(url); });
//   if (pictures.contains(media.url)) return; // a poster, not the video
class RequestedPictures : public AddressSet
{
};
