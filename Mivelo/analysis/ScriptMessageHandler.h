#pragma once

#include <QJsonValue>
#include <QString>

// Receives the messages a page's scripts post to one named handler ("mivelo",
// "miveloStatus"), on the main thread, after the page's gate admitted them.
// Implemented by the deep scan's sniffer and by the browser's models; reached
// through a WeakHandler, which never keeps it alive.
class ScriptMessageHandler
{
public:
    virtual ~ScriptMessageHandler() = default;
    virtual void didReceiveScriptMessage(const QString &handlerName, const QJsonValue &body) = 0;
};
