/*
 * Builds a sheet with up to two ways around a passkey request: opening the page elsewhere through
 * the opener, or taking cookies from a file through an importer set later. An import runs from
 * chooseCookieFile to importCookieFile to the coroutine runImport, which works on its own copies
 * and can outlive the sheet. The enabled state of the import button marks whether an import is
 * running. A result with cookies closes the sheet; other results are shown in it and the button is
 * enabled again.
 */
#include "ui/browser/PasskeySheet.h"

#include "base/AsyncTask.h"
#include "base/Errors.h"
#include "base/WebAddress.h"
#include "platform/DesktopServices.h"
#include "platform/FileManager.h"
#include "ui/input/DialogKeys.h"
#include "ui/browser/SheetParts.h"
#include "ui/theme/DraculaButton.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/TintedPlate.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The box of the workaround: a rounded plate of the current-line colour.
TintedPlate *workaroundBox(QWidget *parent)
{
    return new TintedPlate({.fill = TintedPlate::tint(DraculaTheme::currentLine(), 0.45), .radius = 12}, parent);
}

// A numbered step: the number in a green disc, then the text.
QWidget *step(int number, const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto *disc = new QLabel(QString::number(number), row);
    disc->setAlignment(Qt::AlignCenter);
    // A square of 18 with a corner radius of 9, set in the style below, draws as a circle.
    disc->setFixedSize(18, 18);
    QFont bold = disc->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 0.8);
    disc->setFont(bold);
    disc->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 9px; }")
                            .arg(DraculaTheme::green().name(), DraculaTheme::background().name()));
    // Aligned to the top, so the disc stays beside the first line when the text is taller than it.
    line->addWidget(disc, 0, Qt::AlignTop);
    line->addWidget(SheetParts::label(text, row, DraculaTheme::foreground(), 0.95, QFont::Normal, true), 1);
    return row;
}

} // namespace

