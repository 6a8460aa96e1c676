// test-options: gui web timeout=900
#include "ui/BrowserWindowFixture.h"

// A page's dialogs in a panel behind another, with the real web engine: an
// alert returns at once and waits as a marked tab until its panel comes
// forward, a question is cancelled, and what a page left behind goes with it.
class TestBrowserHeldDialogs : public BrowserWindowFixture
{
    Q_OBJECT

    // A page that says a message as it comes, through the engine itself,
    // from a frame it makes (one no script of the browser has reached),
    // then one of its own through the browser's script, and is titled
    // "Arrivata" once both calls have returned.
    static HttpResponse arrivingPage()
    {
        return HttpResponse::html(page(QStringLiteral("Arrivo"), QStringLiteral(R"(<script>
            var frame = document.createElement('iframe');
            document.documentElement.appendChild(frame);
            frame.contentWindow.alert('Benvenuto dal riquadro');
            alert('Benvenuto');
            document.title = 'Arrivata';
            </script>)")));
    }

    // The messages held for the panel's page, oldest first.
    static QStringList heldMessages(const PageDialogQueue &dialogs)
    {
        QStringList held;
        for (const PageDialogs::Alert &alert : dialogs.heldAlerts())
            held.append(alert.informativeText);
        return held;
    }

private slots:
    void initTestCase() { setUpServers(); }
    void init() { setUpEach(); }
    void cleanup() { tearDownEach(); }

    // A page behind another panel gets its dialogs' answers at once: an
    // alert returns, confirm is false, prompt null; nothing shows over the
    // panel in front (nor blocks it), and the engine goes on meanwhile: the
    // panel in front loads its page and the deep scan's invisible page finds
    // the video its script adds.
    void aBackgroundPanelsDialogHoldsNothing_data()
    {
        cancelledAnswers();
    }

    void aBackgroundPanelsDialogHoldsNothing()
    {
        QFETCH(QString, script);
        QFETCH(QVariant, expected);
        auto window = twoPanels(1);
        QVERIFY(window);
        BrowserView *behind = window->panel(0);
        BrowserView *front = window->panel(1);

        const auto called = runScript(behind->model().page(), script);
        QVERIFY(engineGoesOn(*window, *front));
        QTRY_VERIFY_WITH_TIMEOUT(called->done, engineWaitMs);
        QCOMPARE(called->value, expected);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(!behind->pageDialogs()->alertDialog());
        QVERIFY(front->isEnabled());
    }

    // So is a page behind another panel whose permissions policy forbids
    // synchronous requests: its dialogs are answered at once, and an
    // alert's message waits for its panel to come forward.
    void aBackgroundPageWithoutSynchronousRequestsIsAnsweredAtOnce_data()
    {
        cancelledAnswers();
    }

    void aBackgroundPageWithoutSynchronousRequestsIsAnsweredAtOnce()
    {
        QFETCH(QString, script);
        QFETCH(QVariant, expected);
        auto window = twoPanels(1, QStringLiteral("/nosync.html"));
        QVERIFY(window);
        BrowserView *behind = window->panel(0);

        const auto called = runScript(behind->model().page(), script);
        QTRY_VERIFY_WITH_TIMEOUT(called->done, engineWaitMs);
        QCOMPARE(called->value, expected);
        QVERIFY(!behind->pageDialogs()->alertDialog());
        const bool alert = script.startsWith(QLatin1String("alert"));
        QCOMPARE(!window->tabBar()->tabIcon(0).isNull(), alert);
        window->setCurrentIndex(0);
        QTRY_VERIFY(behind->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(bool(behind->pageDialogs()->alertDialog()), alert);
        if (alert)
            QCOMPARE(behind->pageDialogs()->alertMessage()->toPlainText(), QStringLiteral("ciao"));
    }

    // An alert of a page behind another panel marks that panel's tab; its
    // message shows over its own panel when the user brings it forward, and
    // the mark goes.
    void aBackgroundAlertShowsWhenItsPanelComesForward()
    {
        auto window = twoPanels(1);
        QVERIFY(window);
        BrowserView *behind = window->panel(0);
        QVERIFY(window->tabBar()->tabIcon(0).isNull());

        const auto called = runScript(behind->model().page(), QStringLiteral("alert('Il video è pronto'); 'dopo'"));
        QTRY_VERIFY_WITH_TIMEOUT(called->done, engineWaitMs);
        QCOMPARE(called->value, QVariant("dopo"));
        QTRY_VERIFY(!window->tabBar()->tabIcon(0).isNull());
        QVERIFY(window->tabBar()->tabIcon(1).isNull());
        QVERIFY(!behind->pageDialogs()->alertDialog());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        shoot(*window, "browser-window-marked-tab.png");

        window->setCurrentIndex(0);
        QVERIFY(dialogShows(*behind));
        const QPointer<QDialog> alert = behind->pageDialogs()->alertDialog();
        QVERIFY(isSheetOverItsPanelAlone(*behind, alert));
        QCOMPARE(alert->windowTitle(), QStringLiteral("127.0.0.1 dice"));
        QCOMPARE(behind->pageDialogs()->alertMessage()->toPlainText(), QStringLiteral("Il video è pronto"));
        QVERIFY(window->tabBar()->tabIcon(0).isNull());
        shoot(*alert, "browser-page-held-alert.png");
        QPushButton *ok = buttonTitled(alert, QStringLiteral("OK"));
        QVERIFY(ok);
        ok->click();
        QTRY_VERIFY(!alert);
        // Once read, the message does not come back.
        window->setCurrentIndex(1);
        window->setCurrentIndex(0);
        QCoreApplication::processEvents();
        QVERIFY(!behind->pageDialogs()->alertDialog());
    }

    // A message a page behind another panel said ends when that page goes
    // to another document, as it does in other browsers: when the user
    // brings the panel forward, nothing of the page left shows over the new
    // one, and the tab's mark has gone with it. `visits`: the pages the
    // panel goes through first ("back": a step back in its history).
    void aHeldMessageEndsWithItsPage_data()
    {
        QTest::addColumn<QStringList>("visits");
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QString>("arrives");
        QTest::newRow("a link") << QStringList() << "alert(%1); location.href = '/b.html'" << false << "/b.html";
        QTest::newRow("a redirect") << QStringList() << "alert(%1); location.href = '/via-b'" << false << "/b.html";
        QTest::newRow("a reload") << QStringList() << "alert(%1); location.reload()" << false << "/a.html";
        QTest::newRow("a typed address") << QStringList() << "alert(%1)" << true << "/b.html";
        QTest::newRow("back in its history") << QStringList{"/b.html"} << "alert(%1); history.back()" << false
                                             << "/a.html";
        QTest::newRow("forward in its history") << QStringList{"/b.html", "back"} << "alert(%1); history.forward()"
                                                << false << "/b.html";
    }

    void aHeldMessageEndsWithItsPage()
    {
        QFETCH(QStringList, visits);
        QFETCH(QString, script);
        QFETCH(bool, typed);
        QFETCH(QString, arrives);
        auto window = twoPanels(1);
        QVERIFY(window);
        BrowserView *behind = window->panel(0);
        BrowserModel &model = behind->model();
        for (const QString &visit : visits) {
            if (visit == QLatin1String("back")) {
                QVERIFY(model.page()->history()->canGoBack());
                const QUrl previous = model.page()->history()->backItem().url();
                model.page()->triggerAction(QWebEnginePage::Back);
                QVERIFY(waitForPage(model, previous));
            } else {
                model.go(m_server.urlText(visit));
                QVERIFY(waitForPage(model, m_server.url(visit)));
            }
        }
        QVERIFY(!behind->isVisible());
        QSignalSpy finished(&model, &BrowserModel::pageFinished);
        // The message is held (the tab marked), then goes with its page.
        QSignalSpy marks(&model.pageDialogs(), &PageDialogQueue::heldAlertsChanged);

        runScript(model.page(), script.arg(jsString(QStringLiteral("Sessione scaduta: reinserisci la password"))));
        if (typed) {
            QTRY_VERIFY_WITH_TIMEOUT(!window->tabBar()->tabIcon(0).isNull(), engineWaitMs);
            model.go(m_server.urlText(arrives));
        }
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() >= 1 && model.currentURL() == m_server.url(arrives)
                                     && !model.isLoading(),
                                 engineWaitMs);
        QTRY_VERIFY(window->tabBar()->tabIcon(0).isNull());
        QVERIFY(!model.pageDialogs().hasHeldAlerts());
        QCOMPARE(marks.count(), 2);

        window->setCurrentIndex(0);
        QTRY_VERIFY(behind->isVisible());
        QCoreApplication::processEvents();
        QVERIFY(!behind->pageDialogs()->alertDialog());
    }

    // A page that moves within its own document (an anchor, its history)
    // keeps the message it said behind another panel.
    void aHeldMessageStaysWithinItsDocument_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("an anchor") << "alert('Il video è pronto'); location.hash = 'fine'; location.href";
        QTest::newRow("its history") << "alert('Il video è pronto'); history.pushState({}, '', '/altrove.html');"
                                        " location.href";
    }

    void aHeldMessageStaysWithinItsDocument()
    {
        QFETCH(QString, script);
        auto window = twoPanels(1);
        QVERIFY(window);
        BrowserView *behind = window->panel(0);
        const auto moved = runScript(behind->model().page(), script);
        QTRY_VERIFY_WITH_TIMEOUT(moved->done, engineWaitMs);
        QTRY_VERIFY(behind->model().page()->url().toString() == moved->value.toString());
        QTRY_VERIFY(behind->model().currentURL() && behind->model().currentURL()->toString() == moved->value.toString());
        QVERIFY(!window->tabBar()->tabIcon(0).isNull());

        window->setCurrentIndex(0);
        QVERIFY(dialogShows(*behind));
        QCOMPARE(behind->pageDialogs()->alertMessage()->toPlainText(), QStringLiteral("Il video è pronto"));
    }

    // A message the page left says after its next page has been asked for,
    // while that page has not come yet, ends when it comes.
    void aMessageOfThePageBeingLeftEndsWhenTheNextComes()
    {
        auto window = twoPanels(1);
        QVERIFY(window);
        BrowserView *behind = window->panel(0);
        BrowserModel &model = behind->model();
        const qsizetype heldBefore = m_held.size();
        const QUrl next(QStringLiteral("http://127.0.0.1:%1/prossima.html").arg(m_silent.serverPort()));

        runScript(model.page(), QStringLiteral("location.href = %1; setTimeout(function () { alert(%2); }, 100)")
                                    .arg(jsString(next.toString()), jsString(QStringLiteral("Sessione scaduta"))));
        // Said while the next page is awaited: the page left is still shown.
        QTRY_VERIFY_WITH_TIMEOUT(!window->tabBar()->tabIcon(0).isNull(), engineWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_held.size() > heldBefore, engineWaitMs);
        answerHeldLoads(heldBefore, page(QStringLiteral("Prossima"), QStringLiteral("<p>P</p>")));
        QVERIFY(waitForPage(model, next));
        QTRY_VERIFY(window->tabBar()->tabIcon(0).isNull());

        window->setCurrentIndex(0);
        QTRY_VERIFY(behind->isVisible());
        QCoreApplication::processEvents();
        QVERIFY(!behind->pageDialogs()->alertDialog());
    }

    // Each way a message held for a page behind another panel ends is
    // enough alone: in each row only that one can end it.
    // - "load": the page starts to go to a next page that never comes, so
    //   its document stays;
    // - "commit": the page says it as it goes, from a frame that no script
    //   of the browser has reached (so it has no watch, and nothing but the
    //   page's going can end it), and the next page comes; or, where
    //   `askingFrames` frames have each asked once first (more than the
    //   documents a page watches), from the page itself, whose document
    //   finds no watch left;
    // - "frame": the frame that said it goes, and the page stays.
    // The next page loads to its end however many frames asked.
    void eachWayAHeldMessageEndsIsEnoughAlone_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("askingFrames");
        QTest::newRow("the page's load starts") << "load" << 0;
        QTest::newRow("the next page's document comes") << "commit" << 0;
        QTest::newRow("the next page's document comes, every watch taken") << "commit" << 70;
        QTest::newRow("the frame that said it goes") << "frame" << 1;
    }

