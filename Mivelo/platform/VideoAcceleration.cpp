/*
 * Opens a render node, starts VA-API on it and goes through the profiles the driver lists, asking
 * hasEntrypoint() about those that matter here. The flags start as false and are set only by a
 * positive answer, so each early return or failed call means "cannot". system() keeps the first
 * answer for the default node.
 */
#include "platform/VideoAcceleration.h"

#include <QFile>

#include <va/va.h>
#include <va/va_drm.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

// VA-API's messages would go to standard error; the query says nothing.
void quiet(void *, const char *) {}

// One match is enough: a profile may be listed without the wanted direction, such as HEVC that is
// decoded but not encoded.
bool hasEntrypoint(VADisplay display, VAProfile profile, std::initializer_list<VAEntrypoint> wanted)
{
    const int most = vaMaxNumEntrypoints(display);
    if (most <= 0)
        return false;
    // The query is not told the buffer's size, so the buffer must hold the maximum the driver
    // names.
    std::vector<VAEntrypoint> entrypoints(static_cast<size_t>(most));
    int count = 0;
    if (vaQueryConfigEntrypoints(display, profile, entrypoints.data(), &count) != VA_STATUS_SUCCESS)
        return false;
    // Drops the unused tail, whose zeros could be mistaken for real entrypoints; the clamp keeps a
    // strange count within the buffer.
    entrypoints.resize(size_t(std::clamp(count, 0, most)));
    return std::any_of(entrypoints.cbegin(), entrypoints.cend(), [&](VAEntrypoint entrypoint) {
        return std::find(wanted.begin(), wanted.end(), entrypoint) != wanted.end();
    });
}

} // namespace

VideoAcceleration::Capabilities VideoAcceleration::query(const QString &path)
{
    Capabilities capabilities;
    capabilities.renderNode = path;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return capabilities;
    VADisplay display = vaGetDisplayDRM(fd);
    if (!display) {
        ::close(fd);
        return capabilities;
    }
    // Set before vaInitialize(), which loads the driver and may already report messages.
    vaSetErrorCallback(display, quiet, nullptr);
    vaSetInfoCallback(display, quiet, nullptr);
    int major = 0;
    int minor = 0;
    if (vaInitialize(display, &major, &minor) == VA_STATUS_SUCCESS) {
        const int most = vaMaxNumProfiles(display);
        // A negative maximum would turn into a huge size when cast, so it becomes 0 first.
        std::vector<VAProfile> profiles(static_cast<size_t>(std::max(most, 0)));
        int count = 0;
        if (most > 0 && vaQueryConfigProfiles(display, profiles.data(), &count) == VA_STATUS_SUCCESS) {
            profiles.resize(size_t(std::clamp(count, 0, most)));
            for (VAProfile profile : profiles) {
                switch (profile) {
                case VAProfileAV1Profile0:
                case VAProfileAV1Profile1:
                    // Two profiles share this flag, so a "no" from the second must not erase a
                    // "yes" from the first.
                    capabilities.decodesAV1 =
                        capabilities.decodesAV1 || hasEntrypoint(display, profile, {VAEntrypointVLD});
                    break;
                case VAProfileHEVCMain:
                    // Full and low-power encoding are separate entrypoints, and some hardware
                    // offers only one of them.
                    capabilities.encodesHEVC =
                        hasEntrypoint(display, profile, {VAEntrypointEncSlice, VAEntrypointEncSliceLP});
                    break;
                case VAProfileHEVCMain10:
                    capabilities.encodesHEVC10 =
                        hasEntrypoint(display, profile, {VAEntrypointEncSlice, VAEntrypointEncSliceLP});
                    break;
                default:
                    break;
                }
            }
        }
    }
    // Needed after a failed vaInitialize() too, since the display exists already. The descriptor
    // is closed last because the display works through it.
    vaTerminate(display);
    ::close(fd);
    return capabilities;
}

const VideoAcceleration::Capabilities &VideoAcceleration::system()
{
    // A failed query is kept as well: a driver installed later is noticed only by a new process.
    static const Capabilities capabilities = query(QString::fromLatin1(defaultRenderNode));
    return capabilities;
}
