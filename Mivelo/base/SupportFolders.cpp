#include "base/SupportFolders.h"

#include <QDir>
#include <QStandardPaths>

QString supportDirectory()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Mivelo");
    QDir().mkpath(path);
    return path;
}

QString logsDirectory()
{
    const QString path = supportDirectory() + QStringLiteral("/Logs");
    QDir().mkpath(path);
    return path;
}
