/*
 * Turns build-time macros into text for the rest of the program; the fallbacks below make an unset
 * address, key or page an empty string instead of a compile error.
 */
#include "app/updates/BundleInfo.h"

#ifndef MIVELO_UPDATE_FEED
#define MIVELO_UPDATE_FEED ""
#endif
#ifndef MIVELO_UPDATE_PUBLIC_KEY
#define MIVELO_UPDATE_PUBLIC_KEY ""
#endif
#ifndef MIVELO_RELEASE_PAGE
#define MIVELO_RELEASE_PAGE ""
#endif

namespace BundleInfo {

QString buildText()
{
#ifdef MIVELO_BUILD
    return QStringLiteral(MIVELO_BUILD);
#else
    // Version 1.4.27 gives "27"; a version without a dot is returned whole.
    return QStringLiteral(MIVELO_VERSION).section(u'.', -1);
#endif
}

QString updateFeedAddress()
{
    return QStringLiteral(MIVELO_UPDATE_FEED);
}

QString updatePublicKey()
{
    return QStringLiteral(MIVELO_UPDATE_PUBLIC_KEY);
}

QString releasePage()
{
    return QStringLiteral(MIVELO_RELEASE_PAGE);
}

} // namespace BundleInfo