    void eachWayAHeldMessageEndsIsEnoughAlone()
    {
        QFETCH(QString, ending);
        QFETCH(int, askingFrames);
        const QUrl start = m_server.url("/a.html");
        auto window = twoPanels(1, start.path());
        QVERIFY(window);
        BrowserView *behind = window->panel(0);
        BrowserModel &model = behind->model();
        const auto holdsMessages = [&](bool held) {
            return waitUntil([&] { return model.pageDialogs().hasHeldAlerts() == held; }, &model.pageDialogs(),
                             {&PageDialogQueue::heldAlertsChanged});
        };
        if (askingFrames > 0) {
            // Each frame asks once, and so opens the watch of its document.
            const qsizetype asked = m_server.requestsFor("/chiesto").size() + askingFrames;
            runScript(model.page(), QStringLiteral("for (var i = 0; i < %1; i++) {"
                                                   " var frame = document.createElement('iframe');"
                                                   " frame.srcdoc = '<script>confirm(\"Procedo?\");"
                                                   " fetch(\"/chiesto\");<\\/script>';"
                                                   " document.body.appendChild(frame); } true")
                                        .arg(askingFrames));
            QVERIFY(waitUntil([&] { return m_server.requestsFor("/chiesto").size() == asked; }, &m_server,
                              {&TestHttpServer::requestReceived}));
        }
        QSignalSpy committed(&model, &BrowserModel::navigationCommitted);
        const qsizetype heldBefore = m_held.size();
        const QUrl next(QStringLiteral("http://127.0.0.1:%1/prossima.html").arg(m_silent.serverPort()));
        const QString goNext = QStringLiteral("location.href = %1;").arg(jsString(next.toString()));
        const QString message = jsString(QStringLiteral("Sessione scaduta: reinserisci la password"));
        if (ending == QLatin1String("commit") && askingFrames > 0)
            runScript(model.page(), goNext + QStringLiteral(" setTimeout(function () { alert(%1); }, 100)").arg(message));
        else if (ending == QLatin1String("commit"))
            runScript(model.page(), goNext + QStringLiteral(" setTimeout(function () {"
                                                            " var frame = document.createElement('iframe');"
                                                            " document.body.appendChild(frame);"
                                                            " frame.contentWindow.alert(%1); }, 100)")
                                                 .arg(message));
        else if (ending == QLatin1String("frame"))
            runScript(model.page(), QStringLiteral("frames[0].alert(%1)").arg(message));
        else
            runScript(model.page(), QStringLiteral("alert(%1)").arg(message));
        QVERIFY(holdsMessages(true));
        QVERIFY(!window->tabBar()->tabIcon(0).isNull());
        // Said after the load began, in the "commit" rows only.
        QCOMPARE(m_held.size() > heldBefore, ending == QLatin1String("commit"));

        if (ending == QLatin1String("load")) {
            runScript(model.page(), goNext);
            QVERIFY(waitUntil([&] { return m_held.size() > heldBefore; }, &m_silent, {&QTcpServer::newConnection}));
        } else if (ending == QLatin1String("frame")) {
            runScript(model.page(), QStringLiteral("document.querySelector('iframe').remove()"));
        } else {
            QVERIFY(model.pageDialogs().hasHeldAlerts());
            answerHeldLoads(heldBefore, page(QStringLiteral("Prossima"), QStringLiteral("<p>P</p>")));
            QVERIFY(waitForLoad(model, next));
        }
        QVERIFY(holdsMessages(false));
        QVERIFY(window->tabBar()->tabIcon(0).isNull());
        // The page stays where no new document came.
        if (ending != QLatin1String("commit")) {
            QCOMPARE(committed.count(), 0);
            QCOMPARE(model.page()->url(), start);
        }

        window->setCurrentIndex(0);
        QTRY_VERIFY(behind->isVisible());
        QCoreApplication::processEvents();
        QVERIFY(!behind->pageDialogs()->alertDialog());
    }

