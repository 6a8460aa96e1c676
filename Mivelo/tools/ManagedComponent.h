#pragma once

#include "model/Enumeration.h"

#include <QHashFunctions>

#include <utility>

// The tools the application installs into its own "Engine" folder besides
// the download engine. allCases<ManagedComponent>() gives them in this order;
// rawValue() gives their text ("ffmpeg", "deno").
enum class ManagedComponent {
    ffmpeg, // FFmpeg, with ffprobe beside it
    deno,   // the engine's JavaScript runtime
};

template<>
struct EnumerationNames<ManagedComponent>
{
    static constexpr std::pair<ManagedComponent, const char *> cases[] = {
        {ManagedComponent::ffmpeg, "ffmpeg"},
        {ManagedComponent::deno, "deno"},
    };
};

inline size_t qHash(ManagedComponent component, size_t seed = 0) noexcept
{
    return ::qHash(int(component), seed);
}
