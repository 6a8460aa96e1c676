/*
 * Stacks a symbol, a title and a description between two equal stretches, which keeps the group
 * centred at any height. The labels start empty and are filled by show, which showSearch also goes
 * through.
 */
#include "ui/main_window/EmptyStateView.h"

#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QLabel>
#include <QVBoxLayout>

EmptyStateView::EmptyStateView(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(10);
    column->addStretch(1);
    m_symbol = new QLabel(this);
    m_symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(m_symbol);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("emptyTitle"));
    // The title can contain the text typed into the search, so markup in it must appear as plain
    // characters.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.45);
    titleFont.setWeight(QFont::Bold);
    m_title->setFont(titleFont);
    column->addWidget(m_title);
    m_description = new QLabel(this);
    m_description->setTextFormat(Qt::PlainText);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    QPalette secondary = m_description->palette();
    secondary.setColor(QPalette::WindowText, DraculaTheme::secondaryText());
    m_description->setPalette(secondary);
    column->addWidget(m_description);
    column->addStretch(1);
}

// Fills the labels but does not make the view itself visible. The name hides QWidget::show() for
// callers of this class, so they need setVisible(true) for that.
void EmptyStateView::show(const QString &symbol, const QString &title, const QString &description)
{
    m_symbol->setPixmap(IconMap::pixmap(symbol, DraculaTheme::tertiaryText(), 44, devicePixelRatioF()));
    m_title->setText(title);
    m_description->setText(description);
    // A hidden label takes neither room nor spacing in the layout, so symbol and title stay
    // centred on their own.
    m_description->setVisible(!description.isEmpty());
}

void EmptyStateView::showSearch(const QString &text)
{
    show(QStringLiteral("magnifyingglass"), tr("Nessun risultato per “%1”").arg(text),
         tr("Controlla l'ortografia o prova con una nuova ricerca."));
}

QString EmptyStateView::title() const
{
    return m_title->text();
}
