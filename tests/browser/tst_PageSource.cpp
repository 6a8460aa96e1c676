/*
 * Drives the source document of a page through loading, mode switching, reloading and
 * registration, then checks how its text is named and written to disk. The asynchronous steps are
 * held by the tests: a scripted loader keeps an answer open until the test gives it, and a gated
 * formatter blocks until the test releases it. States that hold right after a call are checked
 * directly, while states that arrive through the event loop are polled with the QTRY macros. A
 * scripted load can be answered only once it has started, so those tests first wait for it to
 * appear in the list.
 */
#include "browser/PageSource.h"
#include "browser/PageSourceFixture.h"
#include "browser/PageSourceSaver.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "support/DataRows.h"
#include "support/TestMain.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QPromise>
#include <QSemaphore>
#include <QTemporaryDir>

#include <memory>

using TestSupport::repeated;

using PageSourceTest::Answer;
using PageSourceTest::awaitAnswer;

namespace {

// A loader whose answers the test gives, one per load, in any order.
class ScriptedLoader
{
public:
    // The returned function captures this object by pointer, so the loader must outlive the
    // document that uses it. The tests declare it before the document, which makes it the last of
    // the two to be destroyed.
    PageSource::Loader loader()
    {
        return [this](bool current) {
            currents.append(current);
            auto answer = std::make_shared<Answer>();
            answer->given.start();
            // The list and the waiting load share the answer, so either may let go of it first.
            promises.append(answer);
            return awaitAnswer(answer);
        };
    }

    void answer(int load, std::optional<QString> html)
    {
        // The HTML is stored before the promise finishes, because finishing is what lets the
        // waiting load go on and read it. The index counts loads from 0 in the order they started.
        promises[load]->html = std::move(html);
        promises[load]->given.finish();
    }

    QList<bool> currents;
    QList<std::shared_ptr<Answer>> promises;
};

QCoro::Task<std::optional<QString>> answerAtOnce(std::optional<QString> html)
{
    co_return html;
}

// Turns the HTML into upper case, after the test lets it run.
struct GatedFormatter
{
    // Shared with the formatter function, which copies the pointer, so a formatting still blocked
    // after this struct is gone keeps a valid semaphore.
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();

    PageSource::Formatter formatter() const
    {
        return [gate = gate](const QString &html) {
            // Blocks the thread it runs on. The formatting must therefore run away from the test's
            // thread, which is the one that calls release. One release lets exactly one formatting
            // through.
            gate->acquire();
            return std::make_shared<const TextBox>(TextBox{html.toUpper(), {}});
        };
    }
};

} // namespace

class TestPageSource : public QObject
{
    Q_OBJECT

private slots:
    void loadsThePlainText()
    {
        ScriptedLoader loads;
        PageSource source(QStringLiteral("Titolo"), QUrl("https://example.com/"), true, loads.loader());
        // The flag given to the constructor has to reach the loader unchanged, and one load must
        // start without a call to load().
        QTRY_COMPARE(loads.currents, QList<bool>{true});
        QVERIFY(source.isWorking());
        QVERIFY(!source.content());
        QVERIFY(!source.html());

        loads.answer(0, QStringLiteral("<p>x</p>"));
        QTRY_VERIFY(source.content());
        QCOMPARE(source.content()->text, QStringLiteral("<p>x</p>"));
        QVERIFY(source.content()->runs.isEmpty());
        QCOMPARE(source.html(), QStringLiteral("<p>x</p>"));
        QVERIFY(!source.isWorking());
        QVERIFY(!source.failed());
    }

    void noSourceFails()
    {
        // An answer without a value means there is no source, which ends in failure and not in an
        // empty text.
        PageSource source(QString(), std::nullopt, false, [](bool) { return answerAtOnce(std::nullopt); });
        QTRY_VERIFY(source.failed());
        QVERIFY(!source.isWorking());
        QVERIFY(!source.content());

        // A closed browser window gives no source either.
        PageSource orphan(static_cast<BrowserModel *>(nullptr), true);
        QTRY_VERIFY(orphan.failed());
        QVERIFY(!orphan.isWorking());
    }

