#pragma once

#include <QPointer>
#include <QWidget>

class QFrame;
class QToolButton;

// "Non riuscito" in red with a question-mark button that opens, below
// itself, the failure's title and its selectable details; pressing it again
// closes them.
class FailureLabel : public QWidget
{
    Q_OBJECT

public:
    explicit FailureLabel(QWidget *parent = nullptr);

    void setFailure(const QString &title, const QString &details);
    const QString &title() const { return m_title; }
    const QString &details() const { return m_details; }
    QToolButton *questionButton() const { return m_question; }
    // The open popover, or none.
    QFrame *popover() const { return m_popover; }
    void togglePopover();

private:
    QString m_title;
    QString m_details;
    QToolButton *m_question;
    QPointer<QFrame> m_popover;
};
