#include "ui/browser/BrowserLoginSheets.h"

#include "base/AsyncTask.h"
#include "browser/BrowserModel.h"
#include "browser/BrowserPage.h"
#include "browser/LoginCapture.h"
#include "platform/UserDefaults.h"
#include "ui/browser/LoginOfferBar.h"
#include "ui/browser/PasskeySheet.h"
#include "ui/browser/SaveLoginSheet.h"
#include "ui/input/DialogKeys.h"
#include "ui/browser/SheetParts.h"

#include <QApplication>
#include <QDialog>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QUrl>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

namespace {

QCoro::Task<int> noImport()
{
    co_return 0;
}

} // namespace

namespace {
std::chrono::milliseconds barDuration{200};
} // namespace

BrowserLoginSheets::BrowserLoginSheets(LoginCapture &capture, QWidget *window, QWidget *pageArea, SavedLogins &store,
                                       UserDefaults &defaults, QObject *parent)
    : QObject(parent), m_capture(capture), m_window(window), m_pageArea(pageArea), m_store(store), m_defaults(defaults)
{
    connect(&capture, &LoginCapture::savePromptChanged, this, &BrowserLoginSheets::savePromptChanged);
    connect(&capture, &LoginCapture::loginOfferChanged, this, &BrowserLoginSheets::loginOfferChanged);
    if (pageArea)
        pageArea->installEventFilter(this);
    if (window)
        window->installEventFilter(this);
    savePromptChanged();
    loginOfferChanged();
}

BrowserLoginSheets::BrowserLoginSheets(LoginCapture &capture, QWidget *window, QWidget *pageArea, QObject *parent)
    : BrowserLoginSheets(capture, window, pageArea, SavedLogins::shared(), UserDefaults::standard(), parent)
{
}

SaveLoginSheet *BrowserLoginSheets::saveSheet() const
{
    return m_sheet;
}

LoginOfferBar *BrowserLoginSheets::offerBar() const
{
    return m_bar;
}

PasskeySheet *BrowserLoginSheets::passkeySheet() const
{
    return m_passkeySheet;
}

void BrowserLoginSheets::followPasskeyPrompts(BrowserModel &model)
{
    if (m_model)
        m_model->disconnect(this);
    m_model = &model;
    connect(&model, &BrowserModel::passkeyPromptChanged, this, &BrowserLoginSheets::passkeyPromptChanged);
    passkeyPromptChanged();
}

