#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

// One group of a grouped form: an optional header above a rounded panel
// whose rows are separated by thin lines, and an optional footer under it.
class FormSection : public QWidget
{
    Q_OBJECT

public:
    explicit FormSection(QWidget *parent = nullptr);

    // The header: a text, or a widget of the caller's (which it owns).
    void setHeaderText(const QString &text);
    void setHeaderWidget(QWidget *widget);
    void setFooterText(const QString &text);
    QLabel *footer() const { return m_footer; }
    // Adds a row to the panel; the section owns it. Hidden rows take no
    // room and draw no separator.
    QWidget *addRow(QWidget *row);
    // A row of a title on the left and a control on the right.
    QWidget *addLabeledRow(const QString &title, QWidget *control);
    // Updates the separators after rows were shown or hidden.
    void refreshSeparators();

private:
    QVBoxLayout *m_headerSlot;
    QWidget *m_panel;
    QVBoxLayout *m_rows;
    QLabel *m_footer;
    QList<QWidget *> m_rowWidgets;
};
