/*
 * Builds the window that shows a PageSource document and keeps it in step with that document.
 * open() registers a document before creating the window, because the constructor finds it by id.
 * The mode and reload buttons only act on the document; its change signals come back to render(),
 * which reads the whole state afresh and hands the text to showContent(). The document can go
 * while the window stays, so handlers test the QPointer first. Without a document at construction,
 * build() is not run and the widget pointers stay null, which the public methods allow for.
 */
#include "ui/browser/PageSourceWindow.h"

#include "app/main_window/DownloadRowText.h"
#include "base/AsyncTask.h"
#include "ui/browser/ConfirmationNote.h"
#include "ui/windows/LiteralWindowTitle.h"
#include "ui/browser/PageSourceSaveDialog.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"
#include "ui/theme/PlainLabel.h"
#include "ui/theme/ToolbarCapsule.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPlainTextDocumentLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// One value for all windows, made on first use. A change counts from the next note on; a timer
// already running keeps its old length.
std::chrono::milliseconds &noteDurationValue()
{
    static std::chrono::milliseconds duration{2500};
    return duration;
}

QLabel *symbolLabel(const QString &symbol, const QColor &colour, int size, QWidget *parent = nullptr)
{
    auto *label = new QLabel(parent);
    // The parent's pixel ratio is passed so that the symbol suits its screen; without a parent the
    // ratio is 1.0.
    label->setPixmap(IconMap::pixmap(symbol, colour, size, parent ? parent->devicePixelRatioF() : 1.0));
    label->setFixedSize(size, size);
    return label;
}

// A centred symbol over a title, for the empty and failed states.
QWidget *emptyState(const QString &symbol, const QString &title)
{
    // Made without a parent: the layout or stack that the caller adds the page to becomes its
    // owner. The equal stretches above and below keep the content in the middle.
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addStretch(1);
    auto *icon = symbolLabel(symbol, DraculaTheme::secondaryText(), 40, page);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto *label = new PlainLabel(title, page);
    label->setObjectName(QStringLiteral("pageSourceStateTitle"));
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(17);
    font.setBold(true);
    label->setFont(font);
    layout->addWidget(label);
    layout->addStretch(1);
    return page;
}

// The code's lines stand 1.15 times their height apart: the room goes above
// each line, which is moved down within its block (the plain layout itself
// knows no line height).
class SpacedLineLayout : public QPlainTextDocumentLayout
{
public:
    static constexpr double lineHeightMultiple = 1.15;

    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    // Qt asks for this rectangle again and again, so the lines may be moved only once per layout.
    // A first line below 0 shows that the block is already spaced, and its plain rectangle then
    // includes the room. Moving the lines through a const method works because the QTextLayout
    // belongs to the block, not to this object.
    QRectF blockBoundingRect(const QTextBlock &block) const override
    {
        const QRectF plain = QPlainTextDocumentLayout::blockBoundingRect(block);
        QTextLayout *layout = block.isValid() ? block.layout() : nullptr;
        // A block laid out anew has its first line at the top again.
        if (!layout || layout->lineCount() == 0 || layout->lineAt(0).y() > 0)
            return plain;
        qreal y = 0;
        for (int i = 0; i < layout->lineCount(); ++i) {
            QTextLine line = layout->lineAt(i);
            y += std::round(line.height() * (lineHeightMultiple - 1));
            line.setPosition(QPointF(line.x(), y));
            y += line.height();
        }
        // Measured again, as the rectangle taken before the move is too short by the added room.
        return QPlainTextDocumentLayout::blockBoundingRect(block);
    }
};

QColor codeBackground()
{
    return DraculaTheme::background();
}

