/*
 * Builds the whole required-update page in its constructor, in a compact or a full form, and turns
 * its buttons and shortcuts into calls of the Actions it was given. The shortcuts click the
 * buttons instead of calling the actions, so each action has one way in. Keyboard focus is
 * separate: takeKeys() hands it over at once on a visible view, or leaves a flag that showEvent()
 * uses up. The page reads the requirement only while it is built, so a changed requirement needs a
 * new view.
 */
#include "ui/updates/RequiredUpdateView.h"

#include "app/shell/WindowManagement.h"
#include "ui/input/DialogKeys.h"
#include "ui/shell/WindowShortcuts.h"
#include "ui/theme/DraculaButton.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"
#include "ui/updates/ReleaseNotesView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <utility>

// Gives the whole sentence for the user, with the version and build put in at %1, not the version
// alone.
QString RequiredUpdateView::explanation(const UpdateGate::Required &required)
{
    const QString version = WindowManagement::versionString(required.latestVersion, QString::number(required.latestBuild));
    return tr("Questa versione contiene un problema importante, corretto in un aggiornamento. Per continuare a usare "
              "l'app installa Mivelo %1.")
        .arg(version);
}

RequiredUpdateView::RequiredUpdateView(const UpdateGate::Required &required, bool compact, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(this);
    const int margin = compact ? 16 : 32;
    outer->setContentsMargins(margin, margin, margin, margin);
    outer->setSpacing(compact ? 10 : 16);
    // This stretch and the one at the end share the spare height, which keeps the page centred
    // vertically.
    outer->addStretch();

    auto *icon = new QLabel(this);
    const int iconSize = compact ? 48 : 72;
    const QIcon appIcon = QApplication::windowIcon();
    icon->setPixmap(appIcon.isNull() ? IconMap::pixmap(QStringLiteral("arrow.down.circle"), DraculaTheme::green(), iconSize,
                                                       devicePixelRatioF())
                                     : appIcon.pixmap(iconSize, iconSize));
    icon->setFixedSize(iconSize, iconSize);
    // QIcon gives a pixmap no larger than the icon has, so a small application icon is scaled up
    // to fill the label.
    icon->setScaledContents(true);
    outer->addWidget(icon, 0, Qt::AlignHCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto *title = new QLabel(tr("Aggiornamento obbligatorio"), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(compact ? 15 : 20);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignHCenter);
    texts->addWidget(title, 0, Qt::AlignHCenter);
    auto *text = new QLabel(explanation(required), this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    // A centred label that wraps gets its height from its preferred width,
    // not from the width it is given: fix both, so no line is cut off.
    const int textWidth = compact ? 408 : 480;
    text->setFixedWidth(textWidth);
    // Measured with the text and font set above; changing either later would need the height
    // measured again. The style sheet below changes only the colour.
    text->setFixedHeight(text->heightForWidth(textWidth));
    text->setStyleSheet(QStringLiteral("color: %1;").arg(DraculaTheme::secondaryText().name(QColor::HexArgb)));
    texts->addWidget(text, 0, Qt::AlignHCenter);
    outer->addLayout(texts);

    if (!compact) {
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("releaseNotes"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setMaximumSize(520, 280);
        scroll->setMinimumWidth(qMin(520, 440));
        QColor box = DraculaTheme::currentLine();
        box.setAlphaF(0.5);
        // The object name keeps the box on the scroll area itself. The second rule clears the
        // notes widget, the viewport's child, so that the half-opaque box shows through it.
        scroll->setStyleSheet(QStringLiteral("QScrollArea#releaseNotes { background: %1; border-radius: 10px; }"
                                             " QScrollArea#releaseNotes > QWidget > QWidget { background: transparent; }")
                                  .arg(box.name(QColor::HexArgb)));
        auto *notes = new QWidget;
        auto *notesLayout = new QVBoxLayout(notes);
        notesLayout->setContentsMargins(14, 14, 14, 14);
        notesLayout->setSpacing(14);
        for (const UpdateGate::Release &release : required.releases)
            notesLayout->addWidget(new ReleaseNotesView(release, notes));
        // The scroll area stretches the notes to its own height; this keeps short ones at the top
        // instead of spreading them out.
        notesLayout->addStretch();
        // The notes widget has no parent until here, where the scroll area takes ownership. Its
        // layout has to be in place before this call for the widget to show.
        scroll->setWidget(notes);
        // A stretch of 1 lets the notes take spare height first, up to their maximum of 280; the
        // plain stretches above and below get what is left.
        outer->addWidget(scroll, 1, Qt::AlignHCenter);
    }

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch();
    const auto size = compact ? DraculaButtonStyle::ControlSize::regular : DraculaButtonStyle::ControlSize::large;
    auto *quit = new DraculaButton(tr("Esci"), DraculaButtonStyle::Kind::secondary, this);
    quit->setControlSize(size);
    // In a dialog, an auto-default button becomes the default while it has the focus; turning that
    // off leaves "Aggiorna" the default.
    quit->setAutoDefault(false);
    auto *update = new DraculaButton(tr("Aggiorna"), DraculaButtonStyle::Kind::prominent, this);
    update->setControlSize(size);
    update->setAutoDefault(false);
    update->setDefault(true);
    m_update = update;
    buttons->addWidget(quit);
    buttons->addWidget(update);
    buttons->addStretch();
    outer->addLayout(buttons);
    // An action left empty makes its button do nothing; calling an empty std::function would
    // throw.
    connect(quit, &QPushButton::clicked, this, [this] {
        if (m_actions.quit)
            m_actions.quit();
    });
    connect(update, &QPushButton::clicked, this, [this] {
        if (m_actions.update)
            m_actions.update();
    });
    // Return presses "Aggiorna" wherever no button has the keys.
    auto *returnKey = new QShortcut(QKeySequence(Qt::Key_Return), this);
    connect(returnKey, &QShortcut::activated, update, &QPushButton::click);
    // The application's own "Esci" (Ctrl+Q) of the window's menu quits the
    // same way; a second shortcut on the key would stop both.
    const QKeySequence quitKeys(Qt::CTRL | Qt::Key_Q);
    if (!WindowShortcuts::isTaken(window(), quitKeys)) {
        auto *quitKey = new QShortcut(quitKeys, this);
        connect(quitKey, &QShortcut::activated, quit, &QPushButton::click);
    }

    QPushButton *site = nullptr;
    // Both are needed: without a controller or an address there is no link, and `site` goes into
    // the DialogKeys list below as null. The test reads m_actions because the parameter has been
    // moved from.
    if (m_actions.hasUpdateController && required.download) {
        site = new QPushButton(tr("Scarica dal sito"), this);
        site->setObjectName(QStringLiteral("downloadFromSite"));
        site->setFlat(true);
        site->setAutoDefault(false);
        site->setCursor(Qt::PointingHandCursor);
        // The link wears the ring of the other buttons while it has the keys.
        site->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 2px solid transparent; border-radius: 6px;"
                                           " padding: 2px 6px; background: transparent; }"
                                           " QPushButton:focus { border-color: %2; }")
                                .arg(DraculaTheme::cyan().name(), DraculaTheme::purple().name()));
        // A copy, since the click comes long after the constructor's reference to `required` has
        // ended.
        const QUrl address = *required.download;
        connect(site, &QPushButton::clicked, this, [this, address] {
            if (m_actions.openURL)
                m_actions.openURL(address);
        });
        outer->addWidget(site, 0, Qt::AlignHCenter);
    }
    outer->addStretch();

    // Return presses the button that has the keys, as Space does, and the
    // button shows it; they come to "Aggiorna" first (takeKeys).
    m_keys = new DialogKeys(this, {quit, update, site}, update);

    // The compact width of 440 less margins of 16 on each side leaves the explanation's 408. The
    // full form can grow; its minimum of 560 less twice 32 leaves 496, enough for the
    // explanation's 480.
    if (compact)
        setFixedWidth(440);
    else
        setMinimumSize(560, 460);
}

// On a visible view this also clears a wait left by an earlier call, so the next show does not
// take the keys again.
void RequiredUpdateView::takeKeys()
{
    // A view that is not on the screen yet takes them as it shows.
    m_takesKeys = !isVisible();
    if (!m_takesKeys)
        m_keys->take();
}

void RequiredUpdateView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The flag is cleared as it is read, so one request takes the keys once and showing the view
    // again leaves the focus alone.
    if (std::exchange(m_takesKeys, false))
        m_keys->take();
}

void RequiredUpdateView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Automatic filling is off, so this is what paints the page's background behind its labels and
    // buttons.
    painter.fillRect(rect(), DraculaTheme::background());
}
