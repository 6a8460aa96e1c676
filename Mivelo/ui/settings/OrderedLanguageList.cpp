/*
 * Edits a stored text of language codes through the two functions given to the constructor.
 * Dragging, removing and adding each compute a new text from the stored one with
 * LanguageListRules, hand it to write(), and then rebuild the rows from what m_read returns. The
 * stored text is thus the reference, and the widget's rows are only a view of it. Adding goes
 * through a popup that holds a LanguagePicker, whose picked signal leads to add().
 */
#include "ui/settings/OrderedLanguageList.h"

#include "app/settings/LanguageListRules.h"
#include "ui/settings/LanguagePicker.h"
#include "ui/settings/LanguageRowDelegate.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QAbstractItemModel>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int listHeight = 74;

// The button has no parent yet; the layout it is added to gives it one. The help text doubles as
// the accessible name because the visible text is a bare sign.
QToolButton *smallButton(const QString &text, const QString &help)
{
    auto *button = new QToolButton;
    button->setText(text);
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setAutoRaise(true);
    button->setFixedSize(24, 20);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

OrderedLanguageList::OrderedLanguageList(std::function<QString()> read, std::function<void(const QString &)> write,
                                         QWidget *parent)
    : QWidget(parent), m_read(std::move(read)), m_write(std::move(write)), m_list(new QListWidget(this)),
      m_add(smallButton(QStringLiteral("+"), tr("Aggiungi una lingua"))),
      m_remove(smallButton(QStringLiteral("−"), tr("Togli la lingua selezionata")))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 4);
    layout->setSpacing(2);
    m_list->setFixedHeight(listHeight);
    m_list->setItemDelegate(new LanguageRowDelegate(true, m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background-color: %1; border: 1px solid %2; border-radius: 6px; }")
                              .arg(DraculaTheme::background().name(), DraculaTheme::currentLine().name()));
    layout->addWidget(m_list);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(m_add, &QToolButton::clicked, this, &OrderedLanguageList::openAddPopup);
    connect(m_remove, &QToolButton::clicked, this, &OrderedLanguageList::removeSelected);
    connect(m_list, &QListWidget::itemSelectionChanged, this,
            [this] { m_remove->setEnabled(!m_list->selectedItems().isEmpty()); });
    // rowsMoved counts rows as they were before the move: dragging the first of three rows to the
    // end gives start 0, end 0 and row 3. The queued connection matters because moveRows() ends in
    // reload(), which deletes the items while the view would still be handling the drop.
    connect(m_list->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex &, int start, int end, const QModelIndex &, int row) {
                if (m_reloading)
                    return;
                QList<int> rows;
                for (int moved = start; moved <= end; ++moved)
                    rows << moved;
                // The widget has moved its rows already; the stored text
                // follows once the drop is over.
                moveRows(rows, row);
            },
            Qt::QueuedConnection);
    reload();
}

// Rebuilds the rows from the stored text and selects again the code that was selected, if it is
// still there. The code is read before clear(), which deletes the items.
void OrderedLanguageList::reload()
{
    m_reloading = true;
    const QString selected = m_list->currentItem() && m_list->currentItem()->isSelected()
                                 ? m_list->currentItem()->data(LanguageRowDelegate::codeRole).toString()
                                 : QString();
    m_list->clear();
    for (const QString &code : LanguageListRules::codes(m_read())) {
        // A code without a known name is shown as the code itself, so it can still be moved or
        // removed.
        const QString name = LanguageListRules::displayName(code);
        auto *item = new QListWidgetItem(name.isEmpty() ? code : name);
        item->setData(LanguageRowDelegate::codeRole, code);
        // Without ItemIsDropEnabled a drop lands between rows, never onto one.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
        m_list->addItem(item);
        if (code == selected)
            item->setSelected(true);
    }
    // Set explicitly at the end, so the button matches the rebuilt list whether or not the
    // selection signal fired.
    m_remove->setEnabled(!m_list->selectedItems().isEmpty());
    m_reloading = false;
}

QStringList OrderedLanguageList::shownCodes() const
{
    QStringList codes;
    for (int row = 0; row < m_list->count(); ++row)
        codes << m_list->item(row)->data(LanguageRowDelegate::codeRole).toString();
    return codes;
}

QStringList OrderedLanguageList::shownNames() const
{
    QStringList names;
    for (int row = 0; row < m_list->count(); ++row)
        names << m_list->item(row)->text();
    return names;
}

// Stores before reloading, since reload() reads the text back through m_read; in the other order
// the list would show the old text.
void OrderedLanguageList::write(const QString &text)
{
    m_write(text);
    reload();
}

// `rows` and `before` are positions in the stored text's order, which is still the old one here
// even when the widget has already moved its rows.
void OrderedLanguageList::moveRows(const QList<int> &rows, int before)
{
    write(LanguageListRules::moved(m_read(), rows, before));
}

// Does nothing without a selection. The code is copied out first because write() reloads and so
// deletes the item, and the selection is cleared so that reload() has none to bring back.
void OrderedLanguageList::removeSelected()
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    const QString code = selected.first()->data(LanguageRowDelegate::codeRole).toString();
    m_list->clearSelection();
    write(LanguageListRules::removed(m_read(), code));
}

// Closing a popup marked WA_DeleteOnClose deletes it later, from the event loop, so the picker
// whose signal led here outlives this call.
void OrderedLanguageList::add(const QString &code)
{
    if (m_popup)
        m_popup->close();
    write(LanguageListRules::appended(m_read(), code));
}

// Opens a new picker each time, so the excluded codes are those of the text stored now. The
// QPointers become null once the popup is deleted, which lets later calls test m_popup.
void OrderedLanguageList::openAddPopup()
{
    if (m_popup)
        m_popup->close();
    auto *popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setObjectName(QStringLiteral("languagePopup"));
    popup->setStyleSheet(QStringLiteral("#languagePopup { background-color: %1; border: 1px solid %2; border-radius: 8px; }")
                             .arg(DraculaTheme::panel().name(), DraculaTheme::currentLine().name()));
    auto *layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *picker = new LanguagePicker(LanguageListRules::excludedCodes(m_read()), popup);
    layout->addWidget(picker);
    connect(picker, &LanguagePicker::picked, this, &OrderedLanguageList::add);
    m_popup = popup;
    m_picker = picker;
    popup->adjustSize();
    // The popup is a window of its own and needs global coordinates: the button is 20 high, so the
    // corner is at (0, 22) from its top left.
    popup->move(m_add->mapToGlobal(QPoint(0, m_add->height() + 2)));
    popup->show();
    // Asked again after show(), when the popup can take the keyboard, so the user can type at
    // once.
    picker->searchField()->setFocus();
}
