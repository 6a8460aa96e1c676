#include "analysis/PageMessageGate.h"

#include <QJsonObject>

PageMessageGate::PageMessageGate(Limits limits) : m_limits(limits)
{
}

bool PageMessageGate::isWellFormed(const QJsonValue &message) const
{
    if (!message.isObject())
        return false;
    const QJsonObject object = message.toObject();
    if (object.size() > m_limits.maxKeys)
        return false;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().size() > m_limits.maxKeyLength)
            return false;
        const QJsonValue value = it.value();
        switch (value.type()) {
        case QJsonValue::String:
            if (value.toString().size() > m_limits.maxTextLength)
                return false;
            break;
        case QJsonValue::Bool:
        case QJsonValue::Double:
        case QJsonValue::Null:
            break;
        default:
            return false;
        }
    }
    return true;
}

bool PageMessageGate::admit(const QJsonValue &message)
{
    return admit(message, std::chrono::steady_clock::now());
}

bool PageMessageGate::admit(const QJsonValue &message, std::chrono::steady_clock::time_point now)
{
    if (now - m_windowStart >= std::chrono::seconds(1)) {
        m_windowStart = now;
        m_inWindow = 0;
    }
    if (m_inWindow >= m_limits.messagesPerSecond) {
        ++m_dropped;
        ++m_throttled;
        return false;
    }
    // A malformed message uses up allowance too: a page cannot flood the
    // checks themselves either.
    ++m_inWindow;
    if (!isWellFormed(message)) {
        ++m_dropped;
        return false;
    }
    return true;
}
