/*
 * Shows one model's state as one of three stacked pages under a toolbar. Control runs in a circle:
 * buttons call the model directly, the model emits changed, and render reads the whole state again
 * and updates the widgets. The reading and failure pages are built once and then only adjusted,
 * while the content of the details page is rebuilt when the details differ from those on show. The
 * widgets must all exist before the first render, which uses them without checks.
 */
#include "ui/media_info/MediaInfoWindow.h"

#include "tools/EngineManager.h"
#include "ui/theme/ClampedLabel.h"
#include "ui/windows/LiteralWindowTitle.h"
#include "ui/theme/PlainLabel.h"
#include "ui/media_info/MediaInfoStyle.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Outside text in a tool tip: escaped, so that it is never taken for markup.
QString plainToolTip(const QString &text)
{
    // The paragraph tag makes Qt treat the tip as rich text, which wraps long lines; pre-wrap
    // keeps the line breaks and repeated spaces of the value.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// The object name is what ties the line to its colour in the window's style sheet. It has no
// parent until a layout takes it.
QFrame *separatorLine()
{
    auto *line = new QFrame;
    line->setObjectName(QStringLiteral("mediaInfoSeparator"));
    line->setFixedHeight(1);
    return line;
}

// The name selects the rounded background in the style sheet; without it the frame would be a
// plain one. The caller puts a layout on it.
QFrame *group()
{
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("mediaInfoGroup"));
    return frame;
}

// Both roles get the same colour, because the widget's palette stays unchanged until setPalette.
// Call it once per widget: the blend starts from the current text colour, so on black a white text
// goes to 0.6 at the first call and would go to 0.36 at a second.
void setSecondaryText(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, MediaInfoStyle::secondaryText(widget));
    palette.setColor(QPalette::Text, MediaInfoStyle::secondaryText(widget));
    widget->setPalette(palette);
}

} // namespace

MediaInfoWindow::MediaInfoWindow(MediaInfoModel *model, QWidget *parent) : QWidget(parent, Qt::Window), m_model(model)
{
    // Ownership passes to the window here, so the model is destroyed with it and the caller must
    // not delete it.
    m_model->setParent(this);
    setObjectName(QStringLiteral("mediainfo"));
    setMinimumSize(minimumWindowSize);
    resize(initialWindowSize);
    setStyleSheet(MediaInfoStyle::styleSheet(this));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Must come before the toolbar is added to the layout, as it creates m_toolbar, and before
    // render, which updates the copy action.
    buildToolbar();
    layout->addWidget(m_toolbar);

    m_stack = new QStackedWidget(this);
    m_readingPage = buildReadingPage();
    m_failurePage = buildFailurePage();
    m_specificationsPage = buildSpecificationsPage();
    m_stack->addWidget(m_readingPage);
    m_stack->addWidget(m_failurePage);
    m_stack->addWidget(m_specificationsPage);
    // The stretch gives the pages all the height the toolbar leaves.
    layout->addWidget(m_stack, 1);

    connect(m_model, &MediaInfoModel::changed, this, &MediaInfoWindow::render);
    // The signal only reports later changes, so the state the model has already is drawn by hand.
    render();
}

MediaInfoWindow::~MediaInfoWindow() = default;

MediaInfoWindow *MediaInfoWindow::make(const QUrl &file, EngineManager &engine, FileManager &files,
                                       MediaInfoModel::ComponentInstall install)
{
    // The model has no parent for a moment; the window's constructor on the next line adopts it.
    auto *model = new MediaInfoModel(file, engine, files, std::move(install));
    auto *window = new MediaInfoWindow(model);
    // Set only here: a window made through the constructor alone is not deleted on close.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Started last, when the window is already connected, so that no change is missed, even one
    // emitted during the call.
    model->start();
    return window;
}

QWidget *MediaInfoWindow::currentPage() const
{
    return m_stack->currentWidget();
}

// The actions are connected straight to the model and change nothing in the window themselves;
// what a click alters comes back through render.
void MediaInfoWindow::buildToolbar()
{
    m_toolbar = new QToolBar(this);
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolbar->setIconSize(QSize(MediaInfoStyle::toolbarIconSize, MediaInfoStyle::toolbarIconSize));
    // An empty widget that takes all the spare width and so pushes the actions to the right end.
    auto *spacer = new QWidget(m_toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);

    m_copyAction = m_toolbar->addAction(MediaInfoStyle::toolbarSymbol(QStringLiteral("doc.on.doc"), this), tr("Copia"));
    m_copyAction->setToolTip(tr("Copia tutte le specifiche come testo"));
    connect(m_copyAction, &QAction::triggered, m_model, &MediaInfoModel::copy);

    m_revealAction = m_toolbar->addAction(MediaInfoStyle::toolbarSymbol(QStringLiteral("folder"), this), tr("Mostra nella cartella"));
    m_revealAction->setToolTip(QString());
    connect(m_revealAction, &QAction::triggered, m_model, &MediaInfoModel::reveal);

    m_openAction = m_toolbar->addAction(MediaInfoStyle::toolbarSymbol(QStringLiteral("play.rectangle"), this), tr("Apri"));
    m_openAction->setToolTip(QString());
    connect(m_openAction, &QAction::triggered, m_model, &MediaInfoModel::open);
}