// The code view's text: "\r\n" and a lone "\r" each become one line break,
// as the view reads them. `dropped` gets, in order, the positions in the
// source of the "\r"s of "\r\n" pairs, which the view's text leaves out.
QString displayed(const QString &text, QList<qsizetype> &dropped)
{
    // For "a\r\nb\rc" the result is "a\nb\nc" and the list holds only 1. The lone "\r" at 4 is
    // replaced, not left out, so it shifts nothing after it.
    dropped.clear();
    if (!text.contains(u'\r'))
        return text;
    QString shown;
    shown.reserve(text.size());
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar character = text.at(k);
        if (character != u'\r') {
            shown.append(character);
        } else if (k + 1 < text.size() && text.at(k + 1) == u'\n') {
            dropped.append(k);
        } else {
            shown.append(u'\n');
        }
    }
    return shown;
}

// Where a position of the source lands in the view's text.
qsizetype shownPosition(qsizetype position, const QList<qsizetype> &dropped)
{
    // Subtracts the number of dropped characters before the position, which needs the list in
    // ascending order. With 1 dropped, source position 3 becomes 2. Position 1 itself stays 1,
    // where the view has the line break that followed the "\r".
    return position - (std::lower_bound(dropped.begin(), dropped.end(), position) - dropped.begin());
}

} // namespace

std::chrono::milliseconds PageSourceWindow::noteDuration()
{
    return noteDurationValue();
}

void PageSourceWindow::setNoteDuration(std::chrono::milliseconds duration)
{
    noteDurationValue() = duration;
}

