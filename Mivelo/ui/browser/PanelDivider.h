#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

// The line between the page and the caught-videos panel. It takes one
// pixel of the row; a grip 9 wide centred on it (4 over each neighbour)
// shows the column-resize pointer and resizes the panel: dragging left
// widens it, always within 280 to 560, measured from where the drag began.
// Every change is handed on at once.
class PanelDivider : public QWidget
{
    Q_OBJECT

public:
    static constexpr double minimumWidth = 280;
    static constexpr double maximumWidth = 560;
    static constexpr int gripWidth = 9;

    // `width` reads the panel's width; `setWidth` stores a new one.
    PanelDivider(std::function<double()> width, std::function<void(double)> setWidth, QWidget *parent = nullptr);

    // The width after a drag of `translation` (rightwards positive) that
    // began at `startWidth`.
    static double draggedWidth(double startWidth, double translation);

    QWidget *grip() const { return m_grip; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeGrip();

    std::function<double()> m_width;
    std::function<void(double)> m_setWidth;
    QPointer<QWidget> m_grip;
    std::optional<double> m_startWidth;
    double m_startX = 0;
};
