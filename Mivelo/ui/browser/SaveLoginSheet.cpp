/*
 * Asks what to do with a captured login and carries out the answer. The prompt's isUpdate flag
 * picks the title, the label of the save button and whether there is a never button. Saving
 * switches the buttons off, waits for the store in a coroutine, reports the outcome by signal, and
 * then closes the sheet or shows the error line for another try. The store and the defaults are
 * held by reference and are not owned; the store must also outlive a save still pending after the
 * sheet is gone.
 */
#include "ui/browser/SaveLoginSheet.h"

#include "base/AsyncTask.h"
#include "ui/input/DialogKeys.h"
#include "ui/browser/SheetParts.h"
#include "ui/theme/DraculaButton.h"
#include "ui/theme/DraculaTheme.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

SaveLoginSheet::SaveLoginSheet(LoginCapture::SaveLoginPrompt prompt, SavedLogins &store, UserDefaults &defaults,
                               QWidget *parent)
    : QDialog(parent), m_prompt(std::move(prompt)), m_store(store), m_defaults(defaults)
{
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setPalette(DraculaTheme::palette());
    setWindowTitle(tr("Password"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);

    auto *top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(SheetParts::symbol(QStringLiteral("key.fill"), DraculaTheme::green(), 26, this), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    m_title = SheetParts::title(titleText(), this);
    texts->addWidget(m_title);
    QLabel *user = SheetParts::label(m_prompt.username, this, DraculaTheme::secondaryText(), 0.95);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The fixed-width font takes the size the label already has, so only the typeface changes.
    mono.setPointSizeF(user->font().pointSizeF());
    user->setFont(mono);
    user->setObjectName(QStringLiteral("username"));
    texts->addWidget(user);
    texts->addWidget(SheetParts::label(tr("Resta nel portachiavi del sistema, non in un file di Mivelo, e Mivelo non "
                                          "la invia altrove. La compila solo su questo sito, quando lo scegli tu."),
                                       this, DraculaTheme::secondaryText(), 0.95, QFont::Normal, true));
    top->addLayout(texts, 1);
    column->addLayout(top);

    m_error = SheetParts::label(QString(), this, DraculaTheme::orange(), 0.95, QFont::Normal, true);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->hide();
    column->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // For an update m_never stays null, and code that uses it has to allow for that.
    if (!m_prompt.isUpdate) {
        m_never = new DraculaButton(tr("Mai per questo sito"), DraculaButtonStyle::Kind::secondary, this);
        m_never->setAutoDefault(false);
        buttons->addWidget(m_never);
        connect(m_never, &QPushButton::clicked, this, &SaveLoginSheet::neverAction);
    }
    // The stretch keeps the never button at the left edge and pushes the other two to the right.
    buttons->addStretch(1);
    m_notNow = new DraculaButton(tr("Non ora"), DraculaButtonStyle::Kind::secondary, this);
    m_notNow->setAutoDefault(false);
    m_save = new DraculaButton(m_prompt.isUpdate ? tr("Aggiorna") : tr("Salva"), DraculaButtonStyle::Kind::prominent,
                               this);
    m_save->setAutoDefault(false);
    m_save->setDefault(true);
    buttons->addWidget(m_notNow);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    // Return presses the button that has the keys, and each shows when it
    // has them; they come to the save button first.
    m_keys = new DialogKeys(this, {m_never, m_notNow, m_save}, m_save, DialogKeys::Elsewhere::nothing);

    setFixedWidth(480);
    connect(m_notNow, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &SaveLoginSheet::saveAction);
}

QString SaveLoginSheet::titleText() const
{
    return m_prompt.isUpdate ? tr("Aggiornare la password per %1?").arg(m_prompt.host)
                             : tr("Salvare la password per %1?").arg(m_prompt.host);
}

void SaveLoginSheet::neverAction()
{
    // Works on the defaults alone: the store is not touched and the prompted password is not
    // saved.
    LoginCapture::neverSaveFor(m_prompt.host, m_defaults);
    accept();
}

void SaveLoginSheet::saveAction()
{
    // The button is off while a save runs, so a second call cannot start another one beside it.
    if (!m_save->isEnabled())
        return;
    setBusy(true);
    // Removes the error of an earlier try while the new one runs.
    m_error->hide();
    QPointer<SaveLoginSheet> self(this);
    // The lambda captures nothing and gets all it needs as parameters, which are kept in the
    // coroutine's frame. Captures would live in the temporary lambda object, which is gone once
    // this statement ends, while the coroutine may still be waiting.
    Async::detach(
        [](QPointer<SaveLoginSheet> self, SavedLogins &store, LoginCapture::SaveLoginPrompt prompt) -> QCoro::Task<void> {
            // Moves from the coroutine's own copy; m_prompt stays whole for another try.
            const bool saved = co_await LoginCapture::savePromptedLogin(store, std::move(prompt));
            // The sheet may have been deleted during the wait; the save has still been carried
            // through, but no signal is sent.
            if (!self)
                co_return;
            // Sent for success and failure alike, before the sheet closes or shows the error.
            emit self->saveFinished(saved);
            if (saved) {
                self->accept();
                co_return;
            }
            // Switches the buttons on again, without which the retry that the message suggests
            // would be refused.
            self->setBusy(false);
            self->m_error->setText(tr("Impossibile salvare la password: il portachiavi del sistema non ha risposto o "
                                      "ha rifiutato. Riprova, oppure scegli «Non ora»."));
            self->m_error->show();
            // The sheet grows by the line; nothing above it is squeezed.
            self->adjustSize();
        }(self, m_store, m_prompt),
        "saving a login");
}

void SaveLoginSheet::setBusy(bool busy)
{
    // "Non ora" is left enabled, so the user can close the sheet while the store is still working.
    m_keys->setButtonEnabled(m_save, !busy);
    if (m_never)
        m_keys->setButtonEnabled(m_never, !busy);
}

void SaveLoginSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), DraculaTheme::background());
    // The outline goes on top of the background, so the fill comes first.
    SheetParts::paintKeysOutline(painter, this);
}