PageSourceWindow *PageSourceWindow::open(BrowserModel *browser, bool current)
{
    auto *source = new PageSource(browser, current);
    PageSource::registerSource(source);
    // The window keeps the id to take the document out of the registry in its destructor.
    // WA_DeleteOnClose makes closing the window reach that destructor.
    auto *window = new PageSourceWindow(source->id());
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

PageSourceWindow *PageSourceWindow::open(const QUrl &address, const QString &title, QWebEngineProfile *profile)
{
    auto *source = new PageSource(address, title, profile);
    PageSource::registerSource(source);
    auto *window = new PageSourceWindow(source->id());
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

PageSourceWindow::PageSourceWindow(const QUuid &id, QWidget *parent)
    : QWidget(parent, Qt::Window), m_id(id), m_source(PageSource::lookup(id))
{
    setObjectName(QStringLiteral("pagesource"));
    setMinimumSize(minimumWindowSize);
    resize(initialWindowSize);
    setAutoFillBackground(true);
    if (!m_source) {
        buildMissing();
        return;
    }
    build();
    // Every signal leads to the same full refresh, so their order and number don't matter. The
    // direct call at the end shows whatever state the document had before the connections existed.
    connect(m_source, &PageSource::contentChanged, this, &PageSourceWindow::render);
    connect(m_source, &PageSource::htmlChanged, this, &PageSourceWindow::render);
    connect(m_source, &PageSource::isWorkingChanged, this, &PageSourceWindow::render);
    connect(m_source, &PageSource::failedChanged, this, &PageSourceWindow::render);
    connect(m_source, &PageSource::modeChanged, this, &PageSourceWindow::render);
    render();
}

PageSourceWindow::~PageSourceWindow()
{
    // Goes by the id, since m_source may already be null here.
    PageSource::unregister(m_id);
}

void PageSourceWindow::buildMissing()
{
    setWindowTitle(tr("Codice della pagina"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(emptyState(QStringLiteral("chevron.left.forwardslash.chevron.right"), tr("Codice non più disponibile")));
}

// Called once, from the constructor, with m_source known to be set. The code page has to exist
// before buildFindBar(), which makes its bar a child of that page.
void PageSourceWindow::build()
{
    const QString title = m_source->title().isEmpty() ? tr("Codice della pagina") : m_source->title();
    const QString host = m_source->pageURL() ? m_source->pageURL()->host(QUrl::FullyDecoded) : QString();
    // The desktop has no window subtitle: the host follows the title, which
    // shows as it is ("[*]" included).
    setWindowTitle(LiteralWindowTitle::escaped(host.isEmpty() ? title : title + QStringLiteral(" — ") + host));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildToolbar());
    layout->addWidget(buildHeader());
    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(DraculaTheme::currentLine().name()));
    layout->addWidget(divider);

    // The pages are created without a parent and become the stack's when added. render() picks one
    // of the three by its pointer.
    m_stateStack = new QStackedWidget(this);
    m_codePage = new QWidget;
    auto *codeLayout = new QVBoxLayout(m_codePage);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    codeLayout->setSpacing(0);
    m_code = new QPlainTextEdit(m_codePage);
    auto *document = new QTextDocument(m_code);
    // The layout has to be in place before setDocument(), because QPlainTextEdit works only with a
    // document whose layout is a QPlainTextDocumentLayout. The document belongs to the editor and
    // the layout to the document, so both go with m_code.
    document->setDocumentLayout(new SpacedLineLayout(document));
    m_code->setDocument(document);
    m_code->setObjectName(QStringLiteral("pageSourceCode"));
    m_code->setReadOnly(true);
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_code->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_code->setFrameShape(QFrame::NoFrame);
    // Undo, like the margin below, is a setting of the document, so it has to come after
    // setDocument(); set earlier, it would stay with the editor's first document.
    m_code->setUndoRedoEnabled(false);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    m_code->setFont(font);
    m_code->document()->setDocumentMargin(12);
    QPalette palette = m_code->palette();
    palette.setColor(QPalette::Base, codeBackground());
    palette.setColor(QPalette::Text, PageSource::codeForeground());
    palette.setColor(QPalette::Highlight, DraculaTheme::currentLine());
    palette.setColor(QPalette::HighlightedText, PageSource::codeForeground());
    m_code->setPalette(palette);
    // Uses the same colours as the palette. "%2" stands for both the normal and the selected text,
    // so selecting changes only the background; runs with a colour of their own are painted over
    // this.
    m_code->setStyleSheet(
        QStringLiteral("QPlainTextEdit#pageSourceCode { background: %1; color: %2; "
                       "selection-background-color: %3; selection-color: %2; border: none; }")
            .arg(codeBackground().name(), PageSource::codeForeground().name(), DraculaTheme::currentLine().name()));
    codeLayout->addWidget(m_code, 1);
    codeLayout->addWidget(buildFindBar());
    m_stateStack->addWidget(m_codePage);

    m_workingPage = new QWidget;
    auto *workingLayout = new QVBoxLayout(m_workingPage);
    auto *progress = new QProgressBar(m_workingPage);
    progress->setObjectName(QStringLiteral("pageSourceProgress"));
    // An empty range makes the bar a busy indicator, as no share of the work is known.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(220, 8);
    workingLayout->addStretch(1);
    workingLayout->addWidget(progress, 0, Qt::AlignHCenter);
    workingLayout->addStretch(1);
    m_stateStack->addWidget(m_workingPage);

    m_failedPage
        = emptyState(QStringLiteral("exclamationmark.triangle"), tr("Impossibile leggere il codice della pagina"));
    m_stateStack->addWidget(m_failedPage);
    layout->addWidget(m_stateStack, 1);

    // A child of the window but in no layout, so that it floats over the code; placeNote() has to
    // position it by hand.
    m_note = new ConfirmationNote(this);
    m_noteTimer.setSingleShot(true);
    // The text is emptied together with the withdrawal, so noteText() doesn't report a note that
    // has run out.
    connect(&m_noteTimer, &QTimer::timeout, this, [this] {
        m_noteText.clear();
        m_note->withdraw();
    });
    m_note->setObjectName(QStringLiteral("pageSourceNote"));

    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, &PageSourceWindow::showFindBar);
}

QWidget *PageSourceWindow::buildToolbar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pageSourceToolbar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);

    // The mode picker "Vista": two segments in the middle.
    auto *picker = new QWidget(bar);
    picker->setObjectName(QStringLiteral("pageSourceModePicker"));
    picker->setAccessibleName(tr("Vista"));
    auto *segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    // A QButtonGroup is exclusive by default: checking one segment unchecks the other, and
    // clicking the checked one leaves it checked.
    auto *group = new QButtonGroup(picker);
    const QString segmentStyle
        = QStringLiteral("QPushButton { background: %1; color: %2; border: none; padding: 5px 14px; }"
                         "QPushButton:checked { background: %3; color: %4; }"
                         "QPushButton:disabled { color: %5; }");
    // The rounded corners come as a further rule after the shared style, so the left segment is
    // rounded only on its left and the right one only on its right, and the two meet in a straight
    // edge.
    const auto segment = [&](const QString &text, const QString &corners) {
        auto *button = new QPushButton(text, picker);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            segmentStyle.arg(DraculaTheme::panel().name(), DraculaTheme::secondaryText().name(),
                DraculaTheme::currentLine().name(), DraculaTheme::foreground().name(), DraculaTheme::comment().name())
            + QStringLiteral("QPushButton { %1 }").arg(corners));
        group->addButton(button);
        segments->addWidget(button);
        return button;
    };
    m_sourceButton = segment(
        tr("Codice sorgente"), QStringLiteral("border-top-left-radius: 7px; border-bottom-left-radius: 7px;"));
    m_enhancedButton = segment(
        tr("Vista migliorata"), QStringLiteral("border-top-right-radius: 7px; border-bottom-right-radius: 7px;"));
    // Only the mode is set here. The text changes when the document answers with modeChanged and
    // render() runs.
    connect(m_sourceButton, &QAbstractButton::clicked, this, [this] {
        if (m_source)
            m_source->setMode(PageSource::Mode::source);
    });
    connect(m_enhancedButton, &QAbstractButton::clicked, this, [this] {
        if (m_source)
            m_source->setMode(PageSource::Mode::enhanced);
    });

    auto *capsule = new ToolbarCapsule(bar);
    m_reloadButton = capsule->addButton(
        QStringLiteral("arrow.clockwise"), tr("Ricarica"), tr("Leggi di nuovo il codice della pagina"));
    m_copyButton = capsule->addButton(
        QStringLiteral("doc.on.doc"), tr("Copia"), tr("Copia il codice negli appunti, così com'è"));
    m_saveButton = capsule->addButton(
        QStringLiteral("arrow.down.doc"), tr("Scarica"), tr("Salva il codice in un file .html, così com'è"));
    connect(m_reloadButton, &QToolButton::clicked, this, [this] {
        if (m_source)
            m_source->load();
    });
    connect(m_copyButton, &QToolButton::clicked, this, &PageSourceWindow::copySource);
    connect(m_saveButton, &QToolButton::clicked, this, &PageSourceWindow::saveSource);

    // The picker stays centred: the capsule's width is balanced on the left.
    auto *balance = new QWidget(bar);
    // Measured after the capsule's buttons have been added, so that its size hint can count them.
    // With equal widths at both ends and equal stretches between, the picker ends up in the middle
    // of the bar.
    balance->setFixedWidth(capsule->sizeHint().width());
    row->addWidget(balance);
    row->addStretch(1);
    row->addWidget(picker);
    row->addStretch(1);
    row->addWidget(capsule);
    return bar;
}

