/*
 * Shows a short red failure notice beside a small question-mark button and builds the explanation
 * on demand. setFailure stores the title and details, and togglePopover reads them when it creates
 * the popup. The guarded pointer to that popup tells the next call whether to close it or to build
 * a new one.
 */
#include "ui/settings/FailureLabel.h"

#include "ui/settings/SettingsForm.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

FailureLabel::FailureLabel(QWidget *parent) : QWidget(parent), m_question(new QToolButton(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *text = new QLabel(tr("Non riuscito"));
    text->setTextFormat(Qt::PlainText);
    SettingsForm::setTextColor(text, DraculaTheme::red());
    layout->addWidget(text);
    m_question->setText(QStringLiteral("?"));
    m_question->setAutoRaise(true);
    m_question->setCursor(Qt::PointingHandCursor);
    m_question->setToolTip(tr("Perché non è riuscito"));
    m_question->setAccessibleName(tr("Perché non è riuscito"));
    m_question->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: 1px solid %1; border-radius: 8px;"
                                             " min-width: 14px; max-width: 14px; min-height: 14px; max-height: 14px;"
                                             " font-size: 10px; font-weight: 700; padding: 0; }")
                                  .arg(DraculaTheme::secondaryText().name(QColor::HexArgb)));
    layout->addWidget(m_question);
    connect(m_question, &QToolButton::clicked, this, &FailureLabel::togglePopover);
}

// Stores the texts for the next opening. A popover that is already open keeps its text, since the
// labels are filled in togglePopover.
void FailureLabel::setFailure(const QString &title, const QString &details)
{
    m_title = title;
    m_details = details;
}

void FailureLabel::togglePopover()
{
    if (m_popover) {
        m_popover->close();
        return;
    }
    // Qt closes a popup window on a click elsewhere, and closing deletes this one. m_popover then
    // turns null by itself, so no handler has to reset it.
    auto *popover = new QFrame(this, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setObjectName(QStringLiteral("failurePopover"));
    popover->setStyleSheet(QStringLiteral("#failurePopover { background-color: %1; border: 1px solid %2; border-radius: 10px; }")
                               .arg(DraculaTheme::panel().name(), DraculaTheme::currentLine().name()));
    auto *layout = new QVBoxLayout(popover);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(12);
    auto *symbol = new QLabel;
    symbol->setPixmap(IconMap::pixmap(QStringLiteral("exclamationmark.triangle.fill"), DraculaTheme::red(), 30,
                                      devicePixelRatioF()));
    layout->addWidget(symbol);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto *title = new QLabel(m_title);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    auto *details = SettingsForm::secondaryLabel(m_details, false);
    details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    texts->addWidget(title);
    texts->addWidget(details);
    layout->addLayout(texts);
    // 260 pixels for the texts plus the 32-pixel margin on both sides, 324 in all. The width is
    // fixed before adjustSize so that the height is computed for the wrapped text.
    popover->setFixedWidth(260 + 64);
    popover->adjustSize();
    // A popup is placed in screen coordinates, hence mapToGlobal. At a width of 324 its left edge
    // lies 162 pixels left of the button's centre.
    const QPoint below = m_question->mapToGlobal(QPoint(m_question->width() / 2, m_question->height() + 4));
    popover->move(below.x() - popover->width() / 2, below.y());
    m_popover = popover;
    popover->show();
}
