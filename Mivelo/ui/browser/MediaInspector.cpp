#include "ui/browser/MediaInspector.h"

#include "app/shell/AppModel.h"
#include "browser/BrowserModel.h"
#include "ui/browser/FragmentRow.h"
#include "ui/browser/InspectorBox.h"
#include "ui/browser/SheetParts.h"
#include "ui/browser/VideoBox.h"
#include "ui/main_window/EmptyStateView.h"
#include "ui/sheets/RenameSheet.h"
#include "ui/theme/DraculaButton.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/TintedPlate.h"
#include "ui/theme/IconMap.h"
#include "ui/theme/PlainLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A row of a symbol beside a wrapping text.
QWidget *symbolNote(const QString &symbol, const QColor &symbolColor, const QString &text, const QColor &textColor,
                    const QFont &font, QWidget *parent)
{
    auto *note = new QWidget(parent);
    auto *row = new QHBoxLayout(note);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *icon = new QLabel(note);
    icon->setPixmap(IconMap::pixmap(symbol, symbolColor, 14, note->devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    QLabel *label = PlainLabel::wrapping(text, note);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, textColor);
    label->setPalette(palette);
    row->addWidget(label, 1);
    return note;
}

// The orange DRM banner on its tinted rounded card.
class DRMBanner : public TintedPlate
{
public:
    explicit DRMBanner(QWidget *parent)
        : TintedPlate({.fill = tint(DraculaTheme::orange(), 0.12), .radius = 10}, parent)
    {
        auto *row = new QVBoxLayout(this);
        row->setContentsMargins(10, 10, 10, 10);
        row->addWidget(symbolNote(QStringLiteral("lock.shield"), DraculaTheme::orange(), MediaInspector::protectedNotice(),
                                  DraculaTheme::foreground(), SheetParts::scaled(font(), 0.95), this));
    }
};

} // namespace

MediaInspector::MediaInspector(BrowserModel &browser, AppModel *app, QWidget *parent)
    : QWidget(parent)
    , m_browser(browser)
    , m_app(app)
{
    setObjectName(QStringLiteral("mediaInspector"));
    m_stack = new QStackedLayout(this);

    m_protected = new EmptyStateView(this);
    m_protected->show(QStringLiteral("lock.shield"), tr("Video protetto (DRM)"), protectedNotice());
    m_stack->addWidget(m_protected);

    m_emptyPage = new QWidget(this);
    auto *emptyColumn = new QVBoxLayout(m_emptyPage);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    auto *emptyState = new EmptyStateView(m_emptyPage);
    emptyState->show(QStringLiteral("play.rectangle"), tr("Nessun video rilevato"),
                     tr("Avvia la riproduzione del video nella pagina: Mivelo cattura automaticamente i flussi che il player carica."));
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(emptyState);
    m_emptyAnalyze = makeAnalyzeButton(m_emptyPage);
    emptyColumn->addWidget(m_emptyAnalyze, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_stack->addWidget(m_emptyPage);

    m_listPage = new QScrollArea(this);
    m_listPage->setWidgetResizable(true);
    m_listPage->setFrameShape(QFrame::NoFrame);
    m_listPage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listPage->viewport()->setAutoFillBackground(false);
    m_listContent = new QWidget(m_listPage);
    m_listContent->setObjectName(QStringLiteral("inspectorList"));
    auto *column = new QVBoxLayout(m_listContent);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);
    m_listAnalyze = makeAnalyzeButton(m_listContent);
    column->addWidget(m_listAnalyze, 0, Qt::AlignHCenter);
    m_drmBanner = new DRMBanner(m_listContent);
    column->addWidget(m_drmBanner);

    auto *header = new QWidget(m_listContent);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(4, 0, 4, 0);
    auto *heading = new QLabel(tr("Video trovati"), header);
    heading->setFont(SheetParts::scaled(font(), 1.0, QFont::Bold));
    headerRow->addWidget(heading);
    headerRow->addStretch(1);
    auto *clear = new QToolButton(header);
    clear->setObjectName(QStringLiteral("clearMedia"));
    clear->setAutoRaise(true);
    clear->setText(tr("Svuota"));
    clear->setAccessibleName(clear->text());
    clear->setToolTip(tr("Svuota l'elenco dei video trovati"));
    clear->setIcon(IconMap::icon(QStringLiteral("trash"), DraculaTheme::foreground(), 15));
    clear->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(clear, &QToolButton::clicked, &browser, &BrowserModel::clearMedia);
    headerRow->addWidget(clear);
    column->addWidget(header);

    QWidget *explanation = symbolNote(
        QStringLiteral("info.circle"), DraculaTheme::secondaryText(),
        tr("Qui compaiono solo i video che il player della pagina ha caricato. Se si tratta di una pagina indice con altri video, devi aprire le altre pagine e i nuovi video appariranno in questo stesso elenco."),
        DraculaTheme::secondaryText(), SheetParts::scaled(font(), 0.85), m_listContent);
    explanation->setContentsMargins(4, 0, 4, 2);
    column->addWidget(explanation);

    auto *boxes = new QWidget(m_listContent);
    m_boxes = new QVBoxLayout(boxes);
    m_boxes->setContentsMargins(0, 0, 0, 0);
    m_boxes->setSpacing(10);
    column->addWidget(boxes);
    column->addStretch(1);
    m_listPage->setWidget(m_listContent);
    m_stack->addWidget(m_listPage);

    for (auto signal : {&BrowserModel::mediaChanged, &BrowserModel::protectedPlaybackChanged,
                        &BrowserModel::hasPageChanged, &BrowserModel::currentURLChanged})
        connect(&browser, signal, this, &MediaInspector::refresh);
    connect(&browser, &BrowserModel::groupsChanged, this, &MediaInspector::rebuildList);
    connect(&browser, &BrowserModel::fragmentsChanged, this, &MediaInspector::rebuildList);
    refresh();
    rebuildList();
}

