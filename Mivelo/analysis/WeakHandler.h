#pragma once

#include "analysis/PageMessageGate.h"
#include "analysis/ScriptMessageHandler.h"

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>

#include <type_traits>

// The channel object a page's scripts post to under one handler name. It is
// what the page's web channel holds; it forwards each message that its gate
// admits to its target, at the gate's pace, and holds that target only
// weakly: once the target is gone, messages are dropped. Lives on the main
// thread.
//
//   auto *handler = new WeakHandler(QStringLiteral("mivelo"), sniffer, channel);
//   channel->registerObject(handler->name(), handler);
class WeakHandler : public QObject
{
    Q_OBJECT

public:
    // `target` is a QObject that is also a ScriptMessageHandler.
    template<typename Target>
    WeakHandler(QString name, Target *target, QObject *parent = nullptr,
                PageMessageGate::Limits limits = PageMessageGate::Limits{})
        : WeakHandler(std::move(name), static_cast<QObject *>(target), static_cast<ScriptMessageHandler *>(target),
                      parent, limits)
    {
        static_assert(std::is_base_of_v<QObject, Target> && std::is_base_of_v<ScriptMessageHandler, Target>);
    }
    ~WeakHandler() override;

    const QString &name() const { return m_name; }
    const PageMessageGate &gate() const { return m_gate; }
    PageMessageGate &gate() { return m_gate; }

    // The one method a page may call: one message, as one JSON value.
    Q_INVOKABLE void post(const QJsonValue &message);

    // Handlers alive in the process (for leak checks).
    static int liveCount();

private:
    WeakHandler(QString name, QObject *targetObject, ScriptMessageHandler *target, QObject *parent,
                PageMessageGate::Limits limits);
    void forward(const QJsonValue &message);

    QString m_name;
    QPointer<QObject> m_targetObject;
    ScriptMessageHandler *m_target;
    PageMessageGate m_gate;
};
