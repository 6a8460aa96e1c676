#pragma once

#include "app/settings/LanguageListRules.h"

#include <QSet>
#include <QWidget>

class QLineEdit;
class QListWidget;

// The searchable list of languages the ordered language lists add from: a
// search field over every named two-letter language, without those already
// in the list. A click on a language emits picked with its code.
class LanguagePicker : public QWidget
{
    Q_OBJECT

public:
    explicit LanguagePicker(QSet<QString> excluded, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    // The codes offered now, in order.
    QStringList offeredCodes() const;

signals:
    void picked(const QString &code);

private:
    void refill();

    QSet<QString> m_excluded;
    QLineEdit *m_search;
    QListWidget *m_list;
};
