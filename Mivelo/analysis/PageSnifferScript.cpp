#include "analysis/PageSnifferScript.h"

#include <QFile>
#include <QtGlobal>

// Resources of a static library are registered by hand, outside any namespace.
static void initialisePageScriptResources()
{
    Q_INIT_RESOURCE(page_scripts);
}

namespace {

QString readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("Page sniffer: cannot read %s", qPrintable(path));
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString PageSnifferScript::snifferText()
{
    static const QString text = [] {
        initialisePageScriptResources();
        return readResource(QStringLiteral(":/analysis/PageSniffer.js"));
    }();
    return text;
}

QString PageSnifferScript::source()
{
    static const QString text = [] {
        // Qt's web channel keeps its client script as a resource of its own
        // library. Inside the function scope below, a page's global "module"
        // cannot receive the client's export.
        const QString channel = readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        return QStringLiteral("(function () {\nvar module = undefined;\n") + channel
            + QStringLiteral("\n;\n") + snifferText() + QStringLiteral("\n})();\n");
    }();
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
    return QStringLiteral("window.__miveloPoke && window.__miveloPoke()");
}

QString PageSnifferScript::scanCall()
{
    return QStringLiteral("window.__miveloScan ? window.__miveloScan() : null");
}