QString MediaInspector::protectedNotice()
{
    static const QString notice =
        tr("Questo sito protegge i suoi video con il DRM, come Netflix, Prime Video o Disney+: sono cifrati e Mivelo non può scaricarli.");
    return notice;
}

MediaInspector::State MediaInspector::stateFor(bool mediaEmpty, bool protectedPlayback)
{
    if (mediaEmpty && protectedPlayback)
        return State::protectedVideo;
    if (mediaEmpty)
        return State::empty;
    return State::list;
}

DraculaButton *MediaInspector::makeAnalyzeButton(QWidget *parent)
{
    auto *button = new DraculaButton(tr("Analizza la pagina…"), DraculaButtonStyle::Kind::secondary, parent);
    button->setSymbol(QStringLiteral("text.magnifyingglass"));
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(tr("Cerca i video della pagina con il motore di download e scegli nella finestra principale cosa scaricare"));
    connect(button, &QPushButton::clicked, this, &MediaInspector::analyze);
    return button;
}

DraculaButton *MediaInspector::analyzeButton() const
{
    return m_state == State::list ? m_listAnalyze : m_emptyAnalyze;
}

void MediaInspector::analyze()
{
    const std::optional<QUrl> address = m_browser.currentURL();
    if (!address || address->isEmpty() || !m_app)
        return;
    m_app->openAddSheet(*address);
}

void MediaInspector::refresh()
{
    m_state = stateFor(m_browser.media().isEmpty(), m_browser.protectedPlayback());
    switch (m_state) {
    case State::protectedVideo:
        m_stack->setCurrentWidget(m_protected);
        break;
    case State::empty:
        m_stack->setCurrentWidget(m_emptyPage);
        break;
    case State::list:
        m_stack->setCurrentWidget(m_listPage);
        break;
    }
    const bool hasAddress = m_browser.currentURL().has_value();
    m_emptyAnalyze->setVisible(m_browser.hasPage());
    m_emptyAnalyze->setEnabled(hasAddress);
    m_listAnalyze->setEnabled(hasAddress);
    m_drmBanner->setVisible(m_browser.protectedPlayback());
}

QString MediaInspector::videoName(const MediaGroup &group, qsizetype index)
{
    if (group.name)
        return *group.name;
    return tr("Video %1").arg(index + 1);
}

