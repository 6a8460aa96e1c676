#pragma once

#include <QWidget>

class QHBoxLayout;
class QToolButton;

// A group of toolbar buttons on one faint glass capsule: icon-only buttons
// of 30 × 30 with 2 between them, 3 of padding at the ends, 34 high. Each
// button's text is its tool tip and accessible name.
class ToolbarCapsule : public QWidget
{
    Q_OBJECT

public:
    explicit ToolbarCapsule(QWidget *parent = nullptr);

    // Adds a button with the symbol of the icon map.
    QToolButton *addButton(const QString &symbol, const QString &title, const QString &help);
    static void setSymbol(QToolButton *button, const QString &symbol);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_row;
};
