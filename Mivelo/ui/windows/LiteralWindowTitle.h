#pragma once

#include <QString>

namespace LiteralWindowTitle {

// What to give QWidget::setWindowTitle so that the window shows `title` as
// it is: Qt takes "[*]" for the place of the unsaved-changes mark and drops
// it from the title shown, and shows a doubled "[*][*]" as one "[*]".
QString escaped(const QString &title);

} // namespace LiteralWindowTitle