    void enhancedTextIsMadeOnceAndKept()
    {
        PageSource source(QString(), std::nullopt, false,
                          [](bool) { return answerAtOnce(QStringLiteral("<div><p>x</p></div>")); });
        QTRY_VERIFY(source.content());
        const TextBoxPointer plain = source.content();

        source.setMode(PageSource::Mode::enhanced);
        QVERIFY(source.isWorking());
        // The switch takes the plain text away at once; the formatted one comes later, so the next
        // check polls for it.
        QVERIFY(!source.content());
        QTRY_VERIFY(source.content());
        const TextBoxPointer enhanced = source.content();
        QCOMPARE(enhanced->text, QStringLiteral("<div>\n  <p>x</p>\n</div>"));
        QVERIFY(!enhanced->runs.isEmpty());

        source.setMode(PageSource::Mode::source);
        // Both boxes are kept. The comparison is between pointers, so a rebuilt box with equal
        // text would not pass.
        QCOMPARE(source.content(), plain);
        source.setMode(PageSource::Mode::enhanced);
        QCOMPARE(source.content(), enhanced); // at once, the same box
        QVERIFY(!source.isWorking());
        // Still 1 although the enhanced mode was chosen twice: the second choice used the kept
        // box.
        QCOMPARE(source.formattings(), 1);
    }

    void leavingEnhancedDropsTheRunningFormatting()
    {
        GatedFormatter gated;
        PageSource source(QString(), std::nullopt, false, [](bool) { return answerAtOnce(QStringLiteral("abc")); });
        source.setFormatter(gated.formatter());
        QTRY_VERIFY(source.content());

        source.setMode(PageSource::Mode::enhanced);
        // The gate is still closed here, so the formatting started by the line before cannot have
        // finished.
        source.setMode(PageSource::Mode::source);
        QCOMPARE(source.content()->text, QStringLiteral("abc"));
        gated.gate->release();
        // The dropped result must not show up later.
        QTest::qWait(100);
        QCOMPARE(source.content()->text, QStringLiteral("abc"));

        source.setMode(PageSource::Mode::enhanced);
        QVERIFY(!source.content());
        // The dropped formatting took the first permit, so the new one needs its own.
        gated.gate->release();
        QTRY_VERIFY(source.content());
        QCOMPARE(source.content()->text, QStringLiteral("ABC"));
        // The dropped formatting counts as well, and its result was not kept for the second visit.
        QCOMPARE(source.formattings(), 2);
    }

    void modeChosenWhileLoadingShowsWhenTheHtmlArrives()
    {
        ScriptedLoader loads;
        PageSource source(QString(), std::nullopt, false, loads.loader());
        source.setMode(PageSource::Mode::enhanced);
        QVERIFY(source.isWorking());
        // Without HTML there is nothing to format, so choosing the mode only records it. Switching
        // back and forth must not queue extra work, hence the count of 1 at the end.
        QCOMPARE(source.formattings(), 0);
        source.setMode(PageSource::Mode::source);
        source.setMode(PageSource::Mode::enhanced);

        QTRY_COMPARE(loads.promises.size(), 1);
        loads.answer(0, QStringLiteral("<b>y</b>"));
        QTRY_VERIFY(source.content());
        QCOMPARE(source.content()->text, QStringLiteral("<b>y</b>"));
        // The text is the same in both modes for such a short input; the coloured runs are what
        // show that the enhanced form is on display.
        QVERIFY(!source.content()->runs.isEmpty());
        QCOMPARE(source.formattings(), 1);
    }

    void reloadDropsTheEarlierAnswer()
    {
        ScriptedLoader loads;
        PageSource source(QString(), std::nullopt, false, loads.loader());
        // Waiting for the first load to start fixes the order, so that answer 0 belongs to the
        // load that the reload replaces.
        QTRY_COMPARE(loads.promises.size(), 1);
        source.load();
        QTRY_COMPARE(loads.promises.size(), 2);
        loads.answer(1, QStringLiteral("new"));
        QTRY_COMPARE(source.html(), QStringLiteral("new"));
        loads.answer(0, QStringLiteral("old"));
        // Gives the late answer time to arrive, since a check made at once would pass even if it
        // were going to overwrite the new text.
        QTest::qWait(50);
        QCOMPARE(source.html(), QStringLiteral("new"));
        QCOMPARE(source.content()->text, QStringLiteral("new"));

        // A reload empties what was shown and starts again.
        source.load();
        QVERIFY(!source.html());
        QVERIFY(!source.content());
        QVERIFY(source.isWorking());
        QTRY_COMPARE(loads.promises.size(), 3);
        loads.answer(2, std::nullopt);
        QTRY_VERIFY(source.failed());
    }