PasskeySheet::PasskeySheet(const QUrl &page, const QString &host, QWidget *parent, Opener open)
    : QDialog(parent), m_page(page), m_host(host), m_opener(std::move(open))
{
    // After this the opener can be called without a check; calling an empty std::function would
    // throw.
    if (!m_opener)
        m_opener = [](const QUrl &url) { DesktopServices::standard().files.open(url); };
    // With a parent only its window is blocked; without one there is no window to tie the sheet
    // to, so the whole application is.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setPalette(DraculaTheme::palette());
    setWindowTitle(tr("Passkey"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto *top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(SheetParts::symbol(QStringLiteral("person.badge.key"), DraculaTheme::orange(), 30, this), 0,
                   Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(SheetParts::title(tr("Le passkey non funzionano nel browser di Mivelo"), this));
    texts->addWidget(SheetParts::label(tr("%1 ha chiesto una passkey. Il browser di Mivelo non può usare le passkey: "
                                          "accedi con la password o con un altro metodo offerto dal sito.")
                                           .arg(host),
                                       this, DraculaTheme::secondaryText(), 1.0, QFont::Normal, true));
    top->addLayout(texts, 1);
    column->addLayout(top);

    auto *box = workaroundBox(this);
    auto *inside = new QVBoxLayout(box);
    inside->setContentsMargins(14, 14, 14, 14);
    inside->setSpacing(10);
    inside->addWidget(SheetParts::label(tr("Se vuoi comunque usare la passkey"), box, DraculaTheme::foreground(), 1.0,
                                        QFont::DemiBold));
    inside->addWidget(SheetParts::label(tr("Il browser predefinito del sistema può usarla. Mivelo apre lì questa "
                                           "pagina e non legge nulla di quel browser."),
                                        box, DraculaTheme::secondaryText(), 0.95, QFont::Normal, true));
    inside->addWidget(step(1, tr("Scegli «Apri nel browser predefinito»."), box));
    inside->addWidget(step(2, tr("Accedi a %1 con la passkey e continua in quel browser.").arg(host), box));
    column->addWidget(box);

    // The way through Safari: a sign-in made there, taken over from Safari's
    // cookie file. Shown once there is an importer.
    m_importBox = workaroundBox(this);
    auto *safari = new QVBoxLayout(m_importBox);
    safari->setContentsMargins(14, 14, 14, 14);
    safari->setSpacing(10);
    safari->addWidget(SheetParts::label(tr("Oppure usa un accesso fatto in Safari"), m_importBox,
                                        DraculaTheme::foreground(), 1.0, QFont::DemiBold));
    safari->addWidget(SheetParts::label(tr("Se hai fatto l'accesso a %1 in Safari, scegli il file dei cookie di Safari "
                                           "(Cookies.binarycookies): Mivelo legge solo i cookie di questo sito, "
                                           "quando lo chiedi tu, e nient'altro.")
                                            .arg(host),
                                        m_importBox, DraculaTheme::secondaryText(), 0.95, QFont::Normal, true));
    m_result = SheetParts::label(QString(), m_importBox, DraculaTheme::orange(), 0.95, QFont::Normal, true);
    // Hidden until there is an outcome. resultText relies on this, as it takes a hidden label to
    // mean no result.
    m_result->hide();
    safari->addWidget(m_result);
    // Hidden explicitly, so showing the sheet does not show the box; setImporter decides that.
    m_importBox->hide();
    column->addWidget(m_importBox);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_close = new DraculaButton(tr("Chiudi"), DraculaButtonStyle::Kind::secondary, this);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return could then
    // press one that does not have the focus.
    m_close->setAutoDefault(false);
    m_import = new DraculaButton(tr("Importa i cookie di Safari…"), DraculaButtonStyle::Kind::secondary, this);
    m_import->setAutoDefault(false);
    m_import->hide();
    m_open = new DraculaButton(tr("Apri nel browser predefinito"), DraculaButtonStyle::Kind::prominent, this);
    m_open->setAutoDefault(false);
    // A page that is no web address leaves the button off, and openInSystemBrowser does nothing
    // then.
    m_open->setEnabled(isWebAddress(page));
    buttons->addWidget(m_close);
    buttons->addWidget(m_import);
    buttons->addWidget(m_open);
    column->addLayout(buttons);

    // Return presses the button that has the keys, and each shows when it
    // has them; no button answers the default key.
    m_keys = new DialogKeys(this, {m_close, m_import, m_open}, nullptr, DialogKeys::Elsewhere::nothing);

    // With the width fixed, the later adjustSize calls change only the height.
    setFixedWidth(540);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_open, &QPushButton::clicked, this, &PasskeySheet::openInSystemBrowser);
    connect(m_import, &QPushButton::clicked, this, &PasskeySheet::chooseCookieFile);
}

void PasskeySheet::setImporter(Importer importer, std::function<void()> imported)
{
    // May be called again: an empty importer hides the box and the button. An import already
    // running keeps the callbacks it started with.
    m_importer = std::move(importer);
    m_imported = std::move(imported);
    m_importBox->setVisible(bool(m_importer));
    m_import->setVisible(bool(m_importer));
    adjustSize();
}

void PasskeySheet::chooseCookieFile()
{
    // Does nothing without an importer, while an import runs (the button is off then), or while a
    // file dialog is already open.
    if (!m_importer || !m_import->isEnabled() || m_fileDialog)
        return;
    auto *dialog = new QFileDialog(this, tr("Scegli il file dei cookie di Safari"), QDir::homePath(),
                                   tr("Cookie di Safari (*.binarycookies);;Tutti i file (*)"));
    // Deleting the dialog on close also clears the QPointer to it, which lets the next call open a
    // new one.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, tr("Importa"));
    m_fileDialog = dialog;
    // The signal comes only when a file is accepted, so cancelling the dialog imports nothing.
    connect(dialog, &QFileDialog::fileSelected, this, &PasskeySheet::importCookieFile);
    // Returns at once; the choice arrives through the signal and no nested event loop runs here.
    dialog->open();
}

void PasskeySheet::importCookieFile(const QString &file)
{
    // Checked again because this method is public and can be called without the dialog.
    if (!m_importer || !m_import->isEnabled() || file.isEmpty())
        return;
    // One import at a time; the result of the last one stays until this
    // one ends.
    m_keys->setButtonEnabled(m_import, false);
    // Has to come after the button is switched off: a QCoro task starts running inside the call,
    // and one that ended without suspending would already have switched the button on again.
    Async::detach(runImport(this, m_importer, m_imported, file), "importing Safari cookies");
}

// Static, with its parameters taken by value: they live in the coroutine's frame, so the callbacks
// and the file name remain valid after the sheet is gone. The sheet itself is reached through the
// QPointer, which must be tested after the wait.
QCoro::Task<void> PasskeySheet::runImport(QPointer<PasskeySheet> sheet, Importer importer,
                                          std::function<void()> imported, QString file)
{
    // Copied before the first suspension, while the sheet surely exists.
    const QString host = sheet->m_host;
    // Stays empty when the import fails, which keeps a failure apart from a file read with 0
    // cookies set.
    std::optional<int> count;
    QString failure;
    try {
        count = co_await importer(file);
    } catch (const MiveloError &error) {
        // The reader says what is wrong with the file.
        failure = error.description();
    } catch (...) {
        // Catching everything lets the code below run after any exception; otherwise the button
        // would stay off.
        failure = unreadableFileText();
    }
    // The page takes the cookies, also when the sheet was closed meanwhile.
    if (count && *count > 0 && imported)
        imported();
    // Null once the sheet was deleted during the wait; nothing below may touch it then.
    if (!sheet)
        co_return;
    // Ends the one-at-a-time lock before the outcome is shown, so the user can try another file.
    sheet->m_keys->setButtonEnabled(sheet->m_import, true);
    // No count shows the reader's text, or the general one if that is empty; 0 shows that there is
    // no login yet; a count such as 3 has already run the callback and closes the sheet.
    if (!count)
        sheet->showResult(failure.isEmpty() ? unreadableFileText() : failure, true);
    else if (*count == 0)
        sheet->showResult(noLoginText(host), true);
    else
        sheet->accept();
}

void PasskeySheet::showResult(const QString &text, bool isError)
{
    m_resultIsError = isError;
    m_result->setText(text);
    SheetParts::setTextColor(m_result, isError ? DraculaTheme::orange() : DraculaTheme::green());
    m_result->show();
    // The label may have just appeared or hold longer text, so the sheet's height is fitted again.
    adjustSize();
}

QFileDialog *PasskeySheet::fileDialog() const
{
    return m_fileDialog.data();
}

QString PasskeySheet::resultText() const
{
    // A widget counts as visible only when its ancestors are too, so this is also empty while the
    // sheet itself is not shown.
    return m_result->isVisible() ? m_result->text() : QString();
}

QString PasskeySheet::unreadableFileText()
{
    return tr("Impossibile leggere il file scelto: controlla che sia il file dei cookie di Safari e che tu possa "
              "leggerlo.");
}

QString PasskeySheet::noLoginText(const QString &host)
{
    return tr("In Safari non c'è ancora un accesso a %1: accedi lì e riprova.").arg(host);
}

void PasskeySheet::openInSystemBrowser()
{
    // The method can be called directly, so the button's state guards it as well as the click.
    if (!m_open->isEnabled())
        return;
    // The opener returns nothing, so the sheet closes whatever comes of the call.
    m_opener(m_page);
    accept();
}

void PasskeySheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), DraculaTheme::background());
    // Painted after the fill, which would otherwise cover the outline.
    SheetParts::paintKeysOutline(painter, this);
}