    // A message the next page says as it comes is that page's own: it is
    // held, and shows when the panel comes forward.
    void aMessageOfTheNextPageAsItComesIsHeld()
    {
        m_server.route("/benvenuto.html", HttpResponse::html(page("Benvenuto", "<script>alert('Benvenuto!')</script>")));
        auto window = twoPanels(1);
        QVERIFY(window);
        BrowserView *behind = window->panel(0);
        BrowserModel &model = behind->model();
        QSignalSpy committed(&model, &BrowserModel::navigationCommitted);

        model.go(m_server.urlText("/benvenuto.html"));
        QVERIFY(waitForPage(model, m_server.url("/benvenuto.html")));
        QTRY_COMPARE(committed.count(), 1);
        QVERIFY(!window->tabBar()->tabIcon(0).isNull());

        window->setCurrentIndex(0);
        QVERIFY(dialogShows(*behind));
        QCOMPARE(behind->pageDialogs()->alertMessage()->toPlainText(), QStringLiteral("Benvenuto!"));
    }

    // What the next page says as it comes is its own even where it reaches
    // the browser before the news that the page came, which its document
    // sends as it starts: a message said at once through the engine itself,
    // from a frame the page makes (one no script of the browser has
    // reached), may overtake that news, and over the panel in front, whose
    // page the engine is drawing meanwhile, it does. It stays, held behind
    // another panel or shown in front, and so does the message the page
    // says after it through the browser's script (whose question carries
    // the news, so that the news has come by then).
    void aMessageOfTheNextPageThatOvertakesItsNewsStays_data()
    {
        QTest::addColumn<bool>("inFront");
        QTest::newRow("held behind another panel") << false;
        QTest::newRow("shown over the panel in front") << true;
    }