QWidget *MediaInfoWindow::buildReadingPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addStretch(1);
    auto *progress = new QProgressBar;
    // Minimum and maximum both 0 make Qt show a busy bar without a percentage, as no progress is
    // known.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(160, 10);
    layout->addWidget(progress, 0, Qt::AlignHCenter);
    auto *label = new QLabel(tr("Lettura delle specifiche…"));
    setSecondaryText(label);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

// Builds the page with all its parts. The description starts empty, and render fills it and
// chooses between the install button, the busy bar and neither each time the failure state is
// drawn.
QWidget *MediaInfoWindow::buildFailurePage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(40, 24, 40, 24);
    layout->setSpacing(10);
    layout->addStretch(1);

    auto *icon = new QLabel;
    // Colours come from the window, not from the label, which has no parent yet and so doesn't
    // have the window's palette.
    icon->setPixmap(MediaInfoStyle::symbol(QStringLiteral("exclamationmark.triangle"), this, MediaInfoStyle::failureIconSize)
                        .pixmap(MediaInfoStyle::failureIconSize, MediaInfoStyle::failureIconSize));
    layout->addWidget(icon, 0, Qt::AlignHCenter);

    auto *title = new QLabel(tr("Specifiche non disponibili"));
    title->setFont(MediaInfoStyle::failureTitleFont(this));
    layout->addWidget(title, 0, Qt::AlignHCenter);

    m_failureDescription = new PlainLabel(QString());
    m_failureDescription->setWordWrap(true);
    m_failureDescription->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_failureDescription->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_failureDescription->setMaximumWidth(440);
    m_failureDescription->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setSecondaryText(m_failureDescription);
    // Centred by stretches, not by an alignment: a word-wrapped label gets
    // its height for the width it is given only this way.
    auto *descriptionRow = new QHBoxLayout;
    descriptionRow->addStretch(1);
    // The weight of 10 against 1 on either side gives the text most of the row until it reaches
    // its maximum width; what is left goes to the two sides equally.
    descriptionRow->addWidget(m_failureDescription, 10);
    descriptionRow->addStretch(1);
    layout->addLayout(descriptionRow);

    m_installButton = MediaInfoStyle::prominentButton(tr("Installa"));
    connect(m_installButton, &QPushButton::clicked, m_model, &MediaInfoModel::install);
    layout->addSpacing(6);
    layout->addWidget(m_installButton, 0, Qt::AlignHCenter);

    m_installProgress = new QProgressBar;
    m_installProgress->setRange(0, 0);
    m_installProgress->setTextVisible(false);
    m_installProgress->setFixedSize(120, 8);
    layout->addWidget(m_installProgress, 0, Qt::AlignHCenter);

    // Twice the stretch above, so a third of the free height lies over the block and two thirds
    // below it, which sets it a little above the middle.
    layout->addStretch(2);
    return page;
}

QWidget *MediaInfoWindow::buildSpecificationsPage()
{
    m_scroll = new QScrollArea;
    // The content takes the width of the viewport, so long values wrap instead of running out to
    // the side, where no scroll bar would reach them. It stays empty until showSpecifications sets
    // a content.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return m_scroll;
}

// Runs at each change of the model and may run any number of times with the same state. It sets
// each page's varying parts before bringing the page to the front, so old content is not seen
// first.
void MediaInfoWindow::render()
{
    setWindowTitle(LiteralWindowTitle::escaped(m_model->fileName()));
    const std::optional<MediaInfo> &info = m_model->info();
    m_copyAction->setEnabled(info.has_value());
    const bool copied = m_model->copied();
    m_copyAction->setText(copied ? tr("Copiato") : tr("Copia"));
    // Text and icon are set together on each run, so the button returns to its normal look as soon
    // as the model no longer reports a copy.
    m_copyAction->setIcon(MediaInfoStyle::toolbarSymbol(copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), this));

    switch (m_model->state()) {
    case MediaInfoModel::State::specifications:
        // Rebuilding only for different details keeps the scroll position and the selected text
        // when something else changed, such as the copied mark. The first time m_shown is empty
        // and so differs from any details. The dereference relies on the specifications state
        // coming with a value.
        if (m_shown != info)
            showSpecifications(*info);
        m_stack->setCurrentWidget(m_specificationsPage);
        break;
    case MediaInfoModel::State::failure: {
        m_failureDescription->setText(m_model->failureText());
        const bool offerInstall = m_model->ffprobeMissing();
        const bool installing = m_model->installing();
        // At most one of the two is visible: the button before an installation, the bar during it.
        // A failure with ffprobe present shows neither.
        m_installButton->setVisible(offerInstall && !installing);
        m_installProgress->setVisible(offerInstall && installing);
        m_stack->setCurrentWidget(m_failurePage);
        break;
    }
    case MediaInfoModel::State::reading:
        m_stack->setCurrentWidget(m_readingPage);
        break;
    }
}

