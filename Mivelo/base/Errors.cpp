#include "base/Errors.h"

const char *MiveloError::what() const noexcept
{
    try {
        if (m_what.isEmpty())
            m_what = description().toUtf8();
        return m_what.constData();
    } catch (...) {
        return "Mivelo error";
    }
}