    void highlightedSkipsSpansPastTheEnd()
    {
        using Token = HTMLBeautifier::Token;
        // Each span is a start, a length and a token, and the text has 7 characters. The span {0,
        // 7} ends at 7 and stays; {6, 2} would end at 8 and is left out, so five spans give four
        // runs. The runs keep the order of the spans and are not sorted by start.
        const TextBoxPointer box = PageSource::highlighted(
            QStringLiteral("<a b=c>"),
            {{1, 1, Token::tag}, {3, 1, Token::attribute}, {5, 1, Token::value}, {0, 7, Token::comment},
             {6, 2, Token::doctype}});
        QCOMPARE(box->runs.size(), 4);
        QCOMPARE(box->runs[0].colour, QColor(0xFF, 0x79, 0xC6));
        QCOMPARE(box->runs[1].colour, QColor(0x50, 0xFA, 0x7B));
        QCOMPARE(box->runs[2].colour, QColor(0xF1, 0xFA, 0x8C));
        QCOMPARE(box->runs[3].start, 0);
        QCOMPARE(box->runs[3].length, 7); // ends exactly at the end
        QCOMPARE(box->runs[3].colour, QColor(0x62, 0x72, 0xA4));
    }

    void registryHoldsOpenDocuments()
    {
        // Made with new because unregistering destroys the document. The lookup forgets it at
        // once, while the deletion is polled for through the guard.
        auto *source = new PageSource(QString(), std::nullopt, false, [](bool) { return answerAtOnce(std::nullopt); });
        QPointer<PageSource> guard(source);
        const QUuid id = source->id();
        QVERIFY(!PageSource::lookup(id));
        PageSource::registerSource(source);
        QCOMPARE(PageSource::lookup(id), source);
        PageSource::unregister(id);
        QVERIFY(!PageSource::lookup(id));
        QTRY_VERIFY(!guard);
        QVERIFY(!PageSource::lookup(QUuid::createUuid()));
    }

    void proposedFileName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain title") << "Notizie del giorno" << "Notizie del giorno.html";
        QTest::newRow("empty title") << "" << "pagina.html";
        QTest::newRow("nothing left once made safe") << " /:/ " << "pagina.html";
        // The limit applies to the title before the ending is added, so the whole name has 185
        // characters.
        QTest::newRow("200 characters keep 180") << repeated("a", 200) << repeated("a", 180) + ".html";
    }

    void proposedFileName()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        QCOMPARE(PageSourceSaver::proposedFileName(title), name);
    }

    void proposedPathIsInTheDownloadFolder()
    {
        QTemporaryDir folder;
        UserDefaults::standard().setString(SettingsKey::destinationPath, folder.path());
        QCOMPARE(PageSourceSaver::proposedPath(QStringLiteral("Pagina")), folder.filePath("Pagina.html"));
    }

    void writeReplacesAtomicallyAndReportsFailures()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("p.html");
        // The result is an error text, so an empty optional means success.
        QVERIFY(!PageSourceSaver::write(QStringLiteral("vecchio"), path));
        QVERIFY(!PageSourceSaver::write(QStringLiteral("<p>è</p>"), path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QStringLiteral("<p>è</p>").toUtf8());

        // The folder "no" does not exist and is not created: the write fails and leaves nothing
        // behind.
        const std::optional<QString> error = PageSourceSaver::write(QStringLiteral("x"), folder.filePath("no/p.html"));
        QVERIFY(error);
        QVERIFY(error->contains(QStringLiteral("p.html")));
        QVERIFY(!QFile::exists(folder.filePath("no/p.html")));
    }
};

MIVELO_TEST_MAIN(TestPageSource)
#include "tst_PageSource.moc"
