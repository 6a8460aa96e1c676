// test-options: gui
#include "browser/PageSource.h"
#include "browser/PageSourceFixture.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "support/IsolatedEnvironment.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/browser/ConfirmationNote.h"
#include "ui/browser/PageSourceWindow.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QWindow>

#include <cmath>
#include <memory>

using namespace std::chrono_literals;

using PageSourceTest::Answer;
using PageSourceTest::awaitAnswer;

namespace {

// A page that packs together the cases the views must handle: a doctype, a comment, an entity,
// attributes with double quotes, single quotes and none, and raw style and script blocks. The only
// line breaks stand inside style and script, so nearly all markup runs on in long lines, which
// makes the plain and the enhanced text easy to tell apart. Tests compare the shown and the saved
// text with it character by character.
const QString fixturePage = QStringLiteral(
    "<!DOCTYPE html><html lang=\"it\"><head><meta charset=\"utf-8\"><title>Concerto di Natale</title>"
    "<link rel=\"stylesheet\" href=\"/s.css\"><style>\n    body { margin: 0 }\n    .video { width: 100% }\n</style>"
    "</head><body class=\"page\"><!-- player --><div class=\"video\" data-id=42><video controls "
    "poster='/p.jpg'><source src=\"https://media.example.com/clip.m3u8\" type=\"application/x-mpegURL\"></video>"
    "</div><p>Il concerto di Natale in diretta &amp; in replica.</p><script>\n        window.player = {\n"
    "          autoplay: false\n        };\n</script></body></html>");

// A window over a registered document whose loading the test controls.
struct Opened
{
    // Shared with the loader passed to PageSource, which holds its own copy, so a load still
    // waiting keeps a valid answer even when this object goes first.
    std::shared_ptr<Answer> promise = std::make_shared<Answer>();
    std::unique_ptr<PageSourceWindow> window;
    QUuid id;

    // Opens the window in the middle of a load: the loader waits on the promise, so nothing
    // arrives until the test calls answer(). The flag handed to the loader is ignored, so every
    // load gets the same answer.
    Opened(const QString &title, const std::optional<QUrl> &address, bool current = false)
    {
        promise->given.start();
        auto *source = new PageSource(title, address, current, [promise = promise](bool) { return awaitAnswer(promise); });
        // The id is read before the source is registered; from then on the test reaches the
        // document through the id or the window and no longer through this pointer.
        id = source->id();
        PageSource::registerSource(source);
        window = std::make_unique<PageSourceWindow>(id);
        window->show();
    }

    // Ends the load. A text leads to the "code" state, nullopt to "failed".
    void answer(std::optional<QString> html)
    {
        // The text is put in place before finish(), so that whoever finish() wakes finds the
        // answer already there.
        promise->html = std::move(html);
        promise->given.finish();
    }
};

// QVERIFY returns only from the function it stands in. A screenshot that can't be saved therefore
// marks the test as failed, but the calling test goes on with its next line.
void saveScreenshot(QWidget *widget, const QString &name)
{
    QVERIFY(TestSupport::saveScreenshot(widget, name));
}

// The colour laid over the character at the position of the code view.
QColor colourAt(QPlainTextEdit *code, int position)
{
    // Positions count from the start of the document, format ranges from the start of their block,
    // so the position is converted first. In the enhanced fixture the second line starts at 16,
    // after the 15 characters of the doctype and its line break, so position 17 is offset 1 in
    // block 1.
    const QTextBlock block = code->document()->findBlock(position);
    // These are the formats laid over the text in the layout, not the character formats stored in
    // the document, which would not show them.
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        const int offset = position - block.position();
        // The end is exclusive: a range with start 1 and length 4 covers offsets 1 to 4.
        if (offset >= range.start && offset < range.start + range.length)
            return range.format.foreground().color();
    }
    // No range covers the character: the invalid colour returned here differs from any valid token
    // colour, so a comparison with one fails.
    return {};
}

// Waits for a visible file dialog among the top-level windows while events keep running. Returns
// nullptr when none shows up within the default wait, so callers check the result first.
QFileDialog *openSavePanel()
{
    QFileDialog *found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            // A dialog closed earlier may still exist as a hidden widget; the visibility check
            // keeps a second call from returning it.
            if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
                found = dialog;
        }
        return found != nullptr;
    });
    return found;
}

} // namespace

