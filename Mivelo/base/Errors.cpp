/*
 * Gives errors a C string for what() and recognises a cancellation held in an exception pointer.
 */
#include "base/Errors.h"

const char *MiveloError::what() const noexcept
{
    try {
        // Kept in the member so that the pointer returned outlives this call.
        if (m_what.isEmpty())
            m_what = description().toUtf8();
        return m_what.constData();
    } catch (...) {
        return "Mivelo error";
    }
}

bool isCancellation(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError &) {
        return true;
    } catch (...) {
    }
    return false;
}
