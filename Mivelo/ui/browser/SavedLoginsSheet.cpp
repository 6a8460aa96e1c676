/*
 * Lists the logins of a store and deletes the one whose button is clicked. The view is rebuilt by
 * reload alone, which copies the store's list, replaces all rows, and shows either the scroll area
 * or the empty label. It runs at the end of construction and after each deletion attempt, so rows
 * are never edited in place. The store is held by reference and must outlive a deletion still
 * pending when the sheet is gone.
 */
#include "ui/browser/SavedLoginsSheet.h"

#include "base/AsyncTask.h"
#include "ui/browser/SheetParts.h"
#include "ui/input/DialogKeys.h"
#include "ui/theme/DraculaButton.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

SavedLoginsSheet::SavedLoginsSheet(SavedLogins &store, QWidget *parent) : QDialog(parent), m_store(store)
{
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setPalette(DraculaTheme::palette());
    setWindowTitle(tr("Password salvate"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    column->addWidget(SheetParts::title(tr("Password salvate"), this));
    column->addWidget(SheetParts::label(tr("Nel portachiavi del sistema, per il browser di Mivelo. Mivelo non le "
                                           "invia altrove."),
                                        this, DraculaTheme::secondaryText(), 0.95, QFont::Normal, true));

    m_empty = SheetParts::label(tr("Nessuna password salvata."), this, DraculaTheme::secondaryText());
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(80);
    column->addWidget(m_empty);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Made without a parent; the scroll area takes ownership in setWidget.
    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    m_scroll->setWidget(m_rows);
    column->addWidget(m_scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_done = new DraculaButton(tr("Fine"), DraculaButtonStyle::Kind::prominent, this);
    m_done->setAutoDefault(false);
    m_done->setDefault(true);
    buttons->addWidget(m_done);
    column->addLayout(buttons);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    // The keys are on "Fine" when the sheet opens, which shows it; Return
    // in the list answers "Fine" too.
    (new DialogKeys(this, {m_done}, m_done))->take();

    setFixedWidth(460);
    // Comes last because it uses the label, the scroll area and the row layout made above.
    reload();
}

void SavedLoginsSheet::reload()
{
    m_logins = m_store.logins();
    // Takes items from the front until none is left, which also removes the stretch added at the
    // end of the last run.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Hidden at once, since the deletion waits for the event loop and the old row would be
            // seen until then.
            widget->hide();
            // Not deleted directly: a removal that ends without suspending brings us here from
            // inside the click of a button in this very row.
            widget->deleteLater();
        }
        // A layout item does not own its widget, so the two are disposed of separately.
        delete item;
    }
    for (const SavedLogins::Login &login : std::as_const(m_logins)) {
        auto *row = new QWidget(m_rows);
        row->setObjectName(QStringLiteral("loginRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 6, 4, 6);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(SheetParts::label(login.host, row, DraculaTheme::foreground()));
        texts->addWidget(SheetParts::label(login.username, row, DraculaTheme::secondaryText(), 0.85));
        line->addLayout(texts, 1);
        auto *remove = new QToolButton(row);
        remove->setAutoRaise(true);
        remove->setIcon(IconMap::icon(QStringLiteral("trash"), DraculaTheme::secondaryText(), 16));
        remove->setAccessibleName(tr("Elimina"));
        remove->setToolTip(tr("Elimina la password salvata"));
        // Clicking the bin leaves the keyboard focus where it was.
        remove->setFocusPolicy(Qt::NoFocus);
        // The login is captured by value, because m_logins is replaced on reload and a reference
        // into it would dangle.
        connect(remove, &QToolButton::clicked, this, [this, login] { deleteLogin(login); });
        line->addWidget(remove);
        m_rowsLayout->addWidget(row);
    }
    // Takes up the spare height, so a few rows stay at the top and are not spread out.
    m_rowsLayout->addStretch(1);
    const int rowHeight = 48;
    // One login gives 52, raised to 160; five give 244; ten give 484, cut to 320, and the list
    // scrolls.
    m_scroll->setFixedHeight(std::clamp(int(m_logins.size()) * rowHeight + 4, 160, 320));
    m_empty->setVisible(m_logins.isEmpty());
    m_scroll->setVisible(!m_logins.isEmpty());
    // The width is fixed, so this fits the height to the list or to the empty label.
    adjustSize();
}

void SavedLoginsSheet::deleteLogin(const SavedLogins::Login &login)
{
    QPointer<SavedLoginsSheet> self(this);
    // The login is passed by value into the coroutine's frame, as the caller's reference need not
    // last through the wait.
    Async::detach(
        [](QPointer<SavedLoginsSheet> self, SavedLogins &store, SavedLogins::Login login) -> QCoro::Task<void> {
            co_await store.remove(login.host, login.username);
            // The sheet may be gone by now; the removal does not depend on it.
            if (!self)
                co_return;
            // What the store holds now: a failed deletion leaves the row.
            self->reload();
            // Sent after the reload, so a receiver that calls logins() gets the new list.
            emit self->listReloaded();
        }(self, m_store, login),
        "deleting a saved login");
}

void SavedLoginsSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), DraculaTheme::background());
}
