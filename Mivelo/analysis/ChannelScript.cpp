#include "analysis/ChannelScript.h"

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
        qWarning("Page scripts: cannot read %s", qPrintable(path));
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString ChannelScript::resourceText(const QString &path)
{
    static const bool registered = [] {
        initialisePageScriptResources();
        return true;
    }();
    Q_UNUSED(registered);
    return readResource(path);
}

QString ChannelScript::wrap(const QString &body)
{
    static const QString prelude = [] {
        // Qt's web channel keeps its client script as a resource of its own
        // library. Inside the function scope, a page's global "module"
        // cannot receive the client's export.
        return QStringLiteral("(function () {\nvar module = undefined;\n")
            + readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + QStringLiteral("\n;\n")
            + resourceText(QStringLiteral(":/analysis/ChannelDelivery.js")) + QStringLiteral("\n;\n");
    }();
    return prelude + body + QStringLiteral("\n})();\n");
}