void BrowserLoginSheets::savePromptChanged()
{
    const auto &prompt = m_capture.savePrompt();
    QPointer<SaveLoginSheet> old;
    if (m_sheet && (!prompt || m_sheet->prompt().id() != prompt->id())) {
        old = m_sheet;
        m_sheet = nullptr;
        old->disconnect(this);
    }
    if (prompt && !m_sheet) {
        auto *sheet = new SaveLoginSheet(*prompt, m_store, m_defaults, m_window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        holdInPanel(sheet);
        m_sheet = sheet;
        connect(sheet, &QDialog::finished, this, [this, sheet] {
            if (m_sheet == sheet) {
                m_sheet = nullptr;
                m_capture.clearSavePrompt();
            }
        });
        // In the place of the one it replaces, it takes over its keys.
        present(sheet, arrivingKeys(old));
    }
    if (old) {
        old->close();
        old->deleteLater();
    }
}

void BrowserLoginSheets::loginOfferChanged()
{
    const auto &offer = m_capture.loginOffer();
    if (m_bar) {
        // The old bar leaves on its own; the new one, if any, comes in.
        LoginOfferBar *old = m_bar;
        m_bar = nullptr;
        old->disconnect(this);
        old->setEnabled(false);
        slideBar(old, false);
    }
    if (!offer || !m_pageArea)
        return;
    auto *bar = new LoginOfferBar(*offer, m_pageArea);
    m_bar = bar;
    connect(bar, &LoginOfferBar::fillRequested, this, [this, bar](const SavedLogins::Login &login) {
        // The model's offer names the frame that announced the form last.
        const LoginCapture::LoginOffer offer = m_capture.loginOffer().value_or(bar->offer());
        Async::detach(m_capture.fill(login, offer), "filling a saved login");
    });
    connect(bar, &LoginOfferBar::closeRequested, &m_capture, &LoginCapture::dismissLoginOffer);
    placeBar();
    bar->show();
    bar->raise();
    slideBar(bar, true);
}

std::chrono::milliseconds BrowserLoginSheets::barSlideDuration()
{
    return barDuration;
}

void BrowserLoginSheets::setBarSlideDuration(std::chrono::milliseconds duration)
{
    barDuration = duration;
}

void BrowserLoginSheets::slideBar(QWidget *bar, bool entering)
{
    // In from the top edge and brighter, or out the same way; the opacity
    // effect goes once the bar has arrived.
    auto *effect = new QGraphicsOpacityEffect(bar);
    bar->setGraphicsEffect(effect);
    auto *animation = new QVariantAnimation(bar);
    animation->setDuration(int(barDuration.count()));
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(entering ? 0.0 : 1.0);
    animation->setEndValue(entering ? 1.0 : 0.0);
    const auto place = [bar, effect](double shown) {
        effect->setOpacity(shown);
        bar->move(bar->x(), int(std::lround(-bar->height() * (1.0 - shown))));
    };
    connect(animation, &QVariantAnimation::valueChanged, bar, [place](const QVariant &value) { place(value.toDouble()); });
    connect(animation, &QVariantAnimation::finished, bar, [bar, entering] {
        if (entering)
            bar->setGraphicsEffect(nullptr);
        else
            bar->deleteLater();
    });
    place(entering ? 0.0 : 1.0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void BrowserLoginSheets::placeBar()
{
    if (!m_bar || !m_pageArea)
        return;
    const QSize size = m_bar->sizeHint().boundedTo(m_pageArea->size());
    m_bar->setGeometry((m_pageArea->width() - size.width()) / 2, 0, size.width(), size.height());
}

bool BrowserLoginSheets::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pageArea && event->type() == QEvent::Resize)
        placeBar();
    if (watched == m_window && event->type() == QEvent::Resize) {
        placeSheet(m_sheet);
        placeSheet(m_passkeySheet);
    }
    if (watched == m_window && event->type() == QEvent::Show) {
        // The panel's keys go where the panel puts them as it comes forward.
        present(m_sheet, Keys::leave);
        present(m_passkeySheet, Keys::leave);
    }
    if (watched == m_window && event->type() == QEvent::HideToParent) {
        withdraw(m_sheet);
        withdraw(m_passkeySheet);
    }
    return QObject::eventFilter(watched, event);
}

void BrowserLoginSheets::passkeyPromptChanged()
{
    const std::optional<BrowserModel::PasskeyPrompt> prompt =
        m_model ? m_model->passkeyPrompt() : std::optional<BrowserModel::PasskeyPrompt>();
    QPointer<PasskeySheet> old;
    if (m_passkeySheet && (!prompt || m_passkeySheet->host() != prompt->host)) {
        old = m_passkeySheet;
        m_passkeySheet = nullptr;
        old->disconnect(this);
    }
    if (prompt && !m_passkeySheet) {
        auto *sheet = new PasskeySheet(prompt->page, prompt->host, m_window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        holdInPanel(sheet);
        // A sign-in made in Safari, taken from its cookie file; the page then
        // loads again with it.
        const QPointer<BrowserModel> model = m_model;
        sheet->setImporter(
            [model, host = prompt->host](const QString &file) -> QCoro::Task<int> {
                return model ? model->importSafariCookies(file, host) : noImport();
            },
            [model] {
                if (model && model->page())
                    model->page()->triggerAction(QWebEnginePage::Reload);
            });
        m_passkeySheet = sheet;
        connect(sheet, &QDialog::finished, this, [this, sheet] {
            if (m_passkeySheet == sheet) {
                m_passkeySheet = nullptr;
                if (m_model)
                    m_model->clearPasskeyPrompt();
            }
        });
        present(sheet, arrivingKeys(old));
    }
    if (old) {
        old->close();
        old->deleteLater();
    }
}

bool BrowserLoginSheets::panelInFront() const
{
    return m_window && m_window->isVisible();
}

void BrowserLoginSheets::holdInPanel(QDialog *sheet)
{
    // Inside the window over its panel, not a window of its own: it blocks
    // nothing else, so that the window's tabs, keys and close button still
    // close the panel (and the sheet with it) however often a page brings
    // one back.
    if (!m_window)
        return;
    sheet->setWindowModality(Qt::NonModal);
    sheet->setWindowFlags(Qt::Widget);
    // It shows without moving the keyboard (a dialog that shows may hand it
    // to its default button); a click anywhere on it brings the keys in, and
    // so does Tab, which reaches its buttons after the toolbar, before the
    // page.
    sheet->setAttribute(Qt::WA_ShowWithoutActivating);
    sheet->setFocusPolicy(Qt::ClickFocus);
    // Its outline says whether it has the keys.
    connect(qApp, &QApplication::focusChanged, sheet, [sheet] {
        if (sheet->isVisible())
            sheet->update();
    });
    if (!m_pageArea)
        return;
    QList<QWidget *> parts{sheet};
    for (QWidget *part = sheet->nextInFocusChain(); part != sheet && sheet->isAncestorOf(part);
         part = part->nextInFocusChain()) {
        if (part->focusPolicy() != Qt::NoFocus)
            parts.append(part);
    }
    // Tab order is kept among the widgets that take the focus.
    QWidget *previous = m_pageArea->previousInFocusChain();
    while (previous != m_pageArea && previous->focusPolicy() == Qt::NoFocus)
        previous = previous->previousInFocusChain();
    for (QWidget *part : parts) {
        QWidget::setTabOrder(previous, part);
        previous = part;
    }
}

void BrowserLoginSheets::placeSheet(QDialog *sheet)
{
    if (!sheet || sheet->isWindow() || !m_window)
        return;
    // In the middle of the panel, within it.
    const QSize size = sheet->sizeHint().expandedTo(sheet->minimumSize()).boundedTo(m_window->size());
    sheet->setGeometry(QRect(QPoint((m_window->width() - size.width()) / 2, (m_window->height() - size.height()) / 2),
                             size));
}

bool BrowserLoginSheets::holdsKeys() const
{
    return SheetParts::holdsKeys(m_sheet) || SheetParts::holdsKeys(m_passkeySheet);
}

BrowserLoginSheets::Keys BrowserLoginSheets::arrivingKeys(const QWidget *replaced) const
{
    // The keys are the user's: a sheet that comes leaves them wherever the
    // user is in the window (the address field, the page, another sheet),
    // so that what they type, Return and Escape included, goes on going
    // there. It takes them only where nothing has them, or from the sheet
    // it replaces; then on none of its buttons, since what the user was
    // pressing was meant for the other one.
    if (SheetParts::holdsKeys(replaced))
        return Keys::takeOver;
    const QWidget *focused = m_window ? m_window->window()->focusWidget() : nullptr;
    return focused ? Keys::leave : Keys::take;
}

void BrowserLoginSheets::present(QDialog *sheet, Keys keys)
{
    // A sheet belongs to its panel: it waits while another panel of the
    // window is in front, and shows when its own comes forward.
    if (!sheet || sheet->isVisible() || !panelInFront())
        return;
    if (sheet->isWindow()) {
        sheet->open();
        return;
    }
    placeSheet(sheet);
    sheet->show();
    sheet->raise();
    DialogKeys *sheetKeys = DialogKeys::of(sheet);
    if (keys == Keys::take && sheetKeys)
        sheetKeys->take();
    else if (keys == Keys::takeOver && sheetKeys)
        sheetKeys->takeOver();
    else if (keys != Keys::leave)
        sheet->setFocus(Qt::OtherFocusReason);
}

void BrowserLoginSheets::withdraw(QDialog *sheet)
{
    // Hidden, not answered: the prompt stays for when the panel is back.
    if (sheet && sheet->isVisible())
        sheet->hide();
}
