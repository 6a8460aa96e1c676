#include "browser/PageDialogQueue.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// Dialogs the test answers: what was put up is kept, the open one waits in
// `pending` until the test answers it, and every take-away is counted.
class ScriptedDialogs : public PageDialogs
{
public:
    QList<Alert> shown;
    std::function<void(const Response &)> pending;
    int closed = 0;

    void openAlert(const Alert &alert, std::function<void(const Response &)> answered) override
    {
        shown.append(alert);
        pending = std::move(answered);
    }
    void closeAlert() override
    {
        ++closed;
        pending = {};
    }
    std::optional<QStringList> chooseFiles(const FileChoice &) override { return std::nullopt; }

    bool isOpen() const { return bool(pending); }
    QString openText() const { return isOpen() ? shown.last().informativeText : QString(); }
    void answer(int button, const QString &text = QString())
    {
        std::exchange(pending, {})(Response{button, text});
    }
};

PageDialogs::Question question(PageDialogs::Kind kind, const QString &message, const QString &start = QString())
{
    return {kind, message, QUrl(QStringLiteral("http://127.0.0.1:8080")), start, std::nullopt};
}

PageDialogs::Question alert(const QString &message)
{
    return question(PageDialogs::Kind::alert, message);
}

// What a page got back, once.
struct Reply
{
    int calls = 0;
    PageDialogs::Response response;
};

PageDialogQueue::Answer into(Reply &reply)
{
    return [&reply](const PageDialogs::Response &response) {
        ++reply.calls;
        reply.response = response;
    };
}

QStringList heldTexts(const PageDialogQueue &queue)
{
    QStringList texts;
    for (const PageDialogs::Alert &held : queue.heldAlerts())
        texts.append(held.informativeText);
    return texts;
}

} // namespace

