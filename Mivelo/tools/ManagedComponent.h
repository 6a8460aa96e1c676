#pragma once

#include "base/Enumeration.h"

#include <QHashFunctions>

// The tools the application installs into its own "Engine" folder besides
// the download engine. allCases<ManagedComponent>() gives them in this order;
// rawValue() gives their text ("ffmpeg", "deno").
enum class ManagedComponent {
    ffmpeg, // FFmpeg, with ffprobe beside it
    deno,   // the engine's JavaScript runtime
};

template<>
struct EnumerationCases<ManagedComponent>
{
    static constexpr const char *context = "ManagedComponent";
    static constexpr EnumerationCase<ManagedComponent> cases[] = {
        {ManagedComponent::ffmpeg, "ffmpeg"},
        {ManagedComponent::deno, "deno"},
    };
};

inline size_t qHash(ManagedComponent component, size_t seed = 0) noexcept
{
    return ::qHash(int(component), seed);
}
