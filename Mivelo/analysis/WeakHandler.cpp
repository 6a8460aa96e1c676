/*
 * Passes a page's messages through a rate gate to a weakly held target, and logs the first delay
 * and the first overflow.
 */
#include "analysis/WeakHandler.h"

#include <QLoggingCategory>

#include <atomic>

namespace {
std::atomic<int> liveHandlers{0};
}

WeakHandler::WeakHandler(QString name, QObject *targetObject, ScriptMessageHandler *target, QObject *parent,
                         PageMessageGate::Limits limits)
    : QObject(parent), m_name(std::move(name)), m_targetObject(targetObject), m_target(target),
      m_gate(limits, [this](const QJsonValue &message) { forward(message); })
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
    // Only the step from 0 to 1 is logged, so a flooding page gives one line of each kind.
    const qint64 delayedBefore = m_gate.delayed();
    const qint64 overflowedBefore = m_gate.overflowed();
    m_gate.post(message);
    if (delayedBefore == 0 && m_gate.delayed() == 1)
        qInfo("Page messages to \"%s\": more than %d a second; the rest wait their turn", qPrintable(m_name),
              m_gate.limits().messagesPerSecond);
    if (overflowedBefore == 0 && m_gate.overflowed() == 1)
        qInfo("Page messages to \"%s\": more than %d waiting; the excess is dropped", qPrintable(m_name),
              m_gate.limits().maxPending);
}

void WeakHandler::forward(const QJsonValue &message)
{
    // Checked again because the gate may deliver well after post() returned, and m_target is a raw
    // pointer that does not notice its object's end.
    if (m_targetObject)
        m_target->didReceiveScriptMessage(m_name, message);
}
