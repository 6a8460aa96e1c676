/*
 * Builds the injected script in steps: snifferText() loads the resource, source() wraps it and
 * script() adds the injection settings. Both texts sit in function statics, so each is made once.
 */
#include "analysis/PageSnifferScript.h"

#include "analysis/ChannelScript.h"

QString PageSnifferScript::snifferText()
{
    static const QString text = ChannelScript::resourceText(QStringLiteral(":/analysis/PageSniffer.js"));
    return text;
}

QString PageSnifferScript::source()
{
    static const QString text = ChannelScript::wrap(snifferText());
    return text;
}

QWebEngineScript PageSnifferScript::script()
{
    QWebEngineScript script;
    script.setName(QString::fromLatin1(scriptName));
    script.setSourceCode(source());
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    return script;
}

QString PageSnifferScript::pokeCall()
{
    // In a frame without the sniffer's global this evaluates to undefined instead of throwing.
    return QStringLiteral("window.__miveloPoke && window.__miveloPoke()");
}

QString PageSnifferScript::scanCall()
{
    return QStringLiteral("window.__miveloScan ? window.__miveloScan() : null");
}
