#include "platform/HandOffDelivery.h"

#include "platform/DetachedProgram.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace HandOffDelivery {

namespace {

const QLatin1String programName("mivelo");

} // namespace

QString applicationProgram(const QString &besideFolder)
{
    if (!besideFolder.isEmpty()) {
        const QFileInfo beside(QDir(besideFolder).filePath(programName));
        if (beside.isFile() && beside.isExecutable())
            return beside.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(programName);
}

bool deliver(const QString &program, const QString &link)
{
    if (program.isEmpty() || !link.startsWith(QLatin1String("mivelo://")))
        return false;
    // A detached start runs the program in a session of its own: a browser
    // that ends its native host's process group once it has the answer does
    // not end the application with it.
    return DetachedProgram::start(program, {link});
}

} // namespace HandOffDelivery
