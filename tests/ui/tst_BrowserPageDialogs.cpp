// test-options: gui web timeout=900
#include "ui/BrowserWindowFixture.h"

// A page's dialogs in the panel in front, with the real web engine: a
// sheet over its panel alone that holds only the page's own script, asked
// where the page forbids synchronous requests and from frames, answered as
// cancelled when its panel goes behind or closes, long messages read whole.
class TestBrowserPageDialogs : public BrowserWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpServers(); }
    void init() { setUpEach(); }
    void cleanup() { tearDownEach(); }

    // A page behind another panel that asks for a passkey gets its sheet
    // when it comes forward: the sheet never covers (nor blocks) the panel
    // in front, and going behind again hides it without answering it.
    void aPanelsSheetShowsOnlyOverItsOwnPanelInFront()
    {
        auto window = windowOnCommittedPage("/a.html");
        QVERIFY(window);
        BrowserView *behind = window->currentPanel();
        BrowserModel &model = behind->model();
        window->addPanel({});
        QCOMPARE(window->currentIndex(), 1);
        QTRY_VERIFY(!behind->isVisible());

        model.didReceiveScriptMessage(QStringLiteral("miveloStatus"),
                                      QJsonObject{{"passkey", "get"}, {"error", "NotAllowedError"}});
        QVERIFY(model.passkeyPrompt());
        QPointer<PasskeySheet> sheet = behind->loginSheets()->passkeySheet();
        QVERIFY(sheet);
        QCoreApplication::processEvents();
        QVERIFY(!sheet->isVisible());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        // The panel in front still takes its keys.
        QVERIFY(window->currentPanel()->isEnabled());

        window->setCurrentIndex(0);
        QTRY_VERIFY(sheet->isVisible());
        QVERIFY(!sheet->isWindow());
        QCOMPARE(sheet->parentWidget(), behind);
        window->setCurrentIndex(1);
        QTRY_VERIFY(!sheet->isVisible());
        QVERIFY(sheet);
        QVERIFY(model.passkeyPrompt());
        window->setCurrentIndex(0);
        QTRY_VERIFY(sheet->isVisible());
        sheet->closeButton()->click();
        QVERIFY(!model.passkeyPrompt());
    }

    // A page that says alert() in a loop does not lock its window: while
    // its message shows, the tab's close button, Ctrl+W and the window's
    // close still close the panel or the window, which answers the dialog
    // as cancelled.
    void aPageAlertingInALoopLetsItsPanelClose_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the tab's close button") << "button";
        QTest::newRow("Ctrl+W") << "keys";
        QTest::newRow("the window's close") << "window";
    }

    void aPageAlertingInALoopLetsItsPanelClose()
    {
        QFETCH(QString, how);
        auto window = twoPanels(0);
        QVERIFY(window);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        BrowserView *looping = window->panel(0);
        const QPointer<BrowserModel> model = &looping->model();

        runScript(model->page(), QStringLiteral("for (;;) alert('ancora')"));
        QVERIFY(dialogShows(*looping));
        const QPointer<QDialog> sheet = looping->pageDialogs()->alertDialog();
        QWindow *handle = window->windowHandle();
        if (how == QLatin1String("button")) {
            QWidget *close = window->tabBar()->tabButton(0, QTabBar::RightSide);
            QVERIFY(close);
            QTest::mouseClick(handle, Qt::LeftButton, {}, close->mapTo(window.get(), close->rect().center()));
        } else if (how == QLatin1String("keys")) {
            QTest::keyClick(handle, Qt::Key_W, Qt::ControlModifier);
        } else {
            // The window manager's close reaches a window that no modal
            // window blocks.
            QCOMPARE(QGuiApplication::modalWindow(), nullptr);
            QSignalSpy gone(window.get(), &QObject::destroyed);
            QPointer<BrowserWindow> closing = window.release();
            QVERIFY(closing->close());
            QTRY_COMPARE(gone.count(), 1);
        }
        if (window) {
            QTRY_COMPARE(window->panelCount(), 1);
            QCOMPARE(window->currentPanel()->model().page()->url(), QUrl());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!model, 10000);
        QTRY_VERIFY(!sheet);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    // A page that says alert() in a loop and sends its server a request each
    // time (kept alive past the page, so the engine would keep its process)
    // stops when its panel closes: once the page has gone, the server hears
    // nothing more from it. The page of another site that the remaining
    // panel then loads is the mark: between its request and the one it
    // sends once loaded, no request of the closed page comes.
    void aClosedPanelsPageRunsNoMore()
    {
        m_server.route("/ciclo.html", HttpResponse::html(page("Ciclo", R"(<script>
            var sent = 0;
            window.loop = function () {
                for (;;) {
                    fetch('/battito?n=' + (sent++), { keepalive: true });
                    alert('ancora');
                }
            };
            </script>)")));
        m_server.route("/battito", HttpResponse::bytes("ok", "text/plain"));
        m_server.route("/segno.html", HttpResponse::html(page("Segno", "<script>fetch('/dopo-segno')</script>")));
        auto window = twoPanels(0, QStringLiteral("/ciclo.html"));
        QVERIFY(window);
        BrowserView *looping = window->panel(0);
        const QPointer<BrowserPage> closed = looping->model().page();
        runScript(closed, QStringLiteral("loop()"));
        QVERIFY(dialogShows(*looping));
        QCOMPARE(m_server.requestsFor("/battito").size(), 1);

        window->closePanel(0);
        QTRY_VERIFY_WITH_TIMEOUT(!closed, 10000);
        // Another site, so another process than the closed page's.
        QUrl mark = m_server.url("/segno.html");
        mark.setHost(QStringLiteral("localhost"));
        BrowserModel &other = window->currentPanel()->model();
        other.go(mark.toString());
        QTRY_VERIFY_WITH_TIMEOUT(!m_server.requestsFor("/dopo-segno").isEmpty(), engineWaitMs);
        const QList<TestSupport::HttpRequest> heard = m_server.requests();
        const auto from = std::find_if(heard.cbegin(), heard.cend(), [](const TestSupport::HttpRequest &request) {
            return request.path() == "/segno.html";
        });
        QVERIFY(from != heard.cend());
        QStringList afterMark;
        for (auto request = from; request != heard.cend(); ++request)
            afterMark.append(QString::fromLatin1(request->path()));
        QCOMPARE(afterMark.filter(QStringLiteral("/battito")), QStringList());
        QVERIFY(afterMark.contains(QStringLiteral("/dopo-segno")));
    }

    // Neither does a page that brings its login sheets back again and
    // again: one that sends its login form every second (under another
    // user each time), or asks for a passkey. The sheet shows over its
    // panel inside the window, and the tab's close button and Ctrl+W still
    // close the panel, its sheet with it.
    void aPageBringingItsLoginSheetsBackLetsItsPanelClose_data()
    {
        QTest::addColumn<bool>("passkey");
        QTest::addColumn<QString>("how");
        QTest::newRow("a login sent in a loop, the tab's close button") << false << "button";
        QTest::newRow("a login sent in a loop, Ctrl+W") << false << "keys";
        QTest::newRow("a passkey asked for, the tab's close button") << true << "button";
    }

    void aPageBringingItsLoginSheetsBackLetsItsPanelClose()
    {
        QFETCH(bool, passkey);
        QFETCH(QString, how);
        m_secureServer->route("/accesso.html", HttpResponse::html(page("Accesso", R"(
            <form id="f" action="/accesso.html" method="post">
              <input name="username" value="anna"><input type="password" name="password" value="segreta">
            </form>
            <script>
            var sent = 0;
            setInterval(function () {
                var form = document.getElementById('f');
                form.username.value = 'utente' + (++sent);
                form.addEventListener('submit', function (event) { event.preventDefault(); }, { once: true });
                form.dispatchEvent(new Event('submit', { cancelable: true }));
            }, 900);
            </script>)")));
        auto window = twoPanels(0);
        QVERIFY(window);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        BrowserView *looping = window->panel(0);
        const QPointer<BrowserModel> model = &looping->model();
        BrowserLoginSheets *sheets = looping->loginSheets();
        QPointer<QDialog> sheet;
        if (passkey) {
            model->didReceiveScriptMessage(QStringLiteral("miveloStatus"),
                                           QJsonObject{{"passkey", "get"}, {"error", "NotAllowedError"}});
            sheet = sheets->passkeySheet();
        } else {
            model->go(m_secureServer->urlText("/accesso.html"));
            QVERIFY(waitForPage(*model, m_secureServer->url("/accesso.html")));
            // One sheet after another: each new login replaces the last (a
            // busy machine may bring two at once, the second one showing).
            const auto replaced = [sheets] {
                const QString user = sheets->saveSheet() ? sheets->saveSheet()->prompt().username : QString();
                return user.startsWith(QLatin1String("utente")) && user.mid(6).toInt() >= 2;
            };
            QTRY_VERIFY_WITH_TIMEOUT(replaced(), engineWaitMs);
            sheet = sheets->saveSheet();
        }
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        // Over its panel, inside the window; nothing blocks the window.
        QVERIFY(!sheet->isWindow());
        QCOMPARE(sheet->parentWidget(), looping);
        QVERIFY(looping->rect().contains(sheet->geometry()));
        QCOMPARE(QGuiApplication::modalWindow(), nullptr);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        shoot(*window, passkey ? "browser-passkey-sheet-in-panel.png" : "browser-save-login-sheet-in-panel.png");

        QWindow *handle = window->windowHandle();
        if (how == QLatin1String("button")) {
            QWidget *close = window->tabBar()->tabButton(0, QTabBar::RightSide);
            QVERIFY(close);
            QTest::mouseClick(handle, Qt::LeftButton, {}, close->mapTo(window.get(), close->rect().center()));
        } else {
            QTest::keyClick(handle, Qt::Key_W, Qt::ControlModifier);
        }
        QTRY_COMPARE(window->panelCount(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!model, 10000);
        QTRY_VERIFY(!sheet);
        QCOMPARE(QGuiApplication::modalWindow(), nullptr);
    }

    // A long message can be read whole in its sheet: the box of its words
    // scrolls within the panel, and a message past the bound is cut at a
    // line and ends in "…".
    void aLongMessageIsReadWhole()
    {
        auto window = twoPanels(0);
        QVERIFY(window);
        BrowserView *front = window->panel(0);
        const QString line = QStringLiteral("Riga del messaggio della pagina, abbastanza lunga da andare a capo.\n");
        const QString message = line.repeated(200);
        QVERIFY(message.size() > PageDialogs::maxTextLength);

        runScript(front->model().page(), QStringLiteral("alert(%1)").arg(jsString(message)));
        QVERIFY(dialogShows(*front));
        QTextEdit *box = front->pageDialogs()->alertMessage();
        QVERIFY(box);
        const QString shown = box->toPlainText();
        QVERIFY(shown.endsWith(QStringLiteral("andare a capo.") + QChar(0x2026)));
        QVERIFY(message.startsWith(shown.chopped(1)));
        QVERIFY(shown.size() > PageDialogs::maxTextLength - line.size());
        // The sheet's card lies within the panel, and its words scroll.
        const QWidget *card = box->parentWidget();
        QVERIFY(front->rect().contains(QRect(card->mapTo(front, QPoint(0, 0)), card->size())));
        QVERIFY(box->height() <= WindowPageDialogs::maxMessageHeight);
        QVERIFY(box->verticalScrollBar()->maximum() > 0);
        QVERIFY(box->isVisible());
        shoot(*window, "browser-page-long-alert.png");
        QPushButton *ok = buttonTitled(front->pageDialogs()->alertDialog(), QStringLiteral("OK"));
        QVERIFY(ok);
        ok->click();
        QTRY_VERIFY(!front->pageDialogs()->alertDialog());
    }

    // A dialog of the panel in front shows over it as a sheet over that
    // panel alone, and the page's script waits for its answer, while the
    // rest of the engine goes on: a panel behind loads its page and the deep
    // scan's invisible page finds the video its script adds. The answer
    // reaches the script. So it is where the page's request cannot carry
    // the question: a page whose permissions policy forbids synchronous
    // requests, a sandboxed frame that may show dialogs (its origin is
    // none), a data: frame; a frame posts its answer to its page.
    void aFrontPanelsDialogWaitsWithoutHoldingTheEngine_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("inFrame");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("alert") << "/a.html" << false << "alert('ciao'); 'dopo'" << "OK" << "" << QVariant("dopo");
        QTest::newRow("confirm, OK") << "/a.html" << false << "confirm('sicuro?')" << "OK" << "" << QVariant(true);
        QTest::newRow("confirm, Annulla") << "/a.html" << false << "confirm('sicuro?')" << "Annulla" << ""
                                          << QVariant(false);
        QTest::newRow("prompt, OK") << "/a.html" << false << "prompt('nome?', 'anna')" << "OK" << "bruno"
                                    << QVariant("bruno");
        QTest::newRow("prompt, Annulla") << "/a.html" << false << "prompt('nome?', 'anna')" << "Annulla" << "bruno"
                                         << QVariant();
        QTest::newRow("sync-xhr=() page, alert") << "/nosync.html" << false << "alert('ciao'); 'dopo'" << "OK" << ""
                                                 << QVariant("dopo");
        QTest::newRow("sync-xhr=() page, confirm") << "/nosync.html" << false << "confirm('sicuro?')" << "OK" << ""
                                                   << QVariant(true);
        QTest::newRow("sync-xhr=() page, prompt") << "/nosync.html" << false << "prompt('nome?', 'anna')" << "OK"
                                                  << "bruno" << QVariant("bruno");
        QTest::newRow("allow-modals frame, confirm") << "/sandboxed.html" << true << "confirm('sicuro?')" << "OK" << ""
                                                     << QVariant(true);
        QTest::newRow("allow-modals frame, prompt") << "/sandboxed.html" << true << "prompt('nome?', 'anna')" << "OK"
                                                    << "bruno" << QVariant("bruno");
        QTest::newRow("data: frame, confirm") << "/dataframe.html" << true << "confirm('sicuro?')" << "OK" << ""
                                              << QVariant(true);
    }

    void aFrontPanelsDialogWaitsWithoutHoldingTheEngine()
    {
        QFETCH(QString, path);
        QFETCH(bool, inFrame);
        QFETCH(QString, script);
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(QVariant, expected);
        auto window = twoPanels(0, path);
        QVERIFY(window);
        BrowserView *front = window->panel(0);
        BrowserView *behind = window->panel(1);
        QWebEnginePage *page = front->model().page();
        if (inFrame)
            QTRY_VERIFY_WITH_TIMEOUT(
                TestSupport::evaluate(page, QStringLiteral("window.frameReady === true")).toBool(), engineWaitMs);

        // A frame is asked through a message and answers with one.
        const auto called =
            runScript(page, inFrame ? QStringLiteral("frames[0].postMessage(%1, '*'); true").arg(jsString(script))
                                    : script);
        QVERIFY(dialogShows(*front));
        const QPointer<QDialog> sheet = front->pageDialogs()->alertDialog();
        QVERIFY(isSheetOverItsPanelAlone(*front, sheet));
        QVERIFY(engineGoesOn(*window, *behind));
        if (!inFrame)
            QVERIFY(!called->done);
        QVERIFY(sheet && sheet->isVisible());

        if (auto *field = sheet->findChild<QLineEdit *>()) {
            QCOMPARE(field->text(), QStringLiteral("anna"));
            field->setText(typed);
        }
        QPushButton *chosen = buttonTitled(sheet, button);
        QVERIFY(chosen);
        chosen->click();
        QTRY_VERIFY_WITH_TIMEOUT(called->done, engineWaitMs);
        if (inFrame) {
            QTRY_VERIFY_WITH_TIMEOUT(
                TestSupport::evaluate(page, QStringLiteral("'frameAnswer' in window")).toBool(), engineWaitMs);
            QCOMPARE(TestSupport::evaluate(page, QStringLiteral("window.frameAnswer")), expected);
        } else {
            QCOMPARE(called->value, expected);
        }
        QVERIFY(!sheet);
        QVERIFY(front->webView()->isEnabled());
    }

    // A dialog shown over its panel is answered as cancelled when its panel
    // goes behind: the alert returns, confirm is false, prompt null; the
    // sheet goes and does not come back with the panel.
    void aShownDialogIsCancelledWhenItsPanelGoesBehind_data()
    {
        cancelledAnswers();
    }

    void aShownDialogIsCancelledWhenItsPanelGoesBehind()
    {
        QFETCH(QString, script);
        QFETCH(QVariant, expected);
        auto window = twoPanels(0);
        QVERIFY(window);
        BrowserView *front = window->panel(0);

        const auto called = runScript(front->model().page(), script);
        QVERIFY(dialogShows(*front));
        const QPointer<QDialog> sheet = front->pageDialogs()->alertDialog();
        window->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(called->done, engineWaitMs);
        QCOMPARE(called->value, expected);
        QTRY_VERIFY(!sheet);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        window->setCurrentIndex(0);
        QCoreApplication::processEvents();
        QVERIFY(!front->pageDialogs()->alertDialog());
        QVERIFY(window->tabBar()->tabIcon(0).isNull());
    }

    // An https page whose content policy allows no request to any other
    // place asks too: its confirm() shows over its panel and the answer
    // reaches its script.
    void aClosedSecurePageAsksToo()
    {
        BrowserLaunch launch;
        launch.url = m_secureServer->url("/chiusa.html");
        auto window = shownWindow(launch);
        BrowserView *view = window->currentPanel();
        QVERIFY(waitForPage(view->model(), m_secureServer->url("/chiusa.html")));

        const auto called = runScript(view->model().page(), QStringLiteral("confirm('sicuro?')"));
        QVERIFY(dialogShows(*view));
        const QPointer<QDialog> sheet = view->pageDialogs()->alertDialog();
        QCOMPARE(sheet->windowTitle(), m_secureServer->url("/").host() + QStringLiteral(" dice"));
        QPushButton *ok = buttonTitled(sheet, QStringLiteral("OK"));
        QVERIFY(ok);
        ok->click();
        QTRY_VERIFY_WITH_TIMEOUT(called->done, engineWaitMs);
        QCOMPARE(called->value, QVariant(true));
    }

    // Closing a panel whose page waits for its confirm() takes the sheet
    // away; the panel's model and page go, and the window goes on.
    void closingAPanelTakesAwayItsWaitingDialog()
    {
        auto window = twoPanels(0);
        QVERIFY(window);
        BrowserView *closing = window->panel(0);
        const QPointer<BrowserModel> model = &closing->model();
        const QPointer<BrowserPage> page = model->page();

        runScript(page, QStringLiteral("confirm('sicuro?')"));
        QVERIFY(dialogShows(*closing));
        const QPointer<QDialog> alert = closing->pageDialogs()->alertDialog();
        window->closePanel(0);
        QCOMPARE(window->panelCount(), 1);
        QTRY_VERIFY(!alert);
        QTRY_VERIFY_WITH_TIMEOUT(!model, 10000);
        QVERIFY(!page);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);

        BrowserModel &front = window->currentPanel()->model();
        front.go(m_server.urlText("/b.html"));
        QVERIFY(waitForPage(front, m_server.url("/b.html")));
    }
};

MIVELO_WEB_GUI_TEST_MAIN(TestBrowserPageDialogs)

#include "tst_BrowserPageDialogs.moc"
