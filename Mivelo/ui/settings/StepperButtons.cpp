/*
 * Joins two tool buttons into one control that reports steps as -1 or +1 and keeps no value
 * itself; the owner applies the step and then calls setBounds.
 */
#include "ui/settings/StepperButtons.h"

#include "ui/theme/DraculaTheme.h"

#include <QHBoxLayout>
#include <QToolButton>

StepperButtons::StepperButtons(QWidget *parent)
    : QWidget(parent), m_decrease(new QToolButton(this)), m_increase(new QToolButton(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_decrease->setText(QStringLiteral("−"));
    m_increase->setText(QStringLiteral("+"));
    // This first arg call fills %1 to %3 only. %4 and %5 stay in the text for the second call,
    // which gives each button its own corners and the disabled colour.
    const QString style = QStringLiteral(
                              "QToolButton { background-color: %1; color: %2; border: 1px solid %3; min-width: 24px;"
                              " min-height: 20px; font-weight: 600; %4 }"
                              "QToolButton:pressed { background-color: %3; }"
                              "QToolButton:disabled { color: %5; }")
                              .arg(DraculaTheme::background().name(), DraculaTheme::foreground().name(),
                                   DraculaTheme::currentLine().name());
    m_decrease->setStyleSheet(
        style.arg(QStringLiteral("border-top-left-radius: 6px; border-bottom-left-radius: 6px;"), DraculaTheme::comment().name()));
    // Without a left border here, the edge between the buttons is drawn once, by the left one.
    m_increase->setStyleSheet(style.arg(QStringLiteral("border-top-right-radius: 6px; border-bottom-right-radius: 6px;"
                                                       " border-left: none;"),
                                        DraculaTheme::comment().name()));
    // Holding a button down repeats its click, so stepped is emitted again and again.
    m_decrease->setAutoRepeat(true);
    m_increase->setAutoRepeat(true);
    layout->addWidget(m_decrease);
    layout->addWidget(m_increase);
    connect(m_decrease, &QToolButton::clicked, this, [this] { emit stepped(-1); });
    connect(m_increase, &QToolButton::clicked, this, [this] { emit stepped(1); });
}

void StepperButtons::setBounds(bool canDecrease, bool canIncrease)
{
    // A disabled button sends no clicks, which is what stops the steps at a bound.
    m_decrease->setEnabled(canDecrease);
    m_increase->setEnabled(canIncrease);
}
