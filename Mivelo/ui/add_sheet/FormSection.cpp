/*
 * Lays out a form group as header, panel and footer, and keeps the lines between the panel's rows
 * right. Each row is wrapped in a frame of its own that carries the padding and the line above it.
 * refreshSeparators() derives a frame's visibility and line from the row inside, so it has to be
 * called after a row is shown or hidden; addRow() does so itself.
 */
#include "ui/add_sheet/FormSection.h"

#include "ui/add_sheet/SheetStyle.h"
#include "ui/theme/DraculaTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

FormSection::FormSection(QWidget *parent)
    : QWidget(parent)
{
    // Never taller than its content: no gap opens between header and rows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    m_headerSlot = new QVBoxLayout;
    m_headerSlot->setContentsMargins(8, 0, 8, 0);
    column->addLayout(m_headerSlot);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("formPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground, true);
    // The names confine the rules to the panel and its row frames; the line depends on the
    // property that refreshSeparators() sets.
    m_panel->setStyleSheet(QStringLiteral("#formPanel { background: %1; border: 1px solid rgba(255, 255, 255, 18);"
                                          " border-radius: 9px; }"
                                          "#formPanel QWidget#formRow[separated=\"true\"] {"
                                          " border-top: 1px solid rgba(255, 255, 255, 22); }")
                               .arg(DraculaTheme::panel().name()));
    m_rows = new QVBoxLayout(m_panel);
    m_rows->setContentsMargins(0, 2, 0, 2);
    m_rows->setSpacing(0);
    column->addWidget(m_panel);

    m_footer = SheetStyle::plainLabel(QString(), this);
    m_footer->setWordWrap(true);
    m_footer->setFont(SheetStyle::scaled(m_footer->font(), 0.85));
    m_footer->setContentsMargins(8, 0, 8, 0);
    SheetStyle::setTextColor(m_footer, DraculaTheme::secondaryText());
    m_footer->hide();
    column->addWidget(m_footer);
}

void FormSection::setHeaderText(const QString &text)
{
    QLabel *label = SheetStyle::plainLabel(text, this);
    label->setFont(SheetStyle::scaled(label->font(), 0.92, QFont::DemiBold));
    SheetStyle::setTextColor(label, DraculaTheme::secondaryText());
    setHeaderWidget(label);
}

// Replaces nothing: a second call puts its widget below the first.
void FormSection::setHeaderWidget(QWidget *widget)
{
    widget->setParent(this);
    m_headerSlot->addWidget(widget);
}

void FormSection::setFooterText(const QString &text)
{
    // An empty text hides the footer, so that it takes no room.
    m_footer->setText(text);
    m_footer->setVisible(!text.isEmpty());
}

// Returns the frame, not the row. To hide a row, hide the widget passed in: refreshSeparators()
// sets the frame's own visibility anew each time.
QWidget *FormSection::addRow(QWidget *row)
{
    auto *frame = new QWidget(m_panel);
    frame->setObjectName(QStringLiteral("formRow"));
    frame->setAttribute(Qt::WA_StyledBackground, true);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 8, 12, 8);
    row->setParent(frame);
    layout->addWidget(row);
    m_rows->addWidget(frame);
    m_rowWidgets.append(frame);
    connect(row, &QObject::destroyed, frame, &QObject::deleteLater);
    refreshSeparators();
    return frame;
}

QWidget *FormSection::addLabeledRow(const QString &title, QWidget *control)
{
    // Has no parent until addRow() puts it in a frame. This row is also what is returned, so
    // hiding it and refreshing the separators removes title and control together.
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    QLabel *label = SheetStyle::plainLabel(title, row);
    line->addWidget(label);
    line->addStretch(1);
    control->setParent(row);
    line->addWidget(control);
    addRow(row);
    return row;
}

void FormSection::refreshSeparators()
{
    bool first = true;
    for (QWidget *frame : std::as_const(m_rowWidgets)) {
        QWidget *content = frame->layout()->itemAt(0)->widget();
        // isHidden() tells whether the row itself was hidden. isVisible() would be false for every
        // row while the section is not yet on screen, and all frames would be hidden.
        const bool visible = content && !content->isHidden();
        frame->setVisible(visible);
        // The first visible row gets no line: of three rows with the first hidden, only the third
        // has one.
        const bool separated = visible && !first;
        if (frame->property("separated").toBool() != separated) {
            frame->setProperty("separated", separated);
            // A style sheet does not notice a changed property by itself; polishing again makes it
            // apply the matching rule.
            frame->style()->unpolish(frame);
            frame->style()->polish(frame);
        }
        if (visible)
            first = false;
    }
}
