#pragma once

class QWidget;

namespace WindowFront {

// Shows a window in front of the others and gives it the keyboard: a
// minimised window comes back at its normal size.
void bringForward(QWidget *window);

} // namespace WindowFront
