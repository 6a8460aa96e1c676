/*
 * Lays out settings as a column of sections. addSection() creates a container with a header and a
 * panel, then the Section's own methods add rows and a footer to it. Each Section keeps its rows
 * and their separator lines in two parallel lists, from which updateSeparators() decides which
 * lines show after a row is hidden or shown. The look comes from one style sheet on the form that
 * finds the parts by object name, so those names must match its selectors.
 */
#include "ui/settings/SettingsForm.h"

#include "ui/theme/DraculaTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int rowMinimumHeight = 34;

} // namespace

SettingsForm::SettingsForm(QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(20, 16, 20, 18);
    m_layout->setSpacing(14);
    setAttribute(Qt::WA_StyledBackground, true);
    setObjectName(QStringLiteral("settingsForm"));
    // The header colour is written as HexArgb to keep its alpha, which the plain name() of the
    // other colours drops.
    setStyleSheet(QStringLiteral("#settingsForm { background: transparent; }"
                                 "QFrame#settingsPanel { background-color: %1; border: 1px solid %2; border-radius: 9px; }"
                                 "QFrame#settingsSeparator { background-color: %2; border: none; }"
                                 "QLabel#settingsHeader { color: %3; font-weight: 600; }"
                                 "QComboBox { min-width: 150px; }")
                      .arg(DraculaTheme::panel().name(), DraculaTheme::currentLine().name(),
                           DraculaTheme::secondaryText().name(QColor::HexArgb)));
}

// Sections are plain objects outside Qt's parent tree, so they are deleted here; their widgets go
// with the form. References from addSection() end with the form.
SettingsForm::~SettingsForm()
{
    qDeleteAll(m_sections);
}

// A 10 point font gives 8.8; a font sized in pixels reports no point size and gets 8.5.
QFont SettingsForm::captionFont()
{
    QFont font;
    font.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 0.88 : 8.5);
    return font;
}

// For a label this replaces any style sheet it had. The palette is set in every case, and it is
// the only means for widgets other than labels.
void SettingsForm::setTextColor(QWidget *widget, const QColor &color)
{
    // The style sheet wins over the palette once the application has one.
    if (qobject_cast<QLabel *>(widget))
        widget->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4);")
                                  .arg(color.red())
                                  .arg(color.green())
                                  .arg(color.blue())
                                  .arg(color.alpha()));
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QLabel *SettingsForm::secondaryLabel(const QString &text, bool caption, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Set before the text, so that characters such as < are shown as they are and not read as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    if (caption)
        label->setFont(captionFont());
    setTextColor(label, DraculaTheme::secondaryText());
    return label;
}

QWidget *SettingsForm::titleWithDescription(const QString &title, const QString &description)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *titleLabel = new QLabel(title);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    layout->addWidget(titleLabel);
    layout->addWidget(secondaryLabel(description));
    return box;
}

// The list holds pointers, so the returned reference stays valid when more sections are added.
SettingsForm::Section &SettingsForm::addSection(const QString &header)
{
    auto *section = new Section;
    m_sections.append(section);

    section->m_container = new QWidget(this);
    auto *outer = new QVBoxLayout(section->m_container);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(6);
    if (!header.isEmpty()) {
        auto *title = new QLabel(header);
        title->setObjectName(QStringLiteral("settingsHeader"));
        title->setTextFormat(Qt::PlainText);
        title->setContentsMargins(4, 0, 0, 0);
        outer->addWidget(title);
    }
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("settingsPanel"));
    section->m_panel = panel;
    section->m_rows = new QVBoxLayout(panel);
    section->m_rows->setContentsMargins(12, 4, 12, 4);
    section->m_rows->setSpacing(0);
    outer->addWidget(panel);
    m_layout->addWidget(section->m_container);
    return *section;
}

// `control` may be null, which leaves the label alone in the row. The label's stretch of 1 takes
// the spare width and keeps the control at the right edge.
QWidget *SettingsForm::Section::addRow(const QString &label, QWidget *control)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(10);
    auto *text = new QLabel(label);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    if (control)
        layout->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
    row->setMinimumHeight(rowMinimumHeight);
    return addWidgetRow(row);
}

// Appends one entry to both lists, keeping separator i the line above row i. The first row has no
// line and gets a null entry, so that the indexes still agree.
QWidget *SettingsForm::Section::addWidgetRow(QWidget *widget)
{
    if (!m_rowWidgets.isEmpty()) {
        auto *line = new QFrame;
        line->setObjectName(QStringLiteral("settingsSeparator"));
        line->setFixedHeight(1);
        m_rows->addWidget(line);
        m_separators.append(line);
    } else {
        m_separators.append(nullptr);
    }
    // Only a composite widget that set no minimum height of its own gets the row height; a plain
    // widget such as a label keeps its natural size.
    if (widget->layout() && widget->minimumHeight() == 0)
        widget->setMinimumHeight(rowMinimumHeight);
    m_rows->addWidget(widget);
    m_rowWidgets.append(widget);
    return widget;
}

// The label is made on the first call and reused afterwards, so pointers from earlier calls stay
// valid and a changed text adds no second footer.
QLabel *SettingsForm::Section::setFooter(const QString &text)
{
    if (!m_footer) {
        m_footer = secondaryLabel(text);
        m_footer->setContentsMargins(4, 0, 4, 0);
        m_container->layout()->addWidget(m_footer);
    }
    m_footer->setText(text);
    return m_footer;
}

// Rows must be hidden through here: calling setVisible() on the row itself would leave its
// separator behind.
void SettingsForm::Section::setRowVisible(QWidget *row, bool visible)
{
    row->setVisible(visible);
    updateSeparators();
}

// A line shows only if its row is shown and some row above it is too. With rows A, B and C and A
// hidden, the line above B goes and the one above C stays.
void SettingsForm::Section::updateSeparators()
{
    bool anyShownBefore = false;
    for (qsizetype i = 0; i < m_rowWidgets.size(); ++i) {
        // isHidden() tells whether the row itself was hidden; isVisible() would be false for all
        // rows while the form is not on screen yet.
        const bool shown = !m_rowWidgets.at(i)->isHidden();
        if (QFrame *line = m_separators.at(i))
            line->setVisible(shown && anyShownBefore);
        anyShownBefore = anyShownBefore || shown;
    }
}