QWidget *PageSourceWindow::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(8);
    auto *icon = symbolLabel(QStringLiteral("info.circle"), DraculaTheme::secondaryText(), 14, header);

    // Chosen once, when the window is built; render() doesn't touch it, so the text relies on the
    // document staying of the same kind.
    QLabel *description = new PlainLabel(m_source->current()
            ? tr("La pagina com'è adesso nel browser, con i player e i contenuti che gli script hanno aggiunto dopo "
                 "il caricamento.")
            : tr("Il codice sorgente che il sito ha inviato al browser."),
        header);
    description->setObjectName(QStringLiteral("pageSourceDescription"));
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    description->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Level with the first line of the description.
    auto *iconColumn = new QVBoxLayout;
    iconColumn->setContentsMargins(0, (description->fontMetrics().height() - icon->height()) / 2, 0, 0);
    iconColumn->addWidget(icon);
    iconColumn->addStretch(1);
    row->addLayout(iconColumn);
    row->addWidget(description, 1);
    row->addSpacing(8);
    m_sizeLabel = new PlainLabel(QString(), header);
    m_sizeLabel->setObjectName(QStringLiteral("pageSourceSize"));
    QFont digits = m_sizeLabel->font();
    digits.setStyleHint(QFont::Monospace);
    digits.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    m_sizeLabel->setFont(digits);
    row->addWidget(m_sizeLabel, 0, Qt::AlignTop);
    row->setAlignment(Qt::AlignTop);
    for (QLabel *label : {description, m_sizeLabel}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, DraculaTheme::secondaryText());
        label->setPalette(palette);
    }
    return header;
}

