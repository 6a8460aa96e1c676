/*
 * Builds a small heading above a flat button that shows the download folder, and keeps that button
 * in step with the settings store. The folder is not cached: folder() reads it from the store at
 * each call, and refresh() derives the label and the tool tip from it. Choosing another folder in
 * the menu only writes the setting; the label follows through the store's valueChanged signal, the
 * same path a change made elsewhere takes.
 */
#include "ui/main_window/DestinationFooter.h"

#include "model/DownloadOptions.h"
#include "model/Settings.h"
#include "platform/FileManager.h"
#include "platform/UserDefaults.h"
#include "ui/main_window/ClosureMenuItem.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

DestinationFooter::DestinationFooter(UserDefaults &defaults, FileManager &files, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_files(files)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);

    auto *heading = new QLabel(tr("Destinazione"), this);
    QFont caption = heading->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.86);
    caption.setWeight(QFont::Medium);
    heading->setFont(caption);
    QPalette secondary = heading->palette();
    secondary.setColor(QPalette::WindowText, DraculaTheme::secondaryText());
    heading->setPalette(secondary);
    column->addWidget(heading);

    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background-color: rgba(68, 71, 90, 0.6);"));
    column->addWidget(divider);

    m_button = new QPushButton(this);
    m_button->setFlat(true);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
    auto *row = new QHBoxLayout(m_button);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    auto *icon = new QLabel(m_button);
    icon->setPixmap(IconMap::pixmap(QStringLiteral("folder"), DraculaTheme::green(), 20, devicePixelRatioF()));
    // The icon and the name lie on top of the button, so both let mouse events through; otherwise
    // a click on them would not reach the button.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    m_name = new QLabel(m_button);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont nameFont = m_name->font();
    nameFont.setPixelSize(15);
    m_name->setFont(nameFont);
    // An ignored width keeps a long folder name from widening the sidebar: the label takes what
    // the row leaves it, and refresh() shortens the text.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_name, 1);
    m_button->setMinimumHeight(28);
    column->addWidget(m_button);

    connect(m_button, &QPushButton::clicked, this, [this] {
        QMenu *popup = menu(this);
        // The footer is the menu's parent, so without this every click would leave another closed
        // menu alive until the footer goes.
        popup->setAttribute(Qt::WA_DeleteOnClose);
        popup->popup(QCursor::pos());
    });
    connect(&m_defaults, &UserDefaults::valueChanged, this, [this](const QString &key) {
        if (key == SettingsKey::destinationPath)
            refresh();
    });
    refresh();
}

QUrl DestinationFooter::folder() const
{
    return DownloadOptions::downloadFolder(m_defaults);
}

QString DestinationFooter::shownName() const
{
    return m_name->property("fullName").toString();
}

void DestinationFooter::refresh()
{
    // Cleaning drops a trailing slash, which would make fileName() empty: "/home/u/Video/" becomes
    // "/home/u/Video" and shows "Video". The root "/" still has no file name, so its path is shown
    // instead.
    const QString path = QDir::cleanPath(folder().toLocalFile());
    QString name = QFileInfo(path).fileName();
    if (name.isEmpty())
        name = path;
    // The label's text may be elided, so the whole name is kept in this property, which
    // shownName() reads.
    m_name->setProperty("fullName", name);
    // Elides in the middle, keeping both ends of the name readable. The floor of 60 pixels leaves
    // room for some text when the label is still very narrow.
    m_name->setText(QFontMetrics(m_name->font()).elidedText(name, Qt::ElideMiddle, std::max(60, m_name->width())));
    m_button->setToolTip(path);
}

QMenu *DestinationFooter::menu(QWidget *parent)
{
    auto *popup = new QMenu(parent);
    const QUrl shown = folder();
    // The folder is captured by value: a change of the setting while the menu is open does not
    // redirect this entry. The entry below reads folder() only when it is chosen.
    auto *open = new ClosureMenuItem(tr("Apri la cartella"), [this, shown] { m_files.open(shown); }, popup);
    open->setIcon(IconMap::icon(QStringLiteral("folder"), DraculaTheme::foreground(), 16));
    popup->addAction(open);
    auto *change = new ClosureMenuItem(
        tr("Cambia…"),
        [this] {
            if (const std::optional<QUrl> chosen = chooseDestinationFolder(folder(), window()))
                m_defaults.setString(QString(SettingsKey::destinationPath), chosen->toLocalFile());
        },
        popup);
    change->setIcon(IconMap::icon(QStringLiteral("folder.badge.gearshape"), DraculaTheme::foreground(), 16));
    popup->addAction(change);
    return popup;
}

std::optional<QUrl> DestinationFooter::chooseDestinationFolder(const QUrl &start, QWidget *parent)
{
    QFileDialog panel(parent, tr("Scegli la cartella in cui Mivelo salva i download"), start.toLocalFile());
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly, true);
    panel.setLabelText(QFileDialog::Accept, tr("Scegli"));
    if (panel.exec() != QDialog::Accepted)
        return std::nullopt;
    const QList<QUrl> chosen = panel.selectedUrls();
    // An accepted panel with no selection counts as cancelled, so first() is never called on an
    // empty list.
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.first();
}
