#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QScrollArea;

// A centred empty state of the add sheet: a large symbol, a title, a
// description (plain, or a selectable message in a short scroll area) and
// an optional row of actions.
class SheetEmptyState : public QWidget
{
    Q_OBJECT

public:
    explicit SheetEmptyState(QWidget *parent = nullptr);

    void setContent(const QString &symbol, const QString &title, const QString &description);
    // The description as a selectable message, at most maximumMessageHeight high.
    void setMessage(const QString &message);
    // Adds an action button (owned by the state).
    void addActionButton(QWidget *button);

    QString title() const;
    QString description() const;

    static constexpr int maximumMessageHeight = 120;

private:
    QLabel *m_symbol;
    QLabel *m_title;
    QLabel *m_description;
    QScrollArea *m_messageArea;
    QLabel *m_message;
    QHBoxLayout *m_actions;
};