QWidget *PageSourceWindow::buildFindBar()
{
    m_findBar = new QWidget(m_codePage);
    m_findBar->setObjectName(QStringLiteral("pageSourceFindBar"));
    m_findBar->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(m_findBar);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(6);
    m_findField = new QLineEdit(m_findBar);
    m_findField->setPlaceholderText(tr("Cerca nel codice"));
    m_findField->setClearButtonEnabled(true);
    row->addWidget(m_findField, 1);
    auto *previous = new QToolButton(m_findBar);
    previous->setText(QStringLiteral("‹"));
    previous->setToolTip(tr("Precedente"));
    auto *next = new QToolButton(m_findBar);
    next->setText(QStringLiteral("›"));
    next->setToolTip(tr("Successivo"));
    auto *done = new QPushButton(tr("Fine"), m_findBar);
    row->addWidget(previous);
    row->addWidget(next);
    row->addWidget(done);
    connect(previous, &QToolButton::clicked, this, [this] { find(true); });
    connect(next, &QToolButton::clicked, this, [this] { find(false); });
    // returnPressed doesn't say which keys were held, so Shift is read from the application:
    // Shift+Return searches backwards, Return forwards.
    connect(m_findField, &QLineEdit::returnPressed, this,
        [this] { find(QApplication::keyboardModifiers() & Qt::ShiftModifier); });
    // Incremental: the match grows with the typed text, from where it began.
    connect(m_findField, &QLineEdit::textEdited, this, [this] {
        // The cursor goes back to the start of the current match before searching. With "ab"
        // selected at 10 to 12, typing a "c" searches for "abc" from 10 and can grow the same
        // match; from 12 it would skip it.
        QTextCursor cursor = m_code->textCursor();
        cursor.setPosition(cursor.selectionStart());
        m_code->setTextCursor(cursor);
        find(false);
    });
    connect(done, &QPushButton::clicked, this, [this] {
        m_findBar->hide();
        m_code->setFocus();
    });
    // Works only while the focus is in the bar or one of its children, so Escape in the code view
    // isn't taken. It clicks the "Fine" button, so both ways of closing hide the bar and give the
    // focus back to the code.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_findBar);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, done, &QPushButton::click);
    m_findBar->hide();
    return m_findBar;
}

void PageSourceWindow::showFindBar()
{
    // The bar doesn't exist in a window built without a document, and this method can be called
    // from outside.
    if (!m_findBar)
        return;
    m_findBar->show();
    m_findField->setFocus();
    // Typing at once replaces the previous search text.
    m_findField->selectAll();
}

// Searches from the cursor and selects the match, which makes the next call go on from there. Case
// is ignored, since the flag for exact case isn't set.
void PageSourceWindow::find(bool backwards)
{
    const QString text = m_findField->text();
    if (text.isEmpty())
        return;
    QTextDocument::FindFlags flags;
    if (backwards)
        flags |= QTextDocument::FindBackward;
    if (m_code->find(text, flags))
        return;
    // Wraps around once.
    QTextCursor cursor = m_code->textCursor();
    // Backwards goes on from the end, forwards from the start. If the text occurs nowhere, the
    // second search fails too and the cursor stays at that end, with nothing selected.
    cursor.movePosition(backwards ? QTextCursor::End : QTextCursor::Start);
    m_code->setTextCursor(cursor);
    m_code->find(text, flags);
}

