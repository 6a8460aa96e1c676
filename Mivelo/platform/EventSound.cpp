/*
 * Reaches libcanberra at run time, without being linked to it. The first play() makes the one
 * attempt to load the library, resolve its functions and create a context. Only a Library that got
 * through all of this is kept; later calls use it, or return false when there is none.
 */
#include "platform/EventSound.h"

#include <QLibrary>

#include <cstdint>

// The few functions of libcanberra's C interface we call (canberra.h).
struct EventSound::Library
{
    using Create = int (*)(void **context);
    using Destroy = int (*)(void *context);
    using ChangeProperties = int (*)(void *context, ...);
    using Play = int (*)(void *context, std::uint32_t id, ...);

    QLibrary library{QStringLiteral("canberra"), 0};
    Destroy destroy = nullptr;
    Play play = nullptr;
    void *context = nullptr;

    bool load()
    {
        if (!library.load())
            return false;
        const auto create = reinterpret_cast<Create>(library.resolve("ca_context_create"));
        const auto changeProperties = reinterpret_cast<ChangeProperties>(library.resolve("ca_context_change_props"));
        destroy = reinterpret_cast<Destroy>(library.resolve("ca_context_destroy"));
        play = reinterpret_cast<Play>(library.resolve("ca_context_play"));
        // Creating comes last in this chain: a context is made only once destroy is known, so it
        // can be released.
        if (!create || !changeProperties || !destroy || !play || create(&context) != 0 || !context) {
            context = nullptr;
            return false;
        }
        changeProperties(context, "application.name", "Mivelo", "application.id", "mivelo",
                         static_cast<const char *>(nullptr));
        return true;
    }

    ~Library()
    {
        // Destroying the context stops what is still playing; it lives as
        // long as its owner, which is the whole run for the application.
        if (context)
            destroy(context);
    }
};

EventSound::EventSound() = default;

EventSound::~EventSound() = default;

bool EventSound::play(const QString &name)
{
    if (!m_loadTried) {
        // Set before the attempt, so that a failed load is not repeated for each sound.
        m_loadTried = true;
        auto library = std::make_unique<Library>();
        if (library->load())
            m_library = std::move(library);
    }
    if (!m_library || name.isEmpty())
        return false;
    const QByteArray event = name.toUtf8();
    // The null ending the property list is cast because variable arguments carry no type to
    // convert it to.
    return m_library->play(m_library->context, 0, "event.id", event.constData(), static_cast<const char *>(nullptr))
        == 0;
}
