#pragma once

#include "support/IsolatedEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QWidget>

namespace TestSupport {

// The folder the window tests put their pictures in: "screenshots" in the
// build folder, beside the test cache.
inline QString screenshotFolder()
{
    const QString folder = QDir::cleanPath(testCacheDirectory() + QStringLiteral("/../screenshots"));
    QDir().mkpath(folder);
    return folder;
}

// Renders the widget, once pending events have run, into the folder.
inline bool saveScreenshot(QWidget *widget, const QString &name)
{
    QCoreApplication::processEvents();
    return widget->grab().save(screenshotFolder() + QLatin1Char('/') + name);
}

} // namespace TestSupport