// The dialogs of one panel's page, headless: what waits, what is held while
// the panel is behind, and what ends when the page goes to another document,
// when the document that spoke goes, or when the panel closes; and how a
// long message is cut.
class TestPageDialogQueue : public QObject
{
    Q_OBJECT

private slots:
    // In front, a page that can wait gets the answer the user gives, and
    // the dialogs show one at a time, in the order asked.
    void inFrontAPageWaitsForTheUsersAnswer()
    {
        ScriptedDialogs dialogs;
        PageDialogQueue queue;
        queue.setDialogs(&dialogs);
        QObject firstPage;
        QObject secondPage;
        Reply confirm;
        Reply prompt;
        queue.ask(question(PageDialogs::Kind::confirm, "sicuro?"), into(confirm), &firstPage);
        queue.ask(question(PageDialogs::Kind::prompt, "nome?", "anna"), into(prompt), &secondPage);
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].messageText, QStringLiteral("127.0.0.1 dice"));
        QCOMPARE(dialogs.shown[0].buttons, QStringList({"OK", "Annulla"}));
        QVERIFY(queue.isAwaiting());
        QCOMPARE(confirm.calls, 0);

        dialogs.answer(0);
        QCOMPARE(confirm.calls, 1);
        QCOMPARE(confirm.response.button, 0);
        QCOMPARE(dialogs.shown.size(), 2);
        QCOMPARE(dialogs.shown[1].field, std::optional<QString>(QStringLiteral("anna")));
        dialogs.answer(0, QStringLiteral("bruno"));
        QCOMPARE(prompt.calls, 1);
        QCOMPARE(prompt.response.fieldText, QStringLiteral("bruno"));
        QVERIFY(!queue.isAwaiting());
        QVERIFY(!queue.isShowing());
    }

    // Behind another panel, an alert returns at once and its message is
    // held (the first few), marking the tab; confirm and prompt are
    // cancelled. Forward, the messages show in the order they were said.
    void behindAnAlertIsHeldAndAQuestionCancelled_data()
    {
        QTest::addColumn<QList<PageDialogs::Question>>("questions");
        QTest::addColumn<QStringList>("held");
        QTest::newRow("alert") << QList<PageDialogs::Question>{alert("ciao")} << QStringList{"ciao"};
        QTest::newRow("five alerts") << QList<PageDialogs::Question>{alert("n1"), alert("n2"), alert("n3"),
                                                                      alert("n4"), alert("n5")}
                                     << QStringList{"n1", "n2", "n3"};
        QTest::newRow("confirm") << QList<PageDialogs::Question>{question(PageDialogs::Kind::confirm, "sicuro?")}
                                 << QStringList();
        QTest::newRow("prompt") << QList<PageDialogs::Question>{question(PageDialogs::Kind::prompt, "nome?", "anna")}
                                << QStringList();
    }

    void behindAnAlertIsHeldAndAQuestionCancelled()
    {
        QFETCH(QList<PageDialogs::Question>, questions);
        QFETCH(QStringList, held);
        ScriptedDialogs dialogs;
        PageDialogQueue queue;
        queue.setDialogs(&dialogs);
        queue.setPanelInFront(false);
        QSignalSpy marks(&queue, &PageDialogQueue::heldAlertsChanged);
        QObject page;
        for (const PageDialogs::Question &asked : questions) {
            Reply reply;
            queue.ask(asked, into(reply), &page);
            QCOMPARE(reply.calls, 1);
            QCOMPARE(reply.response.button, -1);
        }
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(heldTexts(queue), held);
        QCOMPARE(queue.hasHeldAlerts(), !held.isEmpty());
        QCOMPARE(marks.count(), held.isEmpty() ? 0 : 1);

        queue.setPanelInFront(true);
        QCOMPARE(marks.count(), held.isEmpty() ? 0 : 2);
        QStringList shown;
        while (dialogs.isOpen()) {
            shown.append(dialogs.openText());
            QCOMPARE(dialogs.shown.last().buttons, QStringList{"OK"});
            dialogs.answer(0);
        }
        QCOMPARE(shown, held);
    }

    // The dialog shown when its panel goes behind is answered as cancelled,
    // and every other waiting page then too: an alert's message is held,
    // the one the user saw is not.
    void goingBehindAnswersEveryWaitingPage()
    {
        ScriptedDialogs dialogs;
        PageDialogQueue queue;
        queue.setDialogs(&dialogs);
        QObject firstPage;
        QObject secondPage;
        Reply seen;
        Reply unseen;
        queue.ask(alert("visto"), into(seen), &firstPage);
        queue.ask(alert("non visto"), into(unseen), &secondPage);
        queue.setPanelInFront(false);
        QCOMPARE(dialogs.closed, 1);
        QCOMPARE(seen.calls, 1);
        QCOMPARE(unseen.calls, 1);
        QCOMPARE(heldTexts(queue), QStringList{"non visto"});
        QVERIFY(!queue.isAwaiting());
    }

    // When the page goes to another document, its dialogs end with it: the
    // messages held go unread and the tab's mark with them; the one shown
    // goes and every page that waits is answered as cancelled; nothing of
    // the page left shows over the next one.
    void everyDialogEndsWhenThePageLeaves_data()
    {
        QTest::addColumn<bool>("inFront");
        QTest::newRow("held behind") << false;
        QTest::newRow("shown in front") << true;
    }

    void everyDialogEndsWhenThePageLeaves()
    {
        QFETCH(bool, inFront);
        ScriptedDialogs dialogs;
        PageDialogQueue queue;
        queue.setDialogs(&dialogs);
        queue.setPanelInFront(inFront);
        QSignalSpy marks(&queue, &PageDialogQueue::heldAlertsChanged);
        QObject page;
        Reply first;
        Reply second;
        queue.ask(alert("Sessione scaduta: reinserisci la password"), into(first), &page);
        queue.ask(question(PageDialogs::Kind::confirm, "sicuro?"), into(second), &page);
        // The engine's own call, which no document follows.
        queue.answerAtOnce(alert("dal motore"));
        QCOMPARE(queue.hasHeldAlerts(), !inFront);
        QCOMPARE(dialogs.isOpen(), inFront);

        queue.pageLeft();
        QVERIFY(!queue.hasHeldAlerts());
        QVERIFY(queue.heldAlerts().isEmpty());
        QVERIFY(!queue.isAwaiting());
        QVERIFY(!queue.isShowing());
        QCOMPARE(first.calls, 1);
        QCOMPARE(second.calls, 1);
        QCOMPARE(second.response.button, -1);
        QCOMPARE(marks.count(), inFront ? 0 : 2);
        QCOMPARE(dialogs.closed, inFront ? 1 : 0);

        const qsizetype shownBefore = dialogs.shown.size();
        queue.setPanelInFront(false);
        queue.setPanelInFront(true);
        QCOMPARE(dialogs.shown.size(), shownBefore);
        QVERIFY(!dialogs.isOpen());
    }

    // A new document of the top frame ends what the page said before it
    // came, however late the news of it comes: what the new page said first
    // stays. A time the page tells is taken as no later than when the
    // browser heard it, and so is the time a document tells it came.
    void aNewDocumentEndsWhatWasSaidBeforeIt_data()
    {
        QTest::addColumn<bool>("inFront");
        QTest::newRow("held behind") << false;
        QTest::newRow("shown in front") << true;
    }

    void aNewDocumentEndsWhatWasSaidBeforeIt()
    {
        QFETCH(bool, inFront);
        ScriptedDialogs dialogs;
        PageDialogQueue queue;
        qint64 now = 1000;
        queue.setClock([&now] { return now; });
        queue.setDialogs(&dialogs);
        queue.setPanelInFront(inFront);
        QObject page;
        const auto said = [](const char *message, qint64 at) {
            PageDialogs::Question asked = alert(message);
            asked.saidAt = at;
            return asked;
        };
        Reply old;
        queue.ask(said("vecchia", 900), into(old), &page);
        // The engine's own call is said when it comes.
        queue.answerAtOnce(alert("dal motore"));
        now = 1200;
        Reply fresh;
        queue.ask(said("nuova", 1100), into(fresh), &page);
        const QStringList saidFirst{"vecchia", "dal motore", "nuova"};
        QCOMPARE(inFront ? QStringList{dialogs.openText()} : heldTexts(queue),
                 inFront ? QStringList{"vecchia"} : saidFirst);

        // The new document came at 1050; the browser hears it at 1200.
        queue.documentCame(1050);
        if (inFront) {
            QCOMPARE(old.calls, 1);
            QCOMPARE(old.response.button, -1);
            QCOMPARE(dialogs.closed, 1);
            QCOMPARE(dialogs.openText(), QStringLiteral("nuova"));
            QCOMPARE(fresh.calls, 0);
        } else {
            QCOMPARE(heldTexts(queue), QStringList{"nuova"});
        }
        Reply boasting;
        queue.ask(said("dal futuro", 1000000), into(boasting), &page);
        QCOMPARE(inFront ? QStringList{dialogs.openText()} : heldTexts(queue),
                 inFront ? QStringList{"nuova"} : (QStringList{"nuova", "dal futuro"}));

        // One more tells it came at 5000 while the clock says 1300: only
        // what was said by then ends, the boast with the rest.
        now = 1300;
        queue.documentCame(5000);
        QVERIFY(!queue.hasHeldAlerts());
        QVERIFY(!queue.isAwaiting());
        QVERIFY(!dialogs.isOpen());
        QCOMPARE(fresh.calls, 1);
        QCOMPARE(boasting.calls, 1);
        // What a page says after the new document came shows.
        queue.setPanelInFront(true);
        Reply next;
        queue.ask(said("dopo", 1300), into(next), &page);
        QCOMPARE(dialogs.openText(), QStringLiteral("dopo"));
    }

    // A document that goes takes its dialogs with it, and only its own: a
    // message it left while the panel was behind, or the one it shows.
    void aDocumentThatGoesTakesItsDialogs()
    {
        ScriptedDialogs dialogs;
        PageDialogQueue queue;
        queue.setDialogs(&dialogs);
        queue.setPanelInFront(false);
        QSignalSpy marks(&queue, &PageDialogQueue::heldAlertsChanged);
        auto left = std::make_unique<QObject>();
        auto frame = std::make_unique<QObject>();
        auto next = std::make_unique<QObject>();
        Reply reply;
        queue.ask(alert("dalla pagina lasciata"), into(reply), nullptr, left.get());
        queue.ask(alert("dal riquadro"), into(reply), nullptr, frame.get());
        queue.ask(alert("dalla pagina nuova"), into(reply), nullptr, next.get());
        QCOMPARE(heldTexts(queue), QStringList({"dalla pagina lasciata", "dal riquadro", "dalla pagina nuova"}));

        left.reset();
        QCOMPARE(heldTexts(queue), QStringList({"dal riquadro", "dalla pagina nuova"}));
        QCOMPARE(marks.count(), 1);

        // Forward, the frame's message shows; its document goes meanwhile.
        queue.setPanelInFront(true);
        QCOMPARE(dialogs.openText(), QStringLiteral("dal riquadro"));
        frame.reset();
        QCOMPARE(dialogs.closed, 1);
        QCOMPARE(dialogs.openText(), QStringLiteral("dalla pagina nuova"));
        dialogs.answer(0);
        QVERIFY(!queue.isShowing());
        // The last held one of a document gone takes the mark away.
        queue.setPanelInFront(false);
        auto gone = std::make_unique<QObject>();
        queue.ask(alert("ultimo"), into(reply), nullptr, gone.get());
        QVERIFY(queue.hasHeldAlerts());
        const int marksBefore = int(marks.count());
        gone.reset();
        QVERIFY(!queue.hasHeldAlerts());
        QCOMPARE(marks.count(), marksBefore + 1);
    }

    // A page that stops waiting takes its dialog away; the next one shows.
    void aPageThatStopsWaitingTakesItsDialogAway()
    {
        ScriptedDialogs dialogs;
        PageDialogQueue queue;
        queue.setDialogs(&dialogs);
        auto waiting = std::make_unique<QObject>();
        QObject other;
        Reply gone;
        Reply next;
        queue.ask(question(PageDialogs::Kind::confirm, "sicuro?"), into(gone), waiting.get());
        queue.ask(alert("dopo"), into(next), &other);
        waiting.reset();
        QCOMPARE(dialogs.closed, 1);
        QCOMPARE(dialogs.openText(), QStringLiteral("dopo"));
        QVERIFY(queue.isAwaiting());
    }

    // The panel closing (its dialogs go) ends every dialog: the shown one is
    // taken from the dialogs it was put up with, every page waiting is
    // answered as cancelled.
    void closingThePanelAnswersEveryWaitingPage()
    {
        ScriptedDialogs dialogs;
        PageDialogQueue queue;
        queue.setDialogs(&dialogs);
        QObject page;
        Reply reply;
        queue.ask(question(PageDialogs::Kind::prompt, "nome?", "anna"), into(reply), &page);
        QVERIFY(dialogs.isOpen());
        queue.setDialogs(nullptr);
        QCOMPARE(dialogs.closed, 1);
        QCOMPARE(reply.calls, 1);
        QCOMPARE(reply.response.button, -1);
        QVERIFY(!queue.isAwaiting());
        Reply after;
        queue.ask(alert("nessuno"), into(after), &page);
        QCOMPARE(after.calls, 1);
    }

    // A long message is shown whole up to the bound; past it, it is cut at
    // the last line break near the bound, else at a space, else at the
    // bound, never inside a character, and ends in "…".
    void aLongMessageIsCutAtALineOrAWord_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        const QChar dots(0x2026);
        QTest::newRow("short") << "ciao" << "ciao";
        QTest::newRow("at the bound") << QString(20, u'a') << QString(20, u'a');
        QTest::newRow("a line near the bound") << "prima riga\nseconda riga lunga" << "prima riga" + QString(dots);
        QTest::newRow("words") << "parole una dopo altra" << "parole una dopo" + QString(dots);
        QTest::newRow("one long word") << QString(30, u'x') << QString(20, u'x') + dots;
        // U+1F600 takes two units: the bound falls between them.
        QTest::newRow("a character across the bound")
            << QString(19, u'x') + QStringLiteral("\U0001F600yy") << QString(19, u'x') + dots;
        QTest::newRow("a mark after the bound")
            << QString(19, u'x') + QStringLiteral("e\u0301zz") << QString(19, u'x') + dots;
    }

    void aLongMessageIsCutAtALineOrAWord()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(PageDialogQueue::shownMessage(message, 20), shown);
    }

    // The shown alert carries the page's whole bounded message, and a
    // prompt's first text is never longer than the bound.
    void theAlertTakesTheWholeBoundedMessage()
    {
        const QString line = QStringLiteral("Riga di un messaggio molto lungo della pagina.\n");
        const QString message = line.repeated(400);
        const PageDialogs::Alert shown =
            PageDialogQueue::alertFor(question(PageDialogs::Kind::prompt, message, QString(20'000, u'p')));
        QVERIFY(shown.informativeText.size() <= PageDialogs::maxTextLength + 1);
        QVERIFY(shown.informativeText.size() > PageDialogs::maxTextLength - line.size());
        QVERIFY(shown.informativeText.endsWith(QStringLiteral("pagina.") + QChar(0x2026)));
        QVERIFY(message.startsWith(shown.informativeText.chopped(1)));
        QCOMPARE(shown.field->size(), PageDialogs::maxTextLength);
        QCOMPARE(PageDialogQueue::alertFor(alert(QString())).messageText, QStringLiteral("127.0.0.1 dice"));
        QCOMPARE(PageDialogQueue::alertMessageText(QUrl(QStringLiteral("data:text/html,x"))),
                 QStringLiteral("La pagina dice"));
    }
};

MIVELO_TEST_MAIN(TestPageDialogQueue)
#include "tst_PageDialogQueue.moc"