    void aMessageOfTheNextPageThatOvertakesItsNewsStays()
    {
        QFETCH(bool, inFront);
        m_server.route("/arrivo.html", arrivingPage());
        auto window = twoPanels(inFront ? 0 : 1);
        QVERIFY(window);
        BrowserView *panel = window->panel(0);
        BrowserModel &model = panel->model();
        PageDialogQueue &dialogs = model.pageDialogs();
        const QStringList said{QStringLiteral("Benvenuto dal riquadro"), QStringLiteral("Benvenuto")};

        model.go(m_server.urlText("/arrivo.html"));
        if (inFront) {
            // The page's own message waits behind the frame's.
            QVERIFY(QTest::qWaitFor([&] { return dialogs.isAwaiting(); }, engineWaitMs));
        } else {
            // Both returned at once: the page goes on.
            QVERIFY(waitUntil([&] { return model.title() == QLatin1String("Arrivata"); }, &model,
                              {&BrowserModel::titleChanged}));
            QCOMPARE(heldMessages(dialogs), said);
            QVERIFY(!window->tabBar()->tabIcon(0).isNull());
            window->setCurrentIndex(0);
        }
        for (const QString &message : said) {
            QVERIFY(dialogShows(*panel));
            QCOMPARE(panel->pageDialogs()->alertMessage()->toPlainText(), message);
            const QPointer<QDialog> alert = panel->pageDialogs()->alertDialog();
            QPushButton *ok = buttonTitled(alert, QStringLiteral("OK"));
            QVERIFY(ok);
            ok->click();
            QTRY_VERIFY(!alert);
        }
        QVERIFY(waitUntil([&] { return model.title() == QLatin1String("Arrivata"); }, &model,
                          {&BrowserModel::titleChanged}));
        QVERIFY(!panel->pageDialogs()->alertDialog());
        QVERIFY(!dialogs.hasHeldAlerts());
    }

