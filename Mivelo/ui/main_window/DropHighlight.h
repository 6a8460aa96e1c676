#pragma once

#include <QWidget>

// Laid over the download list while an acceptable drag hovers over the
// window: a dashed orange frame on a faint orange wash, with "Rilascia qui
// URL o File Video" in a dark capsule in the middle. Takes no clicks and no
// drops: the drop target underneath receives them.
class DropHighlight : public QWidget
{
    Q_OBJECT

public:
    explicit DropHighlight(QWidget *parent = nullptr);

    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
