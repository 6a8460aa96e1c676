#pragma once

#include "ui/settings/LanguagePicker.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QListWidget;
class QToolButton;

// The editor of a comma-separated list of language codes in which the order
// is the priority: numbered rows that can be dragged into another order,
// "−" to take out the selected language and "+" to add one from a
// searchable list (as the last, lowest priority). Each edit writes the tidy
// text back at once (LanguageListRules).
class OrderedLanguageList : public QWidget
{
    Q_OBJECT

public:
    OrderedLanguageList(std::function<QString()> read, std::function<void(const QString &)> write,
                        QWidget *parent = nullptr);

    // Shows the stored text again.
    void reload();

    // The codes shown, in order, and the names shown for them.
    QStringList shownCodes() const;
    QStringList shownNames() const;
    QListWidget *list() const { return m_list; }
    QToolButton *addButton() const { return m_add; }
    QToolButton *removeButton() const { return m_remove; }
    // The picker while the add popup is open.
    LanguagePicker *openPicker() const { return m_picker; }

    // The edits the controls make.
    void moveRows(const QList<int> &rows, int before);
    void removeSelected();
    void add(const QString &code);
    void openAddPopup();

private:
    void write(const QString &text);

    std::function<QString()> m_read;
    std::function<void(const QString &)> m_write;
    QListWidget *m_list;
    QToolButton *m_add;
    QToolButton *m_remove;
    QPointer<QWidget> m_popup;
    QPointer<LanguagePicker> m_picker;
    bool m_reloading = false;
};
