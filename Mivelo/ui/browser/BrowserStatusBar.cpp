/*
 * Shows one line of text about the browser and offers two buttons for the page's source. The
 * connected model signals all lead to refresh(), which reads the whole state again, picks the
 * text, colour, icon and elision, and stores the full text and the elision in m_fullText and
 * m_elide. elide() then fits that text to the label, and runs again on a resize without asking the
 * model. The buttons call the functions given in SourceActions, passing the model and a flag that
 * chooses between the source and the page as it is now.
 */
#include "ui/browser/BrowserStatusBar.h"

#include "browser/BrowserModel.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include <cmath>

namespace {

QToolButton *sourceMenuButton(QWidget *parent, const QString &symbol, const QString &help)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(IconMap::icon(symbol, DraculaTheme::foreground(), 13));
    button->setIconSize(QSize(13, 13));
    button->setToolTip(help);
    button->setFocusPolicy(Qt::NoFocus);
    // A click runs the main action; pressing and holding opens the menu.
    button->setPopupMode(QToolButton::DelayedPopup);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 1px 3px; }"
                                         "QToolButton::menu-indicator { image: none; width: 0; }"
                                         "QToolButton:hover { background: rgba(255, 255, 255, 0.08); border-radius: 4px; }"));
    return button;
}

} // namespace

BrowserStatusBar::BrowserStatusBar(BrowserModel &browser, SourceActions actions, QWidget *parent)
    : QWidget(parent)
    , m_browser(browser)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("browserStatusBar"));
    setFixedHeight(22);
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    setFont(caption);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(12, 12);
    row->addWidget(m_icon);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    // The label asks for no width, so a long address cannot widen the bar; it takes what the icon
    // and the buttons leave, and elide() cuts the text to that.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_text->setMinimumWidth(0);
    row->addWidget(m_text, 1);
    row->addSpacing(8);

    m_source = sourceMenuButton(this, QStringLiteral("chevron.left.forwardslash.chevron.right"),
                                tr("Mostra il codice sorgente della pagina. Tieni premuto per la pagina com'è adesso, con i player aggiunti dagli script."));
    m_source->setAccessibleName(tr("Mostra il codice sorgente"));
    m_save = sourceMenuButton(this, QStringLiteral("arrow.down.doc"),
                              tr("Salva il codice sorgente della pagina in un file .html. Tieni premuto per la pagina com'è adesso, con i player aggiunti dagli script."));
    m_save->setAccessibleName(tr("Scarica il codice sorgente…"));

    // Both conditions are checked at the moment of the click: an empty function or a model without
    // a page does nothing. The menu entries need this, as disabling a button in refresh() does not
    // disable its menu's actions.
    const auto run = [this](const std::function<void(BrowserModel &, bool)> &action, bool current) {
        if (action && m_browser.hasPage())
            action(m_browser, current);
    };
    auto *sourceMenu = new QMenu(m_source);
    // run is copied into each lambda because it is a local of the constructor; it holds only this,
    // and m_actions is read when the lambda runs.
    sourceMenu->addAction(tr("Mostra il codice sorgente"), this, [=, this] { run(m_actions.show, false); });
    sourceMenu->addAction(tr("Mostra la pagina com'è adesso (con gli script)"), this, [=, this] { run(m_actions.show, true); });
    m_source->setMenu(sourceMenu);
    connect(m_source, &QToolButton::clicked, this, [=, this] { run(m_actions.show, false); });
    auto *saveMenu = new QMenu(m_save);
    saveMenu->addAction(tr("Scarica il codice sorgente…"), this, [=, this] { run(m_actions.save, false); });
    saveMenu->addAction(tr("Scarica la pagina com'è adesso (con gli script)…"), this, [=, this] { run(m_actions.save, true); });
    m_save->setMenu(saveMenu);
    connect(m_save, &QToolButton::clicked, this, [=, this] { run(m_actions.save, false); });
    // A button whose function was not given is hidden, while a missing page only disables it.
    m_source->setVisible(bool(m_actions.show));
    m_save->setVisible(bool(m_actions.save));
    row->addWidget(m_source);
    row->addWidget(m_save);

    for (auto signal : {&BrowserModel::statusNoteChanged, &BrowserModel::statusNoteIsWarningChanged,
                        &BrowserModel::loadRefusalChanged, &BrowserModel::hoveredLinkChanged, &BrowserModel::isLoadingChanged,
                        &BrowserModel::estimatedProgressChanged, &BrowserModel::currentURLChanged,
                        &BrowserModel::loadingURLChanged,
                        &BrowserModel::hasPageChanged, &BrowserModel::mediaChanged, &BrowserModel::groupsChanged,
                        &BrowserModel::fragmentsChanged})
        connect(&browser, signal, this, &BrowserStatusBar::refresh);
    refresh();
}