// Each test opens its own document through Opened, lets the load end with answer() and waits for
// shownState() before looking at the view. The note duration is static and so shared by all
// windows: a test that changes it sets it back to the 300 ms of initTestCase().
class TestPageSourceWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The theme comes before any window, since later tests compare icons and pixels with its
        // colours.
        DraculaTheme::apply(*qApp);
        // Short enough for a note to go well within the time the QTRY macros wait.
        PageSourceWindow::setNoteDuration(300ms);
    }

    void titleAndStates()
    {
        // With no title and no host to show, the window falls back to its general title. The load
        // stays open, so the checks below see the "working" state without a race.
        Opened opened(QString(), QUrl("about:blank"));
        PageSourceWindow &window = *opened.window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Codice della pagina"));
        QCOMPARE(window.shownState(), QStringLiteral("working"));
        QVERIFY(!window.copyButton()->isEnabled());
        QVERIFY(!window.saveButton()->isEnabled());
        QVERIFY(!window.sourceModeButton()->isEnabled());
        QVERIFY(!window.enhancedModeButton()->isEnabled());
        // Reload stays available while loading and after a failure, unlike the buttons that need a
        // text.
        QVERIFY(window.reloadButton()->isEnabled());
        saveScreenshot(&window, QStringLiteral("page-source-loading.png"));

        opened.answer(std::nullopt);
        QTRY_COMPARE(window.shownState(), QStringLiteral("failed"));
        QVERIFY(!window.copyButton()->isEnabled());
        QVERIFY(window.reloadButton()->isEnabled());
        saveScreenshot(&window, QStringLiteral("page-source-failed.png"));

        Opened titled(QStringLiteral("<b>Notizie</b>"), QUrl("https://www.esempio.it/notizie"));
        QCOMPARE(titled.window->windowTitle(), QStringLiteral("<b>Notizie</b> — www.esempio.it"));
        // The page's own "[*]" is part of its title, not Qt's changes mark.
        Opened marked(QStringLiteral("Bozza [*] finale"), QUrl("https://www.esempio.it/bozza"));
        // The native window exists because Opened has already shown the widget.
        QVERIFY(marked.window->windowHandle());
        // Read from the native window because windowTitle() returns the string as it was set,
        // while Qt handles the "[*]" placeholder only on the way to the platform.
        QCOMPARE(marked.window->windowHandle()->title(), QStringLiteral("Bozza [*] finale — www.esempio.it"));
    }

    // Follows one document from the plain view to the enhanced one and back, and checks that the
    // second visit to the enhanced view uses the result of the first.
    void plainAndEnhancedModes()
    {
        Opened opened(QStringLiteral("Concerto di Natale"), QUrl("https://www.esempio.it/concerto"));
        PageSourceWindow &window = *opened.window;
        window.resize(900, 640);
        opened.answer(fixturePage);
        QTRY_COMPARE(window.shownState(), QStringLiteral("code"));
        QPlainTextEdit *code = window.codeView();
        QCOMPARE(code->toPlainText(), fixturePage);
        QVERIFY(window.sourceModeButton()->isChecked());
        QCOMPARE(window.sizeText().isEmpty(), false);
        saveScreenshot(&window, QStringLiteral("page-source-plain.png"));

        window.enhancedModeButton()->click();
        QTRY_COMPARE(window.shownState(), QStringLiteral("code"));
        // The state can be "code" already while the plain text is still there, so the wait is for
        // the beginning of the formatted text itself.
        QTRY_VERIFY(code->toPlainText().startsWith(QStringLiteral("<!DOCTYPE html>\n<html lang=\"it\">\n  <head>")));
        // Kept for the comparison after the switch back and forth.
        const TextBoxPointer enhanced = window.source()->content();
        // Colours: "html" of the second line is a tag, "lang" an attribute, "it" with its quotes a value.
        const int line = code->toPlainText().indexOf(QStringLiteral("<html"));
        // The offsets count from "<": in <html lang="it"> the "h" is at 1, the "l" of lang at 6
        // and the opening quote of the value at 11.
        QCOMPARE(colourAt(code, line + 1), PageSource::tokenColour(HTMLBeautifier::Token::tag));
        QCOMPARE(colourAt(code, line + 6), PageSource::tokenColour(HTMLBeautifier::Token::attribute));
        QCOMPARE(colourAt(code, line + 11), PageSource::tokenColour(HTMLBeautifier::Token::value));
        QCOMPARE(colourAt(code, 0), PageSource::tokenColour(HTMLBeautifier::Token::doctype));
        // A comment, coloured over its whole length.
        const int comment = code->toPlainText().indexOf(QStringLiteral("<!-- player -->"));
        // "<!-- player -->" has 15 characters, so offset 14 is its closing ">".
        QCOMPARE(colourAt(code, comment + 14), PageSource::tokenColour(HTMLBeautifier::Token::comment));
        saveScreenshot(&window, QStringLiteral("page-source-enhanced.png"));

        // Back and forth: the same texts again, from the top.
        code->verticalScrollBar()->setValue(code->verticalScrollBar()->maximum());
        // No waiting from here on: both texts are known by now, so the view must have changed by
        // the time click() returns.
        window.sourceModeButton()->click();
        QCOMPARE(code->toPlainText(), fixturePage);
        window.enhancedModeButton()->click();
        QCOMPARE(window.source()->content(), enhanced);
        QCOMPARE(code->verticalScrollBar()->value(), 0);
        // Two visits to the enhanced view, one formatting: the second took the stored result.
        QCOMPARE(window.source()->formattings(), 1);
    }

    void copyAndNotes()
    {
        Opened opened(QStringLiteral("Pagina"), QUrl("https://esempio.it/"));
        PageSourceWindow &window = *opened.window;
        // Called directly because the button is disabled while loading, and click() on a disabled
        // button does nothing.
        window.copySource(); // nothing to copy yet
        QCOMPARE(window.noteText(), QString());

        opened.answer(QStringLiteral("<p>caffè</p>"));
        QTRY_COMPARE(window.shownState(), QStringLiteral("code"));
        window.copyButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("<p>caffè</p>"));
        QVERIFY(window.noteText().startsWith(QStringLiteral("Codice copiato (")));
        // The note gives the size in UTF-8 bytes: "<p>caffè</p>" has 12 characters, but "è" takes
        // two bytes, which makes 13.
        QVERIFY(window.noteText().contains(QStringLiteral("13")));

        // A different note replaces the first and stays its full time: its
        // time starts anew, once the first one has been showing a while
        // (long notes here, that no pace of the test outruns).
        PageSourceWindow::setNoteDuration(std::chrono::hours(1));
        window.copyButton()->click();
        // Waits until more than half a second of the hour is used up. A restarted countdown then
        // stands clearly above the old one, while one that merely ran on would be below it.
        QTRY_VERIFY(window.noteTimeLeft() < std::chrono::hours(1) - 500ms);
        std::chrono::milliseconds before = window.noteTimeLeft();
        window.showNote(QStringLiteral("Codice salvato in Pagina.html"));
        QCOMPARE(window.noteText(), QStringLiteral("Codice salvato in Pagina.html"));
        QVERIFY2(window.noteTimeLeft() > before, qPrintable(QString::number(window.noteTimeLeft().count())));
        // Its time over, it goes.
        PageSourceWindow::setNoteDuration(300ms);
        // Shown again because the new duration must be picked up by a fresh note; the one on show
        // was started with an hour.
        window.showNote(QStringLiteral("Codice salvato in Pagina.html"));
        QTRY_COMPARE(window.noteText(), QString());
        QCOMPARE(window.noteTimeLeft(), 0ms);

        // The same note twice: the second stays its full time too.
        PageSourceWindow::setNoteDuration(std::chrono::hours(1));
        window.copyButton()->click();
        QTRY_VERIFY(window.noteTimeLeft() < std::chrono::hours(1) - 500ms);
        before = window.noteTimeLeft();
        // An equal text must not be taken for "already showing": the countdown has to start anew
        // here as well.
        window.copyButton()->click();
        QVERIFY2(window.noteTimeLeft() > before, qPrintable(QString::number(window.noteTimeLeft().count())));
        PageSourceWindow::setNoteDuration(300ms);
    }

    void emptySourceIsCopiedToo()
    {
        Opened opened(QStringLiteral("Vuota"), std::nullopt);
        opened.answer(QString(""));
        QTRY_COMPARE(opened.window->shownState(), QStringLiteral("code"));
        // Something else goes on the clipboard first, so the check below passes only if copying
        // really replaces it.
        QGuiApplication::clipboard()->setText(QStringLiteral("prima"));
        opened.window->copyButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
        QVERIFY(opened.window->noteText().startsWith(QStringLiteral("Codice copiato (")));
    }

    // Goes through the save panel twice, once accepted and once cancelled, with the download
    // folder set to a temporary directory.
    void savesTitleDotHtmlInTheDownloadFolder()
    {
        QTemporaryDir downloads;
        UserDefaults::standard().setString(SettingsKey::destinationPath, downloads.path());
        Opened opened(QStringLiteral("Concerto: di Natale"), QUrl("https://esempio.it/"));
        opened.answer(fixturePage);
        QTRY_COMPARE(opened.window->shownState(), QStringLiteral("code"));

        opened.window->saveButton()->click();
        QFileDialog *panel = openSavePanel();
        QVERIFY(panel);
        QCOMPARE(panel->windowModality(), Qt::WindowModal);
        // Both sides are made canonical, since the temporary directory may be reached through a
        // symbolic link and the plain paths could then differ.
        QCOMPARE(QDir(panel->directory()).canonicalPath(), QDir(downloads.path()).canonicalPath());
        saveScreenshot(panel, QStringLiteral("page-source-save-panel.png"));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object;
        // reject() below is public.
        QMetaObject::invokeMethod(panel, "accept");
        // The colon of the title is dropped from the file name: "Concerto: di Natale" becomes
        // "Concerto di Natale.html".
        const QString expected = downloads.filePath(QStringLiteral("Concerto di Natale.html"));
        QTRY_VERIFY(QFile::exists(expected));
        QFile saved(expected);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()), fixturePage);
        QTRY_COMPARE(opened.window->noteText(), QStringLiteral("Codice salvato in Concerto di Natale.html"));

        // Cancelling writes nothing and says nothing.
        QTRY_COMPARE(opened.window->noteText(), QString());
        opened.window->saveButton()->click();
        panel = openSavePanel();
        QVERIFY(panel);
        panel->reject();
        // A plain wait rather than a QTRY check, which would succeed at once: a wrong note must
        // get the time to appear.
        QTest::qWait(100);
        QCOMPARE(opened.window->noteText(), QString());
    }

    void lineEndsAndLineHeight()
    {
        // Windows and old Mac line ends are line breaks like any other, and
        // the colours of the enhanced view still fall on their characters.
        Opened opened(QStringLiteral("Righe"), std::nullopt);
        opened.window->resize(700, 500);
        opened.answer(QStringLiteral("<p>uno</p>\r\n<p>due</p>\r<p>tre</p>\r\n"));
        QTRY_COMPARE(opened.window->shownState(), QStringLiteral("code"));
        QPlainTextEdit *code = opened.window->codeView();
        // "\r\n" gives one break and not two, and a lone "\r" gives one as well.
        QCOMPARE(code->toPlainText(), QStringLiteral("<p>uno</p>\n<p>due</p>\n<p>tre</p>\n"));
        QCOMPARE(code->document()->findBlockByNumber(1).text(), QStringLiteral("<p>due</p>"));

        // The lines stand 1.15 times their height apart.
        const QTextBlock first = code->document()->firstBlock();
        const qreal lineHeight = first.layout()->lineAt(0).height();
        const qreal blockHeight = code->document()->documentLayout()->blockBoundingRect(first).height();
        QVERIFY2(std::abs(blockHeight - lineHeight * 1.15) <= 1.0,
                 qPrintable(QStringLiteral("%1 for a line of %2").arg(blockHeight).arg(lineHeight)));

        opened.window->enhancedModeButton()->click();
        // The plain text contains "<p>tre</p>" too, so the text alone would not show that the
        // enhanced view has come; the mode is checked with it.
        QTRY_VERIFY(opened.window->source()->mode() == PageSource::Mode::enhanced
                    && code->toPlainText().contains(QStringLiteral("<p>tre</p>")));
        const int tre = code->toPlainText().indexOf(QStringLiteral("<p>tre"));
        // A "\r\n" counts as two characters in the source but as one in the view. Colour ranges
        // counted on the unconverted text would slip by one for each such pair before this line.
        QCOMPARE(colourAt(code, tre + 1), PageSource::tokenColour(HTMLBeautifier::Token::tag));
        saveScreenshot(opened.window.get(), QStringLiteral("page-source-line-ends.png"));
    }

    void toolbarSymbolsAndNote()
    {
        Opened opened(QStringLiteral("Nota"), QUrl("https://esempio.it/"));
        PageSourceWindow &window = *opened.window;
        window.resize(760, 480);
        // Renders the button's icon in its normal mode whatever the button's state, so the copy
        // and save buttons can be compared while they are still disabled.
        const auto drawn = [](QToolButton *button) { return button->icon().pixmap(18, 18).toImage(); };
        const auto symbol = [](const QString &name) {
            return IconMap::icon(name, DraculaTheme::foreground(), 18).pixmap(18, 18).toImage();
        };
        QCOMPARE(drawn(window.reloadButton()), symbol(QStringLiteral("arrow.clockwise")));
        QCOMPARE(drawn(window.copyButton()), symbol(QStringLiteral("doc.on.doc")));
        QCOMPARE(drawn(window.saveButton()), symbol(QStringLiteral("arrow.down.doc")));

        opened.answer(fixturePage);
        QTRY_COMPARE(window.shownState(), QStringLiteral("code"));
        // Long enough for the fade-in, the geometry checks and the grab to be done before the note
        // starts to go.
        PageSourceWindow::setNoteDuration(1500ms);
        window.copyButton()->click();
        // It fades in: not all there at once, then whole.
        ConfirmationNote *note = window.note();
        QVERIFY(note->isVisible());
        // Checked right after the click, before the event loop can carry the fade to its end.
        QVERIFY(note->opacity() < 1.0);
        QTRY_COMPARE(note->opacity(), 1.0);
        QVERIFY(note->geometry().bottom() <= window.height() - 12);
        // A capsule: its corners show the code behind it, its middle the note.
        const QImage picture = window.grab().toImage();
        // The note's geometry serves directly as pixel coordinates in the grabbed picture, which
        // holds at a device pixel ratio of 1.
        const QPoint corner = note->geometry().topLeft();
        const QColor behind = picture.pixelColor(corner + QPoint(1, 1));
        // Half-way along the note and two pixels above its lower edge, clear of the text: for a
        // height of 30 that is row 27 of 0 to 29.
        QCOMPARE(picture.pixelColor(note->geometry().center() + QPoint(0, note->height() / 2 - 2)),
                 DraculaTheme::currentLine());
        QVERIFY(behind != DraculaTheme::currentLine());
        saveScreenshot(&window, QStringLiteral("page-source-note.png"));
        // And fades out once its time is up.
        QTRY_COMPARE(window.noteText(), QString());
        // The text is cleared when the time is up, but the widget stays visible until the fade-out
        // ends.
        QVERIFY(note->isVisible());
        QTRY_VERIFY(!note->isVisible());
        PageSourceWindow::setNoteDuration(300ms);
    }

    void findBarSearchesTheCode()
    {
        Opened opened(QStringLiteral("Cerca"), std::nullopt);
        opened.answer(QStringLiteral("<p>uno</p>\n<p>due</p>\n<p>due</p>"));
        QTRY_COMPARE(opened.window->shownState(), QStringLiteral("code"));
        opened.window->showFindBar();
        QTest::keyClicks(opened.window->findField(), QStringLiteral("due"));
        // The first line takes 11 characters with its break and "<p>" three more, so the first
        // "due" starts at 14.
        QCOMPARE(opened.window->codeView()->textCursor().selectionStart(), 14);
        QTest::keyClick(opened.window->findField(), Qt::Key_Return);
        // Return moves on to the next match, one line of 11 characters further: 14 + 11 = 25.
        QCOMPARE(opened.window->codeView()->textCursor().selectionStart(), 25);
    }

    void closingForgetsTheDocument()
    {
        // On the heap, with the id copied out, so that the window can be destroyed on its own and
        // the id looked up afterwards.
        auto opened = std::make_unique<Opened>(QStringLiteral("Chiusa"), std::nullopt);
        const QUuid id = opened->id;
        QVERIFY(PageSource::lookup(id));
        opened->window.reset();
        QVERIFY(!PageSource::lookup(id));

        // A window for an id that is no longer registered must say so instead of waiting for a
        // load.
        PageSourceWindow restored(id);
        QCOMPARE(restored.shownState(), QStringLiteral("missing"));
        restored.show();
        saveScreenshot(&restored, QStringLiteral("page-source-missing.png"));
    }
};

// The test class is declared in a source file, so the moc output has to be included at the end for
// its slots to be found.
MIVELO_GUI_TEST_MAIN(TestPageSourceWindow)
#include "tst_PageSourceWindow.moc"