    // A page behind another panel that says more than a few messages is not
    // heard further: the first PageDialogQueue::maxHeldAlerts are held and
    // show one after another, in the order said, when the panel comes
    // forward; the page went on all the while, and nothing more shows.
    void aPageBehindIsHeardOnlyAFewTimes()
    {
        auto window = twoPanels(1);
        QVERIFY(window);
        BrowserView *behind = window->panel(0);
        PageDialogQueue &dialogs = behind->model().pageDialogs();

        const auto called = runScript(behind->model().page(), QStringLiteral("for (var i = 1; i <= 20; i++)"
                                                                             " alert('Messaggio ' + i); 'fine'"));
        QTRY_VERIFY_WITH_TIMEOUT(called->done, engineWaitMs);
        QCOMPARE(called->value, QVariant("fine"));
        QStringList expected;
        for (int i = 1; i <= int(PageDialogQueue::maxHeldAlerts); ++i)
            expected.append(QStringLiteral("Messaggio %1").arg(i));
        QCOMPARE(heldMessages(dialogs), expected);
        QVERIFY(!window->tabBar()->tabIcon(0).isNull());

        window->setCurrentIndex(0);
        for (const QString &message : expected) {
            QVERIFY(dialogShows(*behind));
            QCOMPARE(behind->pageDialogs()->alertMessage()->toPlainText(), message);
            const QPointer<QDialog> alert = behind->pageDialogs()->alertDialog();
            QPushButton *ok = buttonTitled(alert, QStringLiteral("OK"));
            QVERIFY(ok);
            ok->click();
            QTRY_VERIFY(!alert);
        }
        QCoreApplication::processEvents();
        QVERIFY(!behind->pageDialogs()->alertDialog());
        QVERIFY(!dialogs.isShowing());
    }

