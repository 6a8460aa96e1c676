/*
 * Stacks a symbol, a title, a description and a row of buttons in a column that stretches at both
 * ends keep centred. The description has two forms that replace each other: a plain label filled
 * by setContent(), and a selectable label in a scroll area filled by setMessage(). setContent()
 * hides the message, so a caller that wants one calls setMessage() afterwards.
 */
#include "ui/add_sheet/SheetEmptyState.h"

#include "ui/add_sheet/SheetStyle.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

SheetEmptyState::SheetEmptyState(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(40, 20, 40, 20);
    column->setSpacing(10);
    column->addStretch(1);
    m_symbol = new QLabel(this);
    m_symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(m_symbol);
    m_title = SheetStyle::plainLabel(QString(), this);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_title->setFont(SheetStyle::scaled(m_title->font(), 1.35, QFont::Bold));
    column->addWidget(m_title);
    m_description = SheetStyle::plainLabel(QString(), this);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    SheetStyle::setTextColor(m_description, DraculaTheme::secondaryText());
    column->addWidget(m_description);

    m_messageArea = new QScrollArea(this);
    m_messageArea->setFrameShape(QFrame::NoFrame);
    // The label follows the viewport's width, so its text wraps and needs vertical scrolling only.
    m_messageArea->setWidgetResizable(true);
    m_messageArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_messageArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_messageArea->setMaximumHeight(maximumMessageHeight);
    m_message = SheetStyle::plainLabel(QString(), m_messageArea);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setFont(SheetStyle::scaled(m_message->font(), 0.95));
    SheetStyle::setTextColor(m_message, DraculaTheme::secondaryText());
    m_messageArea->setWidget(m_message);
    m_messageArea->hide();
    column->addWidget(m_messageArea);

    m_actions = new QHBoxLayout;
    m_actions->setSpacing(12);
    // Two stretches with nothing between them yet: buttons go in before the second, which keeps
    // them centred.
    m_actions->addStretch(1);
    m_actions->addStretch(1);
    column->addSpacing(4);
    column->addLayout(m_actions);
    column->addStretch(1);
}

void SheetEmptyState::setContent(const QString &symbol, const QString &title, const QString &description)
{
    m_symbol->setPixmap(IconMap::pixmap(symbol, DraculaTheme::tertiaryText(), 44, devicePixelRatioF()));
    m_title->setText(title);
    m_description->setText(description);
    m_description->setVisible(!description.isEmpty());
    m_messageArea->hide();
}

void SheetEmptyState::setMessage(const QString &message)
{
    m_description->hide();
    m_message->setText(message);
    m_messageArea->show();
    // A wrapped text's height depends on its width, and before the first layout the viewport can
    // be very narrow, so at least 200 is assumed. A text 50 high gives an area of 54; one of 300
    // is held at 120 and scrolls.
    const int height = m_message->heightForWidth(std::max(200, m_messageArea->viewport()->width()));
    m_messageArea->setFixedHeight(std::min(maximumMessageHeight, std::max(24, height + 4)));
}

void SheetEmptyState::addActionButton(QWidget *button)
{
    button->setParent(this);
    // count() includes both stretches: the first button lands at index 1, the next at 2, so they
    // keep the order of the calls.
    m_actions->insertWidget(m_actions->count() - 1, button);
}

QString SheetEmptyState::title() const
{
    return m_title->text();
}

QString SheetEmptyState::description() const
{
    // isVisibleTo() leaves aside whether the state itself is on screen, so this also works before
    // it is shown.
    return m_messageArea->isVisibleTo(this) ? m_message->text() : m_description->text();
}
