#pragma once

#include <QAbstractButton>

// An on/off switch: a checkable button drawn as a small pill with a knob,
// filled with the accent colour while on. Space and clicks toggle it.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
