/*
 * Installs one logging rule, replacing those of an earlier setFilterRules() call.
 */
#include "platform/WebEngineLogging.h"

#include <QLoggingCategory>
#include <QString>

void WebEngineLogging::quietStartReport()
{
    QLoggingCategory::setFilterRules(QString::fromLatin1(quietRules));
}