    // A message that waits behind the one shown over the panel in front is
    // held when the panel goes behind: its page's call returns at once, the
    // one the user saw goes, and the one that waited shows when the panel
    // comes forward again.
    void aMessageWaitingInFrontIsHeldWhenItsPanelGoesBehind()
    {
        m_server.route("/arrivo.html", arrivingPage());
        auto window = twoPanels(0);
        QVERIFY(window);
        BrowserView *panel = window->panel(0);
        BrowserModel &model = panel->model();
        PageDialogQueue &dialogs = model.pageDialogs();

        model.go(m_server.urlText("/arrivo.html"));
        QVERIFY(QTest::qWaitFor([&] { return dialogs.isAwaiting(); }, engineWaitMs));
        QVERIFY(dialogShows(*panel));
        const QPointer<QDialog> seen = panel->pageDialogs()->alertDialog();
        QCOMPARE(panel->pageDialogs()->alertMessage()->toPlainText(), QStringLiteral("Benvenuto dal riquadro"));

        window->setCurrentIndex(1);
        QVERIFY(waitUntil([&] { return model.title() == QLatin1String("Arrivata"); }, &model,
                          {&BrowserModel::titleChanged}));
        QTRY_VERIFY(!seen);
        QCOMPARE(heldMessages(dialogs), QStringList{QStringLiteral("Benvenuto")});
        QVERIFY(!window->tabBar()->tabIcon(0).isNull());

        window->setCurrentIndex(0);
        QVERIFY(dialogShows(*panel));
        QCOMPARE(panel->pageDialogs()->alertMessage()->toPlainText(), QStringLiteral("Benvenuto"));
        QVERIFY(!dialogs.isAwaiting());
    }

    // A page behind another panel that asks with prompt() gets null at once
    // and nothing shows; asked once its panel is in front, the prompt shows
    // over its own panel with the page's default text, and the answer given
    // reaches the page.
    void aBackgroundPanelsPromptIsCancelledAndAsksOnceInFront()
    {
        auto window = twoPanels(1);
        QVERIFY(window);
        BrowserView *behind = window->panel(0);
        WindowPageDialogs *dialogs = behind->pageDialogs();

        const auto unseen = runScript(behind->model().page(), QStringLiteral("prompt('Il tuo nome?', 'anna')"));
        QTRY_VERIFY_WITH_TIMEOUT(unseen->done, engineWaitMs);
        QCOMPARE(unseen->value, QVariant());
        QVERIFY(!dialogs->alertDialog());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(window->tabBar()->tabIcon(0).isNull());
        window->setCurrentIndex(0);
        QCoreApplication::processEvents();
        QVERIFY(!dialogs->alertDialog());

        const auto asked = runScript(behind->model().page(), QStringLiteral("prompt('Il tuo nome?', 'anna')"));
        QVERIFY(dialogShows(*behind));
        const QPointer<QDialog> alert = dialogs->alertDialog();
        QVERIFY(isSheetOverItsPanelAlone(*behind, alert));
        QCOMPARE(alert->windowTitle(), QStringLiteral("127.0.0.1 dice"));
        shoot(*alert, "browser-page-prompt.png");
        auto *field = alert->findChild<QLineEdit *>();
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("anna"));
        field->setText(QStringLiteral("bruno"));
        QPushButton *ok = buttonTitled(alert, QStringLiteral("OK"));
        QVERIFY(ok);
        ok->click();
        QTRY_VERIFY_WITH_TIMEOUT(asked->done, engineWaitMs);
        QCOMPARE(asked->value, QVariant(QStringLiteral("bruno")));
        QVERIFY(!dialogs->alertDialog());
    }
};

MIVELO_WEB_GUI_TEST_MAIN(TestBrowserHeldDialogs)

#include "tst_BrowserHeldDialogs.moc"
