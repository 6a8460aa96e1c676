#include "analysis/WeakHandler.h"

#include <QLoggingCategory>

#include <atomic>

namespace {
std::atomic<int> liveHandlers{0};
}

WeakHandler::WeakHandler(QString name, QObject *targetObject, ScriptMessageHandler *target, QObject *parent,
                         PageMessageGate::Limits limits)
    : QObject(parent), m_name(std::move(name)), m_targetObject(targetObject), m_target(target), m_gate(limits)
{
    ++liveHandlers;
}

WeakHandler::~WeakHandler()
{
    --liveHandlers;
}

int WeakHandler::liveCount()
{
    return liveHandlers.load();
}

void WeakHandler::post(const QJsonValue &message)
{
    if (!m_targetObject)
        return;
    const qint64 throttledBefore = m_gate.throttled();
    if (!m_gate.admit(message)) {
        if (throttledBefore == 0 && m_gate.throttled() == 1)
            qInfo("Page messages to \"%s\": more than %d a second; the excess is dropped", qPrintable(m_name),
                  m_gate.limits().messagesPerSecond);
        return;
    }
    m_target->didReceiveScriptMessage(m_name, message);
}