// Builds a whole new content widget, header first and then one block per section in the order
// given, and swaps it in at the end. The copy in m_shown is what render compares with next time,
// so it must be set whenever the content is.
void MediaInfoWindow::showSpecifications(const MediaInfo &info)
{
    m_shown = info;
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(6);
    layout->addWidget(headerGroup(info));
    for (const MediaInfo::Section &section : info.sections) {
        layout->addSpacing(10);
        layout->addWidget(sectionWidget(section));
    }
    layout->addStretch(1);
    // Comes after the layout is in place, as QScrollArea requires for the content to show.
    m_scroll->setWidget(content); // deletes the previous content
}

// Puts the file's icon beside a column with its name and summary. The path is used only for the
// icon; the texts come from the details already read.
QWidget *MediaInfoWindow::headerGroup(const MediaInfo &info)
{
    QFrame *frame = group();
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(14, 10 + 4, 14, 10 + 4);
    row->setSpacing(MediaInfoStyle::headerSpacing);

    auto *icon = new QLabel;
    const QIcon fileIcon = QFileIconProvider().icon(QFileInfo(info.file.toLocalFile()));
    icon->setPixmap(fileIcon.pixmap(MediaInfoStyle::fileIconSize, MediaInfoStyle::fileIconSize));
    icon->setFixedSize(MediaInfoStyle::fileIconSize, MediaInfoStyle::fileIconSize);
    // An icon theme may give a pixmap smaller than asked for; scaling fills the fixed square, so
    // the text column starts at the same place for each file.
    icon->setScaledContents(true);
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(MediaInfoStyle::headerLineSpacing);
    auto *name = new ClampedLabel(info.file.fileName(), 2);
    name->setObjectName(QStringLiteral("fileName"));
    name->setFont(MediaInfoStyle::headlineFont(this));
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(name);
    // Without a summary no label is made, so no blank line or spacing stays under the name.
    if (!info.summary.isEmpty()) {
        auto *summary = new ClampedLabel(info.summary, 2);
        summary->setObjectName(QStringLiteral("summary"));
        summary->setFont(MediaInfoStyle::calloutFont(this));
        summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setSecondaryText(summary);
        column->addWidget(summary);
    }
    row->addLayout(column, 1);
    row->setAlignment(column, Qt::AlignVCenter);
    return frame;
}

// Builds a title row above a framed grid with labels on the left and values on the right. A
// section without fields still gets its title and an empty frame.
QWidget *MediaInfoWindow::sectionWidget(const MediaInfo::Section &section)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("section"));
    box->setProperty("sectionTitle", section.title);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(4, 0, 0, 0);
    header->setSpacing(6);
    auto *symbol = new QLabel;
    symbol->setPixmap(MediaInfoStyle::symbol(section.symbol, this, MediaInfoStyle::sectionIconSize)
                          .pixmap(MediaInfoStyle::sectionIconSize, MediaInfoStyle::sectionIconSize));
    header->addWidget(symbol);
    QLabel *title = new PlainLabel(section.title);
    title->setFont(MediaInfoStyle::sectionTitleFont(this));
    setSecondaryText(title);
    header->addWidget(title);
    header->addStretch(1);
    layout->addLayout(header);

    QFrame *frame = group();
    auto *grid = new QGridLayout(frame);
    grid->setContentsMargins(14, 4, 14, 4);
    grid->setHorizontalSpacing(16);
    // No spacing between grid rows, so the lines sit directly between the fields; the space around
    // the texts comes from their own margins of 7 pixels above and below.
    grid->setVerticalSpacing(0);
    grid->setColumnStretch(0, 0);
    // Only the value column grows. The label column keeps the width its texts need.
    grid->setColumnStretch(1, 1);
    int row = 0;
    for (qsizetype index = 0; index < section.fields.size(); ++index) {
        const MediaInfo::Field &field = section.fields.at(index);
        // A line goes before each field except the first and takes a grid row of its own across
        // both columns. Three fields thus stand in rows 0, 2 and 4, with lines in rows 1 and 3.
        if (index > 0)
            grid->addWidget(separatorLine(), row++, 0, 1, 2);
        QLabel *label = new PlainLabel(field.label);
        label->setContentsMargins(0, 7, 0, 7);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Recognised by its translated label, so context and source text must match those the
        // label was made with. If they differ, the field falls back to 3 lines instead of 6.
        const bool isDescription = field.label == QCoreApplication::translate("MediaProbe", "Descrizione");
        auto *value = new ClampedLabel(field.value, isDescription ? descriptionLines : valueLines);
        value->setObjectName(QStringLiteral("value"));
        value->setContentsMargins(0, 7, 0, 7);
        value->setAlignment(Qt::AlignRight | Qt::AlignTop);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The label may cut a long value at its line limit; the tip always carries the full text.
        value->setToolTip(plainToolTip(field.value));
        setSecondaryText(value);
        grid->addWidget(label, row, 0, Qt::AlignTop);
        grid->addWidget(value, row, 1);
        ++row;
    }
    layout->addWidget(frame);
    return box;
}
