#pragma once

#include <QWidget>

class QLabel;

// What the detail column shows when no row passes the filter and the
// search: a large symbol, a title and an optional description, centred.
class EmptyStateView : public QWidget
{
    Q_OBJECT

public:
    explicit EmptyStateView(QWidget *parent = nullptr);

    void show(const QString &symbol, const QString &title, const QString &description = QString());
    // The search form for a text that found nothing.
    void showSearch(const QString &text);
    QString title() const;

private:
    QLabel *m_symbol;
    QLabel *m_title;
    QLabel *m_description;
};