void PageSourceWindow::render()
{
    if (!m_source)
        return;
    // The buttons that need a text depend on this alone, not on the page shown below. The reload
    // button is left out so that it can still be used after a failure.
    const bool hasHtml = m_source->html().has_value();
    m_sourceButton->setEnabled(hasHtml);
    m_enhancedButton->setEnabled(hasHtml);
    m_copyButton->setEnabled(hasHtml);
    m_saveButton->setEnabled(hasHtml);
    m_sourceButton->setChecked(m_source->mode() == PageSource::Mode::source);
    m_enhancedButton->setChecked(m_source->mode() == PageSource::Mode::enhanced);
    // Counts UTF-8 bytes, not the string's UTF-16 units: "è" adds 2, where QString::size() would
    // add 1.
    m_sizeLabel->setText(hasHtml ? DownloadRowText::byteText(m_source->html()->toUtf8().size()) : QString());
    m_sizeLabel->setVisible(hasHtml);

    // Working comes before failed, so a new attempt shows the progress bar even if the failure of
    // the last one is still set.
    if (m_source->isWorking())
        m_stateStack->setCurrentWidget(m_workingPage);
    else if (m_source->failed())
        m_stateStack->setCurrentWidget(m_failedPage);
    else
        m_stateStack->setCurrentWidget(m_codePage);
    // Runs whichever page is in front, so the code view is up to date when its page returns.
    showContent();
}

void PageSourceWindow::showContent()
{
    const TextBoxPointer content = m_source->content();
    // render() also runs for changes that leave the text alone. Setting the same box again would
    // lose the reader's selection and scroll position.
    if (content == m_shown)
        return;
    m_shown = content;
    QList<qsizetype> dropped;
    m_code->setPlainText(content ? displayed(content->text, dropped) : QString());
    if (content && !content->runs.isEmpty()) {
        // The colours go straight onto the lines' layouts, as a highlighter's
        // would: the text itself stays plain.
        QTextDocument *document = m_code->document();
        const QList<TextBox::Run> &runs = content->runs;
        // Index of the first run not yet finished. It only moves forward along with the lines, so
        // blocks and runs are walked once together; this needs the runs in ascending order of
        // start.
        qsizetype next = 0;
        for (QTextBlock block = document->firstBlock(); block.isValid() && next < runs.size(); block = block.next()) {
            const qsizetype start = block.position();
            const qsizetype end = start + block.length(); // the line break included
            QList<QTextLayout::FormatRange> ranges;
            qsizetype k = next;
            // Takes the runs that begin before this line ends. Runs count in source positions and
            // blocks in the view's, hence the conversion. For "a\r\nbc" a run at 3 of length 2
            // lands on 2 to 4, which is the whole second line.
            while (k < runs.size() && shownPosition(runs[k].start, dropped) < end) {
                const TextBox::Run &run = runs[k];
                const qsizetype runStart = shownPosition(run.start, dropped);
                const qsizetype runEnd = shownPosition(run.start + run.length, dropped);
                const qsizetype from = std::max(runStart, start);
                // Cut to the line, leaving out its break at end - 1. In "ab\ncd" a run from 1 to 4
                // gives the first line a range at 1 of length 1, and the second line a range at 0
                // of length 1.
                const qsizetype to = std::min(runEnd, end - 1);
                if (to > from) {
                    QTextLayout::FormatRange range;
                    range.start = int(from - start);
                    range.length = int(to - from);
                    range.format.setForeground(run.colour);
                    ranges.append(range);
                }
                // The index isn't advanced for a run that reaches past this line, so the next
                // block starts with the same run and colours its remainder.
                if (runEnd > end)
                    break; // goes on in the next line
                ++k;
            }
            next = k;
            block.layout()->setFormats(ranges);
        }
        // Formats set directly on a layout don't notify the document. Marking everything dirty has
        // the lines laid out and painted with the new colours.
        document->markContentsDirty(0, document->characterCount());
    }
    // A new text, also after a change of mode, starts at its top left corner; positions in the old
    // text mean nothing in it.
    m_code->moveCursor(QTextCursor::Start);
    m_code->verticalScrollBar()->setValue(0);
    m_code->horizontalScrollBar()->setValue(0);
}

