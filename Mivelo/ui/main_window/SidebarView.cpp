/*
 * Builds the sidebar column from top to bottom and keeps its filter buttons in step with the model
 * and the queue summary. A click only writes the selection to the model; the model's signal then
 * leads back to selectionChanged, which checks the matching button. Counts travel one way, from
 * the summary's signal through refreshCounts to the buttons. The constructor runs both refreshes
 * once itself, since the signals report only later changes.
 */
#include "ui/main_window/SidebarView.h"

#include "app/shell/AppModel.h"
#include "app/main_window/QueueSummary.h"
#include "app/shell/WindowManagement.h"
#include "platform/FileManager.h"
#include "ui/main_window/DestinationFooter.h"
#include "ui/main_window/SidebarFilterButton.h"
#include "ui/main_window/SupportButton.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QString symbolOf(SidebarFilter filter)
{
    switch (filter) {
    case SidebarFilter::all:
        return QStringLiteral("tray.full");
    case SidebarFilter::active:
        return QStringLiteral("arrow.down.circle");
    case SidebarFilter::completed:
        return QStringLiteral("checkmark.circle");
    case SidebarFilter::failed:
        return QStringLiteral("exclamationmark.triangle");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new filter lacks a symbol.
    return QString();
}

// Changes a copy of the label's palette and sets it back, so the colour applies to this label
// alone; WindowText is the role QLabel draws its text with.
void setSecondary(QLabel *label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, DraculaTheme::secondaryText());
    label->setPalette(palette);
}

} // namespace

SidebarView::SidebarView(AppModel &model, QueueSummary &summary, UserDefaults &defaults, FileManager &files,
                         QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_summary(summary)
    , m_files(files)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Identity.
    auto *identity = new QVBoxLayout;
    identity->setContentsMargins(8, 18, 8, 14);
    identity->setSpacing(4);
    auto *icon = new QLabel(this);
    const QIcon appIcon = QApplication::windowIcon();
    // Without an application icon a drawn symbol stands in, rendered for the screen's pixel ratio.
    icon->setPixmap(appIcon.isNull()
                        ? IconMap::pixmap(QStringLiteral("arrow.down.circle"), DraculaTheme::green(), 64, devicePixelRatioF())
                        : appIcon.pixmap(64, 64));
    icon->setFixedSize(64, 64);
    // Fits whatever pixmap size the icon delivers into the fixed 64 by 64 label.
    icon->setScaledContents(true);
    identity->addWidget(icon, 0, Qt::AlignHCenter);
    m_name = new QLabel(QStringLiteral("Mivelo"), this);
    m_name->setFont(DraculaTheme::titleFont(22));
    m_name->setAlignment(Qt::AlignHCenter);
    identity->addWidget(m_name);
    auto *version = new QLabel(tr("Versione %1").arg(WindowManagement::appVersionString()), this);
    QFont caption = version->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.86);
    version->setFont(caption);
    version->setAlignment(Qt::AlignHCenter);
    setSecondary(version);
    identity->addWidget(version);
    column->addLayout(identity);

    // Filters.
    auto *filters = new QVBoxLayout;
    filters->setContentsMargins(10, 6, 10, 6);
    filters->setSpacing(2);
    auto *header = new QLabel(tr("Download"), this);
    QFont headerFont = caption;
    headerFont.setWeight(QFont::DemiBold);
    header->setFont(headerFont);
    header->setContentsMargins(10, 0, 0, 4);
    setSecondary(header);
    filters->addWidget(header);
    m_group = new QButtonGroup(this);
    // Exclusive, so checking one button unchecks the previous one, and a click on the checked
    // button cannot leave the list without a choice.
    m_group->setExclusive(true);
    // The order of allCases is the order of the rows on screen.
    for (SidebarFilter filter : allCases<SidebarFilter>()) {
        auto *button = new SidebarFilterButton(filter, symbolOf(filter), this);
        m_group->addButton(button);
        filters->addWidget(button);
        m_filters.append(button);
        // Connected to clicked, not toggled: setChecked() in selectionChanged does not emit
        // clicked, so a change coming from the model is not sent back to it.
        connect(button, &QAbstractButton::clicked, this, [this, filter] { m_model.setSidebarSelection(filter); });
    }
    column->addLayout(filters);
    // Takes up the spare height, which keeps the support button and the footer at the bottom.
    column->addStretch(1);

    // Support and destination.
    auto *supportRow = new QVBoxLayout;
    supportRow->setContentsMargins(10, 6, 10, 0);
    m_support = new SupportButton(this);
    m_support->setToolTip(tr("Sostieni Mivelo con una donazione sulla pagina del suo autore"));
    // Hidden until setSupportAddress provides an address.
    m_support->setVisible(false);
    supportRow->addWidget(m_support);
    column->addLayout(supportRow);
    connect(m_support, &QAbstractButton::clicked, this, [this] {
        // The address is read at the time of the click, so replacing it later needs no new
        // connection.
        if (m_supportAddress)
            m_files.open(*m_supportAddress);
    });

    m_footer = new DestinationFooter(defaults, files, this);
    column->addWidget(m_footer);

    // With the 10 pixel margins on both sides, these limits give the filter and support buttons
    // 160 to 240 pixels.
    setMinimumWidth(180);
    setMaximumWidth(260);

    connect(&m_summary, &QueueSummary::changed, this, &SidebarView::refreshCounts);
    connect(&m_model, &AppModel::sidebarSelectionChanged, this, &SidebarView::selectionChanged);
    refreshCounts();
    selectionChanged();
}

void SidebarView::setSupportAddress(const std::optional<QUrl> &address)
{
    m_supportAddress = address;
    m_support->setVisible(address.has_value());
}

// Returns null when no button carries the filter, so callers must check the result.
SidebarFilterButton *SidebarView::filterButton(SidebarFilter filter) const
{
    for (SidebarFilterButton *button : m_filters) {
        if (button->filter() == filter)
            return button;
    }
    return nullptr;
}

void SidebarView::refreshCounts()
{
    for (SidebarFilterButton *button : std::as_const(m_filters))
        button->setCount(m_summary.count(button->filter()));
}

void SidebarView::selectionChanged()
{
    if (SidebarFilterButton *button = filterButton(m_model.sidebarSelection()))
        button->setChecked(true);
}

void SidebarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), DraculaTheme::panel());
}
