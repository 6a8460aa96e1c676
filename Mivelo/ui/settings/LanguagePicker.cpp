/*
 * Fills a list with the languages that can be offered and reports the chosen one through picked.
 * refill() rebuilds the rows from the search text and the excluded codes, once at the end of the
 * constructor and then on each change of the text. Each item carries its language code in
 * codeRole, which is what a click or Return sends out.
 */
#include "ui/settings/LanguagePicker.h"

#include "ui/settings/LanguageRowDelegate.h"

#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

LanguagePicker::LanguagePicker(QSet<QString> excluded, QWidget *parent)
    : QWidget(parent), m_excluded(std::move(excluded)), m_search(new QLineEdit(this)), m_list(new QListWidget(this))
{
    setFixedSize(280, 320);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    m_search->setPlaceholderText(tr("Cerca una lingua"));
    m_search->setClearButtonEnabled(true);
    layout->addWidget(m_search);
    m_list->setItemDelegate(new LanguageRowDelegate(false, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    layout->addWidget(m_list, 1);
    connect(m_search, &QLineEdit::textChanged, this, &LanguagePicker::refill);
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { emit picked(item->data(LanguageRowDelegate::codeRole).toString()); });
    // Return picks the first row, the best a keyboard user gets without leaving the field, and
    // does nothing when the search has left no rows.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        if (m_list->count() > 0)
            emit picked(m_list->item(0)->data(LanguageRowDelegate::codeRole).toString());
    });
    refill();
    m_search->setFocus();
}

QStringList LanguagePicker::offeredCodes() const
{
    QStringList codes;
    for (int row = 0; row < m_list->count(); ++row)
        codes << m_list->item(row)->data(LanguageRowDelegate::codeRole).toString();
    return codes;
}

// Filters the whole choice list again each time instead of hiding rows, so row 0 is a language
// that matches the present text.
void LanguagePicker::refill()
{
    m_list->clear();
    const QList<LanguageListRules::Choice> choices =
        LanguageListRules::filteredChoices(LanguageListRules::choices(), m_excluded, m_search->text());
    for (const LanguageListRules::Choice &choice : choices) {
        auto *item = new QListWidgetItem(choice.name);
        item->setData(LanguageRowDelegate::codeRole, choice.code);
        m_list->addItem(item);
    }
}
