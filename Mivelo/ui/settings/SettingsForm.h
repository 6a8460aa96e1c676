#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// The grouped form of the settings panes: a column of sections, each an
// optional header, a rounded panel of rows separated by thin lines, and an
// optional footer in the caption size. A row is a label on the left and its
// control on the right, or one widget across the row. Rows can be hidden
// (their separator goes with them), so that rows that depend on a switch
// leave the form while it is off.
class SettingsForm : public QWidget
{
    Q_OBJECT

public:
    class Section
    {
    public:
        // A row with a label on the left and `control` on the right; returns the row.
        QWidget *addRow(const QString &label, QWidget *control);
        // A row holding one widget across it.
        QWidget *addWidgetRow(QWidget *widget);
        // The footer under the panel (plain text in the caption size, secondary).
        QLabel *setFooter(const QString &text);
        QLabel *footer() const { return m_footer; }
        void setRowVisible(QWidget *row, bool visible);
        QWidget *panel() const { return m_panel; }

    private:
        friend class SettingsForm;
        void updateSeparators();

        QWidget *m_panel = nullptr;
        QVBoxLayout *m_rows = nullptr;
        QList<QWidget *> m_rowWidgets;
        QList<QFrame *> m_separators;
        QLabel *m_footer = nullptr;
        QWidget *m_container = nullptr;
    };

    explicit SettingsForm(QWidget *parent = nullptr);
    ~SettingsForm() override;

    Section &addSection(const QString &header = QString());

    // A label in the secondary style, plain text, wrapping.
    static QLabel *secondaryLabel(const QString &text, bool caption = true, QWidget *parent = nullptr);
    // A title with a description under it (two-line toggle labels).
    static QWidget *titleWithDescription(const QString &title, const QString &description);
    // Sets the text colour of a label.
    static void setTextColor(QWidget *widget, const QColor &color);
    // The caption font (a little smaller than the normal font).
    static QFont captionFont();

private:
    QVBoxLayout *m_layout;
    QList<Section *> m_sections;
};
