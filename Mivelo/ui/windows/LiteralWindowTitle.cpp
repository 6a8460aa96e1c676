/*
 * Doubles each "[*]" in a title: "Draft[*]" becomes "Draft[*][*]".
 */
#include "ui/windows/LiteralWindowTitle.h"

QString LiteralWindowTitle::escaped(const QString &title)
{
    QString text = title;
    return text.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
}