void MediaInspector::rebuildList()
{
    const QList<MediaGroup> shownGroups = m_browser.groups();
    const QList<SniffedMedia> shownFragments = m_browser.fragments();
    QList<std::optional<StreamDetails>> shownDetails;
    for (const SniffedMedia &fragment : shownFragments)
        shownDetails.append(m_browser.effectiveDetails(fragment.url));
    if (m_shownGroups == shownGroups && m_shownFragments == shownFragments && m_shownDetails == shownDetails)
        return;
    m_shownGroups = shownGroups;
    m_shownFragments = shownFragments;
    m_shownDetails = shownDetails;

    while (QLayoutItem *item = m_boxes->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_videoBoxes.clear();
    m_fragmentsBox = nullptr;
    m_fragmentsToggle = nullptr;

    const QList<MediaGroup> groups = m_browser.groups();
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const MediaGroup group = groups[i];
        auto *box = new VideoBox(
            group, videoName(group, i), [this, group] { rename(group); },
            [this, group](const VideoFormat &format) { download(group, format); }, m_listContent);
        m_boxes->addWidget(box);
        m_videoBoxes.append(box);
    }

    const QList<SniffedMedia> fragments = m_browser.fragments();
    if (fragments.isEmpty())
        return;
    m_fragmentsBox = new InspectorBox(m_listContent);
    m_fragmentsBox->setObjectName(QStringLiteral("fragmentsBox"));
    m_fragmentsToggle = new QToolButton(m_fragmentsBox);
    m_fragmentsToggle->setObjectName(QStringLiteral("fragmentsToggle"));
    m_fragmentsToggle->setText(tr("Frammenti e file piccoli (%1)").arg(fragments.size()));
    m_fragmentsToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_fragmentsToggle->setArrowType(m_showsFragments ? Qt::DownArrow : Qt::RightArrow);
    m_fragmentsToggle->setCheckable(true);
    m_fragmentsToggle->setChecked(m_showsFragments);
    m_fragmentsToggle->setAutoRaise(true);
    m_fragmentsToggle->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }")
                                         .arg(DraculaTheme::secondaryText().name(QColor::HexArgb)));
    m_fragmentsBox->column()->addWidget(m_fragmentsToggle);
    auto *details = new QWidget(m_fragmentsBox);
    auto *column = new QVBoxLayout(details);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(6);
    QLabel *note = PlainLabel::wrapping(tr("Pezzi di video che alcuni player scaricano uno alla volta: di solito non servono."), details);
    note->setFont(SheetParts::scaled(font(), 0.85));
    QPalette secondary = note->palette();
    secondary.setColor(QPalette::WindowText, DraculaTheme::secondaryText());
    note->setPalette(secondary);
    column->addWidget(note);
    for (const SniffedMedia &fragment : fragments) {
        column->addWidget(new FragmentRow(fragment, m_browser.effectiveDetails(fragment.url),
                                          [this, fragment] { downloadFragment(fragment); }, details));
    }
    details->setVisible(m_showsFragments);
    m_fragmentsBox->column()->addWidget(details);
    connect(m_fragmentsToggle, &QToolButton::toggled, details, [this, details](bool shown) {
        m_showsFragments = shown;
        details->setVisible(shown);
        m_fragmentsToggle->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    });
    m_boxes->addWidget(m_fragmentsBox);
}

void MediaInspector::collapseFragments()
{
    m_showsFragments = false;
    if (m_fragmentsToggle)
        m_fragmentsToggle->setChecked(false);
}

void MediaInspector::download(const MediaGroup &group, const VideoFormat &format)
{
    if (!m_app)
        return;
    const CaughtMedia::Download download = m_browser.download(group, format);
    m_app->downloadFromBrowser(download.candidate, download.formatID, m_browser.title());
}

void MediaInspector::downloadFragment(const SniffedMedia &fragment)
{
    if (!m_app)
        return;
    const CaughtMedia::Download download = m_browser.downloadFragment(fragment);
    m_app->downloadFromBrowser(download.candidate, download.formatID, m_browser.title());
}

void MediaInspector::rename(const MediaGroup &group)
{
    QPointer<BrowserModel> browser(&m_browser);
    auto *sheet = new RenameSheet(tr("Nome del video"), m_browser.renameText(group), std::nullopt,
                                  tr("Il file scaricato avrà questo nome."), [browser, group](const QString &name) {
                                      if (browser)
                                          browser->rename(group, name);
                                  },
                                  window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void MediaInspector::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), DraculaTheme::panel());
}