void PageSourceWindow::copySource()
{
    if (!m_source || !m_source->html())
        return;
    // Takes the document's source, not the code view's text, which may be the re-indented version
    // and has its line breaks changed.
    const QString html = *m_source->html();
    QGuiApplication::clipboard()->setText(html);
    showNote(tr("Codice copiato (%1)").arg(DownloadRowText::byteText(html.toUtf8().size())));
}

void PageSourceWindow::saveSource()
{
    if (!m_source || !m_source->html())
        return;
    // The source and title are copied into the coroutine at the start, so a reload while the panel
    // is open doesn't change what is saved. The window is passed as a QPointer because it can be
    // closed during the wait.
    Async::detach(
        [](QPointer<PageSourceWindow> self, QString html, QString title) -> QCoro::Task<void> {
            PageSourceSaveDialog dialog(self);
            const std::optional<QUrl> saved = co_await dialog.save(html, title);
            // Nothing is noted after a cancelled or failed save; the dialog has already shown the
            // error of a failed write.
            if (self && saved)
                self->showNote(tr("Codice salvato in %1").arg(QFileInfo(saved->toLocalFile()).fileName()));
        }(this, *m_source->html(), m_source->title()),
        "Page source: save");
}

// The text is presented before the note is placed, because the placement depends on its size hint.
// Starting a running timer restarts it: at 2500 ms, a second note shown 1000 ms after the first
// stays until 3500, not 2500.
void PageSourceWindow::showNote(const QString &text)
{
    if (!m_note)
        return;
    m_noteText = text;
    m_note->present(text);
    placeNote();
    m_noteTimer.start(noteDuration());
}

std::chrono::milliseconds PageSourceWindow::noteTimeLeft() const
{
    // An inactive QTimer reports a remaining time of -1, which is turned into zero here.
    if (!m_noteTimer.isActive())
        return std::chrono::milliseconds(0);
    return m_noteTimer.remainingTimeAsDuration();
}

QString PageSourceWindow::noteText() const
{
    return m_noteText;
}

QString PageSourceWindow::sizeText() const
{
    // isVisibleTo() asks whether the label would show if the window did, so the answer is right
    // even before the window is shown. The result is empty while render() has hidden the label for
    // lack of a source.
    return m_sizeLabel && m_sizeLabel->isVisibleTo(this) ? m_sizeLabel->text() : QString();
}

QString PageSourceWindow::shownState() const
{
    // Also "missing" once the document has gone from under a window that was built with one.
    if (!m_source || !m_stateStack)
        return QStringLiteral("missing");
    if (m_stateStack->currentWidget() == m_workingPage)
        return QStringLiteral("working");
    if (m_stateStack->currentWidget() == m_failedPage)
        return QStringLiteral("failed");
    return QStringLiteral("code");
}

void PageSourceWindow::placeNote()
{
    if (!m_note)
        return;
    // Leaves at least 12 pixels on each side. In a window 900 wide a note of 300 keeps its width
    // and starts at 300; at 560 wide a note of 600 is cut to 536 and starts at 12.
    const int width = std::min(m_note->sizeHint().width(), this->width() - 24);
    m_note->resize(width, m_note->sizeHint().height());
    m_note->move((this->width() - width) / 2, height() - m_note->height() - 12);
}

void PageSourceWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout moves the note, so it is centred again at each new size. placeNote() does nothing
    // when no note was built.
    placeNote();
}