QString BrowserStatusBar::loadingText(const QString &host, double estimatedProgress)
{
    // Rounds down, so that 100 appears only once the progress is complete: 0.999 gives 99. Values
    // outside 0 to 1 are clamped first, so 1.2 gives 100.
    const int percent = int(std::floor(std::clamp(estimatedProgress, 0.0, 1.0) * 100.0));
    return tr("Caricamento di %1… %2 %").arg(host).arg(percent);
}

// With 0 videos and 3 fragments the text names the 3 fragments; with 2 videos and 3 fragments it
// names only the 2 videos. With neither it counts 0 videos.
QString BrowserStatusBar::countText(qsizetype videos, qsizetype fragments)
{
    // Only fragments so far: the bar names what the panel lists.
    if (videos == 0 && fragments > 0)
        return tr("%n frammenti trovati nella pagina", nullptr, int(fragments));
    return tr("%n video trovati nella pagina", nullptr, int(videos));
}

QString BrowserStatusBar::statusText() const
{
    return m_fullText;
}

qsizetype BrowserStatusBar::videoCount() const
{
    // The case follows the caught media; the number counts the videos.
    return m_browser.groups().size();
}

void BrowserStatusBar::elide()
{
    m_text->setText(m_text->fontMetrics().elidedText(m_fullText, m_elide, std::max(0, m_text->width())));
}

void BrowserStatusBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    elide();
}

void BrowserStatusBar::refresh()
{
    const QColor secondary = DraculaTheme::secondaryText();
    QString text;
    QColor color = secondary;
    QString symbol;
    Qt::TextElideMode elision = Qt::ElideRight;
    bool whole = false; // a note or a reason, whole in the tool tip
    // The first case that applies wins: note, hovered link, refusal, loading, count. A link
    // hovered during a load hides the progress, which returns when the link is cleared, since that
    // signal runs refresh() again. With none of them the text is empty.
    if (const std::optional<QString> note = m_browser.statusNote()) {
        const bool warning = m_browser.statusNoteIsWarning();
        color = warning ? DraculaTheme::orange() : DraculaTheme::green();
        symbol = warning ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("checkmark.circle.fill");
        text = *note;
        whole = true;
    } else if (const std::optional<QString> link = m_browser.hoveredLink()) {
        text = *link;
        // Cutting the middle keeps both the start and the end of the address in view.
        elision = Qt::ElideMiddle;
    } else if (const std::optional<QString> reason = m_browser.loadRefusal()) {
        // Why the page asked for is not shown, until another load starts.
        color = DraculaTheme::orange();
        symbol = QStringLiteral("exclamationmark.triangle.fill");
        text = *reason;
        whole = true;
    } else if (m_browser.isLoading()) {
        const std::optional<QUrl> loading = m_browser.loadingURL();
        // There may be no loading address even while a load runs; the host is then blank in the
        // text.
        const QString host = loading ? loading->host(QUrl::FullyDecoded) : QString();
        text = loadingText(host, m_browser.estimatedProgress());
    } else if (m_browser.hasPage() && !m_browser.media().isEmpty()) {
        // Caught media decide whether a count shows, but it is the groups that are counted: five
        // media in two groups read as 2 videos.
        text = countText(videoCount(), m_browser.fragments().size());
    }
    m_icon->setVisible(!symbol.isEmpty());
    if (!symbol.isEmpty())
        m_icon->setPixmap(IconMap::pixmap(symbol, color, 12, devicePixelRatioF()));
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, color);
    m_text->setPalette(palette);
    // Both are stored before elide(), which reads them, and kept for later resizes.
    m_fullText = text;
    m_elide = elision;
    elide();
    // The empty string removes the tool tip left by an earlier note or reason.
    m_text->setToolTip(whole ? text : QString());
    m_source->setEnabled(m_browser.hasPage());
    m_save->setEnabled(m_browser.hasPage());
}

void BrowserStatusBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), DraculaTheme::panel());
    painter.fillRect(QRect(0, 0, width(), 1), QColor(0, 0, 0, 90));
}
