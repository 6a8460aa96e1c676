// test-options: gui web timeout=900
#include "ui/BrowserWindowFixture.h"

// Browser windows with the real web engine against a local server: the
// start page, the address field and its suggestions, the address shown
// while a load is pending, the star across windows, the status bar, the
// divider, new panels, and screenshots.
class TestBrowserWindow : public BrowserWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpServers(); }
    void init() { setUpEach(); }
    void cleanup() { tearDownEach(); }

    void aSentLoginAsksOverTheWindow()
    {
        auto window = shownWindow();
        BrowserView *view = window->currentPanel();
        LoginCapture &logins = *view->model().logins();
        QSignalSpy prompts(&logins, &LoginCapture::savePromptChanged);
        logins.didReceiveScriptMessage(
            QStringLiteral("miveloLogin"),
            QJsonObject{{"kind", "login"}, {"frameOrigin", "https://example.com"}, {"mainFrame", "1"},
                        {"username", "anna"}, {"password", "segreta"}});
        QTRY_COMPARE(prompts.size(), 1);
        SaveLoginSheet *sheet = view->loginSheets()->saveSheet();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        // Inside the window, over the panel.
        QVERIFY(!sheet->isWindow());
        QCOMPARE(sheet->parentWidget(), view);
        QCOMPARE(sheet->titleText(), QStringLiteral("Salvare la password per example.com?"));
        sheet->notNowButton()->click();
        QVERIFY(!logins.savePrompt());
    }

    void aFailedPasskeyRequestExplainsItselfOverTheWindow()
    {
        // The page asks for a passkey the way sites do; the built-in browser
        // cannot give one, so the request fails and the window explains why.
        m_server.route("/passkey.html", HttpResponse::html(page("Accesso", R"(<script>
            function ask() {
                return navigator.credentials.get({ publicKey: { challenge: new Uint8Array(16), timeout: 2000,
                                                                userVerification: 'preferred' } })
                    .catch(function (e) { document.title = 'Rifiutata ' + e.name; });
            }
            ask();
            </script>)")));
        BrowserLaunch launch;
        launch.url = m_server.url("/passkey.html");
        auto window = shownWindow(launch);
        BrowserView *view = window->currentPanel();
        BrowserModel &model = view->model();
        QTRY_VERIFY_WITH_TIMEOUT(model.passkeyPrompt(), 20000);
        QCOMPARE(model.passkeyPrompt()->host, QStringLiteral("127.0.0.1"));
        QTRY_VERIFY(view->loginSheets()->passkeySheet());
        PasskeySheet *sheet = view->loginSheets()->passkeySheet();
        QTRY_VERIFY(sheet->isVisible());
        QCOMPARE(sheet->parentWidget()->window(), window.get());
        QCOMPARE(sheet->host(), QStringLiteral("127.0.0.1"));
        QVERIFY(sheet->openButton()->isEnabled());
        shoot(*sheet, "browser-passkey-sheet.png");

        // Closing the sheet clears the prompt; the same site asking again
        // only brings the note back, not the sheet.
        sheet->closeButton()->click();
        QVERIFY(!model.passkeyPrompt());
        QTRY_VERIFY(!view->loginSheets()->passkeySheet());
        QTest::qWait(1100);
        model.page()->runJavaScript(QStringLiteral("ask()"));
        QTRY_VERIFY_WITH_TIMEOUT(model.title().startsWith(QLatin1String("Rifiutata")), 10000);
        QTRY_COMPARE(model.statusNote(), std::optional<QString>(BrowserModel::passkeyNote()));
        QVERIFY(!model.passkeyPrompt());
        QVERIFY(!view->loginSheets()->passkeySheet());
    }

    // The window's title is the page's as it is, "[*]" included; a long
    // title is cut in its tab, which keeps to its maximum width, and leaves
    // a short title whole in its own.
    void titlesShowAsTheyAreAndALongOneIsCutInItsTab()
    {
        const QString longTitle = QStringLiteral("Un titolo molto lungo ").repeated(8).trimmed();
        const QString marked = QStringLiteral("Bozza [*] finale");
        m_server.route("/lungo.html", HttpResponse::html(page(longTitle, "<p>lungo</p>")));
        m_server.route("/marcata.html", HttpResponse::html(page(marked, "<p>marcata</p>")));
        auto window = windowOnCommittedPage("/lungo.html");
        QVERIFY(window);
        BrowserLaunch launch;
        launch.url = m_server.url("/marcata.html");
        window->addPanel(launch);
        QVERIFY(waitForPage(window->currentPanel()->model(), m_server.url("/marcata.html")));

        QTRY_COMPARE(window->windowHandle()->title(), marked);
        BrowserTabBar *tabs = window->tabBar();
        QCOMPARE(tabs->tabText(1), marked);
        QCOMPARE(tabs->shownText(1), marked);
        QCOMPARE(tabs->tabText(0), longTitle);
        QVERIFY(tabs->tabRect(0).width() <= BrowserTabBar::maximumTabWidth);
        QVERIFY(tabs->shownText(0).endsWith(QChar(0x2026)));
        QVERIFY(longTitle.startsWith(tabs->shownText(0).chopped(1)));
        shoot(*window, "browser-long-and-short-tabs.png");

        window->setCurrentIndex(0);
        QTRY_COMPARE(window->windowHandle()->title(), longTitle);
    }

    void emptyPanelShowsStartPageAndTakesTheFocus()
    {
        auto window = shownWindow();
        BrowserView *view = window->currentPanel();
        QVERIFY(view);
        QCOMPARE(window->windowTitle(), QStringLiteral("Nuovo pannello"));
        QVERIFY(view->startPage()->isVisible());
        QVERIFY(!view->webView()->isVisible());
        QVERIFY(!view->backButton()->isEnabled());
        QVERIFY(!view->forwardButton()->isEnabled());
        QVERIFY(!view->startPageButton()->isEnabled());
        // Nothing to reload or star yet; the sign is the magnifying glass.
        QVERIFY(!view->addressBar()->starButton()->isVisible());
        QVERIFY(!view->addressBar()->reloadButton()->isVisible());
        QTRY_VERIFY(view->addressBar()->field()->hasFocus());
        // One panel: no tab bar.
        QVERIFY(!window->tabBar()->isVisible());
        // Only the closing note and the empty state: no section headers.
        const QStringList texts = view->startPage()->texts();
        QVERIFY(texts.contains("Apri una pagina con un video"));
        QVERIFY(!texts.contains("Preferiti"));
        QVERIFY(!texts.contains("Visitati di recente"));
        QVERIFY(view->inspector()->isVisible());
        QCOMPARE(view->inspector()->state(), MediaInspector::State::empty);
        // No page: the analyse button is not offered.
        QVERIFY(!view->inspector()->analyzeButton()->isVisible());
        shoot(*window, "browser-start-empty.png");
    }

    void launchAddressLoadsAndFollowsThePage()
    {
        BrowserLaunch launch;
        launch.url = m_server.url("/a.html");
        auto window = shownWindow(launch);
        BrowserView *view = window->currentPanel();
        QSignalSpy launches(view, &BrowserView::launchChanged);
        QVERIFY(waitForPage(view->model(), m_server.url("/a.html")));
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("Pagina A"));
        QVERIFY(view->webView()->isVisible());
        QVERIFY(view->startPageButton()->isEnabled());
        QCOMPARE(view->addressBar()->field()->text(), m_server.urlText("/a.html"));
        // An http page: the warning sign, not the padlock.
        QCOMPARE(view->addressBar()->connectionButton()->toolTip(), QStringLiteral("Connessione non sicura"));
        QVERIFY(view->addressBar()->starButton()->isVisible());
        QVERIFY(view->addressBar()->reloadButton()->isVisible());
        // Typing hides the page's buttons; with no suggestion to close,
        // Escape puts the page's address back at once.
        AddressField *field = view->addressBar()->field();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, "zzz qq");
        QVERIFY(view->model().isEditingAddress());
        QVERIFY(!view->addressBar()->starButton()->isVisible());
        QVERIFY(!view->addressBar()->reloadButton()->isVisible());
        QVERIFY(view->addressBar()->connectionButton()->toolTip().isEmpty());
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!view->model().isEditingAddress());
        QCOMPARE(field->text(), m_server.urlText("/a.html"));
        QVERIFY(view->addressBar()->starButton()->isVisible());

        view->model().go(m_server.urlText("/b.html"));
        QVERIFY(waitForPage(view->model(), m_server.url("/b.html")));
        QTRY_COMPARE(view->launch().url, std::optional<QUrl>(m_server.url("/b.html")));
        QVERIFY(!launches.isEmpty());
        QCOMPARE(launches.last().first().value<BrowserLaunch>().url, std::optional<QUrl>(m_server.url("/b.html")));
        QVERIFY(view->backButton()->isEnabled());
        QCOMPARE(view->launch().id, launches.last().first().value<BrowserLaunch>().id);
    }

    void thePageHasTheKeyboard()
    {
        // An address typed on the start page: once its page shows, the keys
        // go to the page, not to the address field.
        auto window = shownWindow();
        BrowserView *view = window->currentPanel();
        BrowserModel &model = view->model();
        AddressField *field = view->addressBar()->field();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, m_server.urlText("/long.html"));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(waitForPage(model, m_server.url("/long.html")));
        QTRY_VERIFY(view->webView()->hasFocus());
        QVERIFY(!field->hasSelectedText());
        QCOMPARE(TestSupport::evaluate(model.page(), "window.scrollY").toInt(), 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        QTRY_VERIFY(TestSupport::evaluate(model.page(), "window.scrollY").toInt() > 0);
        // Space pages on too, and the address stays as it was.
        const int afterPageDown = TestSupport::evaluate(model.page(), "window.scrollY").toInt();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(TestSupport::evaluate(model.page(), "window.scrollY").toInt() > afterPageDown);
        QCOMPARE(field->text(), m_server.urlText("/long.html"));

        // Ctrl+L asks for the field: it takes the keyboard with the address
        // selected, and a page that finishes loading leaves it there.
        QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
        QTRY_VERIFY(field->hasFocus());
        QTRY_COMPARE(field->selectedText(), field->text());
        QSignalSpy finished(&model, &BrowserModel::pageFinished);
        model.page()->triggerAction(QWebEnginePage::Reload);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QTest::qWait(50);
        QVERIFY(field->hasFocus());

        // A launch address: the page takes the keyboard when it shows, the
        // field never does.
        BrowserLaunch launch;
        launch.url = m_server.url("/a.html");
        window->addPanel(launch);
        BrowserView *second = window->currentPanel();
        QVERIFY(waitForPage(second->model(), m_server.url("/a.html")));
        QTRY_VERIFY(second->webView()->hasFocus());
        // Switching panels gives the keyboard to the page of the panel shown.
        window->setCurrentIndex(0);
        QTRY_VERIFY(view->webView()->hasFocus());
        window->setCurrentIndex(1);
        QTRY_VERIFY(second->webView()->hasFocus());
        // An empty panel gives it to its address field.
        window->addPanel({});
        QTRY_VERIFY(window->currentPanel()->addressBar()->field()->hasFocus());
    }

    void escapeShowsTheHost()
    {
        const QString address = m_server.urlText("/a.html?") + QStringLiteral("q=").append(QString(300, u'x'));
        BrowserLaunch launch;
        launch.url = QUrl(address);
        auto window = shownWindow(launch);
        BrowserView *view = window->currentPanel();
        QVERIFY(waitForPage(view->model(), QUrl(address)));
        AddressField *field = view->addressBar()->field();
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 4, field->height() / 2));
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, "zz");
        QVERIFY(view->model().isEditingAddress());
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(field->text(), address);
        // The beginning shows, where the host is.
        QCOMPARE(field->cursorPosition(), 0);
        QTRY_VERIFY(view->webView()->hasFocus());
    }

    void suggestionsWalkAndEscapeTwice()
    {
        m_library->recordVisit(m_server.url("/a.html"), "Pagina A");
        m_library->recordVisit(m_server.url("/b.html"), "Pagina B");
        auto window = shownWindow();
        BrowserView *view = window->currentPanel();
        AddressField *field = view->addressBar()->field();
        QTRY_VERIFY(field->hasFocus());
        BrowserModel &model = view->model();

        QTest::keyClicks(field, "127");
        QVERIFY(model.isEditingAddress());
        QCOMPARE(model.typedAddress(), QStringLiteral("127"));
        QCOMPARE(model.suggestions().size(), 2);
        QTRY_VERIFY(view->suggestions()->isVisible());
        QCOMPARE(view->suggestions()->rows().size(), 2);
        QCOMPARE(view->suggestions()->width(), view->addressBar()->width() + 24);
        // The host is completed inline, its added part selected.
        const QString host = QStringLiteral("127.0.0.1:%1").arg(m_server.port());
        QCOMPARE(field->text(), host);
        QCOMPARE(field->selectedText(), host.mid(3));
        QCOMPARE(model.addressText(), host);
        shoot(*window, "browser-suggestions.png");

        // ↓ selects the first suggestion and puts its address in the field.
        QTest::keyClick(field, Qt::Key_Down);
        QCOMPARE(model.selectedSuggestion(), std::optional<int>(0));
        const QString first = model.suggestions().first().url.toString(QUrl::FullyEncoded);
        QCOMPARE(field->text(), first);
        QCOMPARE(field->cursorPosition(), int(first.size()));
        QVERIFY(!field->hasSelectedText());
        // ↑ from the first row brings back the text as typed.
        QTest::keyClick(field, Qt::Key_Up);
        QCOMPARE(model.selectedSuggestion(), std::optional<int>());
        QCOMPARE(field->text(), QStringLiteral("127"));
        QTest::keyClick(field, Qt::Key_Down);

        // The first Escape closes the list and keeps the text.
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(model.suggestions().isEmpty());
        QVERIFY(!view->suggestions()->isVisible());
        QCOMPARE(field->text(), first);
        QVERIFY(model.isEditingAddress());
        // The second puts the address back (none: no page) and leaves.
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!model.isEditingAddress());
        QCOMPARE(field->text(), QString());

        // Backspace over the completed part offers no completion at once.
        field->setFocus();
        QTest::keyClicks(field, "127");
        QCOMPARE(field->text(), host);
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(field->text(), QStringLiteral("127"));
        QTest::keyClicks(field, ".");
        QCOMPARE(field->text(), host);
    }

    void returnShowsTheAddressBeingLoaded()
    {
        auto window = windowOnCommittedPage("/a.html");
        QVERIFY(window);
        BrowserView *view = window->currentPanel();
        BrowserModel &model = view->model();
        AddressField *field = view->addressBar()->field();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());

        const QString silent = QStringLiteral("http://127.0.0.1:%1/slow").arg(m_silent.serverPort());
        field->selectAll();
        QTest::keyClicks(field, silent);
        QCOMPARE(field->text(), silent);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(model.pendingLoad(), std::optional<QUrl>(QUrl(silent)));
        // Past the end of the editing: the old page is still shown, the
        // field names the one that is coming.
        QTest::qWait(int(AddressField::endEditingDelay().count()) * 4);
        QVERIFY(model.pendingLoad());
        QCOMPARE(model.currentURL(), std::optional<QUrl>(m_server.url("/a.html")));
        QVERIFY(!model.isEditingAddress());
        QCOMPARE(field->text(), silent);
        QCOMPARE(model.addressText(), silent);
        model.page()->triggerAction(QWebEnginePage::Stop);
    }

    // A user name and password written in a page's address are its sign-in:
    // the window layout kept in the settings file for the next start holds
    // neither, for the current panel or any other.
    void theSavedLayoutHoldsNoPassword()
    {
        const auto signedIn = [this](const QString &path) {
            QUrl url = m_server.url(path);
            url.setUserName(QStringLiteral("utente"));
            url.setPassword(QStringLiteral("parola-segreta"));
            return url;
        };
        BrowserWindowOpener opener(services());
        opener.openBrowser(signedIn("/a.html"), false);
        BrowserWindow *window = opener.windows().first();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        BrowserLaunch second;
        second.url = signedIn("/b.html");
        window->addPanel(second);
        window->setCurrentIndex(1);
        QVERIFY(QTest::qWaitFor([&] { return window->currentPanel()->model().title() == QStringLiteral("Pagina B"); },
                                20000));

        // The panels still know the page by the address they were given.
        QCOMPARE(window->panel(0)->launch().url->password(), QStringLiteral("parola-segreta"));
        QCOMPARE(window->currentPanel()->launch().url->password(), QStringLiteral("parola-segreta"));

        const QList<WindowRestoration::Window> records = opener.openWindows();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().value, m_server.urlText("/b.html"));
        QCOMPARE(records.first().panels, QStringList({m_server.urlText("/a.html"), m_server.urlText("/b.html")}));

        const QString settings = m_dir->filePath(QStringLiteral("Mivelo.conf"));
        auto saved = std::make_unique<UserDefaults>(settings);
        WindowRestoration::save(*saved, records);
        saved.reset();
        QFile file(settings);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(text.contains("openWindows") && text.contains("b.html"), text.constData());
        QVERIFY2(!text.contains("parola-segreta") && !text.contains("utente"), text.constData());
    }

    void starFollowsTheLibraryInEveryWindow()
    {
        BrowserLaunch launch;
        launch.url = m_server.url("/a.html");
        auto first = shownWindow(launch);
        auto second = shownWindow(launch);
        BrowserView *one = first->currentPanel();
        BrowserView *two = second->currentPanel();
        QVERIFY(waitForPage(one->model(), m_server.url("/a.html")));
        QVERIFY(waitForPage(two->model(), m_server.url("/a.html")));
        QCOMPARE(two->addressBar()->starButton()->toolTip(), QStringLiteral("Aggiungi ai preferiti (Ctrl+D)"));

        one->addressBar()->starButton()->click();
        QVERIFY(m_library->isFavorite(m_server.url("/a.html")));
        // At once, without waiting for anything.
        QCOMPARE(two->addressBar()->starButton()->toolTip(), QStringLiteral("Togli dai preferiti (Ctrl+D)"));
        QCOMPARE(one->addressBar()->starButton()->toolTip(), QStringLiteral("Togli dai preferiti (Ctrl+D)"));

        two->addressBar()->starButton()->click();
        QVERIFY(!m_library->isFavorite(m_server.url("/a.html")));
        QCOMPARE(one->addressBar()->starButton()->toolTip(), QStringLiteral("Aggiungi ai preferiti (Ctrl+D)"));
    }

    void statusBarShowsTheLoadingText()
    {
        auto window = shownWindow();
        BrowserView *view = window->currentPanel();
        view->model().go(m_server.urlText("/drip.html"));
        const QString prefix = QString::fromUtf8("Caricamento di 127.0.0.1…");
        QTRY_VERIFY_WITH_TIMEOUT(view->statusBar()->statusText().startsWith(prefix), 10000);
        QVERIFY(view->statusBar()->statusText().endsWith(QStringLiteral(" %")));
        // The progress line comes in while the page loads.
        AddressBar *bar = view->addressBar();
        QTRY_COMPARE(bar->progressOpacity(), 1.0);
        QVERIFY(bar->drawnProgress() >= 0.04 && bar->drawnProgress() < 1.0);
        // A note hides the loading text.
        view->model().setStatusNote(QStringLiteral("Nota"), true, 5);
        QCOMPARE(view->statusBar()->statusText(), QStringLiteral("Nota"));
        QTRY_VERIFY_WITH_TIMEOUT(!view->model().isLoading(), 20000);
        view->model().setStatusNote(QStringLiteral("Nota"), false, 0);
        QTRY_COMPARE(view->statusBar()->statusText(), QString());
        // And fades out at the end, drawn to its full length.
        QTRY_COMPARE(bar->progressOpacity(), 0.0);
        QCOMPARE(bar->drawnProgress(), 1.0);
    }

    // A new panel's first page has no address of its own until its document
    // arrives (here it never does): the bar names the host being loaded
    // from the start.
    void aNewPanelsFirstLoadNamesItsHost()
    {
        auto window = shownWindow();
        BrowserView *view = window->currentPanel();
        BrowserModel &model = view->model();
        QVERIFY(!model.hasPage());
        const QUrl silent(QStringLiteral("http://127.0.0.1:%1/lenta").arg(m_silent.serverPort()));
        model.go(silent.toString());
        QTRY_VERIFY_WITH_TIMEOUT(model.isLoading() && !view->statusBar()->statusText().isEmpty(), 10000);
        QCOMPARE(model.loadingURL(), std::optional<QUrl>(silent));
        QVERIFY2(view->statusBar()->statusText().startsWith(QString::fromUtf8("Caricamento di 127.0.0.1… ")),
                 qPrintable(view->statusBar()->statusText()));
        model.page()->triggerAction(QWebEnginePage::Stop);
        QTRY_VERIFY_WITH_TIMEOUT(!model.isLoading(), 10000);
    }

    void dividerKeepsThePanelWithinItsRange()
    {
        auto window = shownWindow();
        BrowserView *view = window->currentPanel();
        QWidget *grip = view->divider()->grip();
        QVERIFY(grip->isVisible());
        QCOMPARE(grip->width(), PanelDivider::gripWidth);
        QCOMPARE(view->panelWidth(), 380.0);

        dragGrip(grip, 0, -100);
        QCOMPARE(m_defaults->real(BrowserView::panelWidthKey), 480.0);
        QTRY_COMPARE(view->inspector()->width(), 480);
        // The second drag starts where the first one left.
        dragGrip(grip, 0, -300);
        QCOMPARE(m_defaults->real(BrowserView::panelWidthKey), 560.0);
        dragGrip(grip, 0, 600);
        QCOMPARE(m_defaults->real(BrowserView::panelWidthKey), 280.0);
        QTRY_COMPARE(view->inspector()->width(), 280);

        // Another window follows the stored width.
        auto other = shownWindow();
        dragGrip(view->divider()->grip(), 0, -120);
        QTRY_COMPARE(other->currentPanel()->inspector()->maximumWidth(), 400);

        // The toggle slides the panel out and hides its divider at once.
        SlidingPanel *holder = view->inspectorHolder();
        const int full = holder->width();
        QCOMPARE(full, 400);
        auto slide = std::make_unique<WidthRecorder>(holder);
        view->inspectorButton()->click();
        QVERIFY(!grip->isVisible());
        QVERIFY(holder->isSliding());
        QTRY_VERIFY(!view->inspector()->isVisible());
        QCOMPARE(holder->width(), 0);
        QVERIFY(slide->between(0, full));
        // The panel keeps its width while it slides: it is cut, not squeezed.
        QCOMPARE(view->inspector()->width(), full);
        QVERIFY(!view->showsInspector());
        // And in again.
        slide = std::make_unique<WidthRecorder>(holder);
        view->inspectorButton()->click();
        QVERIFY(view->inspector()->isVisible());
        QVERIFY(grip->isVisible());
        QTRY_VERIFY(!holder->isSliding());
        QCOMPARE(holder->width(), full);
        QVERIFY(slide->between(0, full));
        // Turned round midway, it goes back from where it was (a slow slide,
        // so that a busy machine still turns it round midway).
        SlidingPanel::setDuration(3s);
        view->inspectorButton()->click();
        QTRY_VERIFY(holder->width() < full - 50);
        slide = std::make_unique<WidthRecorder>(holder);
        view->inspectorButton()->click();
        QTRY_VERIFY(!holder->isSliding());
        QCOMPARE(holder->width(), full);
        QVERIFY(!slide->widths.isEmpty());
        QVERIFY(!slide->widths.contains(0));
        QVERIFY(view->inspector()->isVisible());
    }

    void ctrlTOpensAPanelAndTheOpenerJoinsTheFrontWindow()
    {
        BrowserWindowOpener opener(services());
        opener.openBrowser(std::nullopt, false);
        QCOMPARE(opener.windows().size(), 1);
        BrowserWindow *window = opener.windows().first();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QCOMPARE(window->panelCount(), 1);

        QTest::keyClick(window->currentPanel()->addressBar()->field(), Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(window->panelCount(), 2);
        QVERIFY(window->tabBar()->isVisible());
        QCOMPARE(window->tabBar()->currentIndex(), 1);
        QCOMPARE(window->tabBar()->tabText(1), QStringLiteral("Nuovo pannello"));

        // "Nuovo pannello" through the opener joins the front window too.
        window->currentPanel()->newPanelButton()->click();
        QCOMPARE(opener.windows().size(), 1);
        QCOMPARE(window->panelCount(), 3);
        // A new window stands on its own.
        opener.openBrowser(m_server.url("/a.html"), false);
        QCOMPARE(opener.windows().size(), 2);
        BrowserWindow *second = opener.windows().last();
        QVERIFY(waitForPage(second->currentPanel()->model(), m_server.url("/a.html")));
        QTRY_COMPARE(second->windowTitle(), QStringLiteral("Pagina A"));

        // Closing a panel keeps the window; the last one closes it.
        QSignalSpy destroyed(second, &QObject::destroyed);
        window->closePanel(0);
        QCOMPARE(window->panelCount(), 2);
        second->closePanel(0);
        QTRY_COMPARE(destroyed.count(), 1);
        QCOMPARE(opener.windows().size(), 1);
    }

    void aWindowComesBackWithAllItsPanels()
    {
        BrowserWindowOpener opener(services());
        opener.openBrowser(m_server.url("/a.html"), false);
        BrowserWindow *window = opener.windows().first();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(waitForPage(window->currentPanel()->model(), m_server.url("/a.html")));
        BrowserLaunch second;
        second.url = m_server.url("/b.html");
        window->addPanel(second);
        window->addPanel({});
        window->setCurrentIndex(1);
        QVERIFY(waitForPage(window->currentPanel()->model(), m_server.url("/b.html")));

        const QList<WindowRestoration::Window> records = opener.openWindows();
        QCOMPARE(records.size(), 1);
        const WindowRestoration::Window record = records.first();
        QCOMPARE(record.panels, QStringList({m_server.urlText("/a.html"), m_server.urlText("/b.html"), QString()}));
        QCOMPARE(record.currentPanel, 1);
        QCOMPARE(record.value, m_server.urlText("/b.html"));
        QCOMPARE(record.titles, QStringList({QStringLiteral("Pagina A"), QStringLiteral("Pagina B"), QString()}));
        QVERIFY(WindowRestoration::isRestorable(record));

        window->close();
        QTRY_COMPARE(opener.windows().size(), 0);
        opener.restoreWindow(record);
        QCOMPARE(opener.windows().size(), 1);
        BrowserWindow *restored = opener.windows().first();
        QCOMPARE(restored->panelCount(), 3);
        QCOMPARE(restored->currentIndex(), 1);
        QCOMPARE(restored->panel(0)->launch().url, std::optional<QUrl>(m_server.url("/a.html")));
        QCOMPARE(restored->panel(2)->launch().url, std::nullopt);
        QVERIFY(waitForPage(restored->currentPanel()->model(), m_server.url("/b.html")));
        QTRY_COMPARE(restored->windowTitle(), QStringLiteral("Pagina B"));
        QVERIFY(restored->tabBar()->isVisible());
        // The panel behind has not loaded its page, and is called by its title.
        QVERIFY(!restored->panel(0)->model().hasPage());
        QCOMPARE(restored->tabBar()->tabText(0), QStringLiteral("Pagina A"));
        QCOMPARE(restored->tabBar()->tabText(2), QStringLiteral("Nuovo pannello"));
        // It keeps that title through another restart without being shown.
        const WindowRestoration::Window again = opener.openWindows().first();
        QCOMPARE(again.titles, record.titles);
        // Brought forward, it loads its page under the same title.
        restored->setCurrentIndex(0);
        QVERIFY(waitForPage(restored->currentPanel()->model(), m_server.url("/a.html")));
        QCOMPARE(restored->tabBar()->tabText(0), QStringLiteral("Pagina A"));
        QCOMPARE(restored->windowTitle(), QStringLiteral("Pagina A"));

        // A title is plain text: an ampersand is no mnemonic.
        WindowRestoration::Window other = record;
        other.titles = {QStringLiteral("Tom & Jerry"), QStringLiteral("Pagina B"), QString()};
        opener.restoreWindow(other);
        QCOMPARE(opener.windows().size(), 2);
        QCOMPARE(opener.windows().last()->tabBar()->tabText(0), QStringLiteral("Tom && Jerry"));
    }

    void mediaPanelListsTheVideoAndQueuesAFormat()
    {
        QueueTest::Queue queue;
        queue.defaults->setBoolean(SettingsKey::analyzeBeforeDownload, false);
        DownloadManager &manager = queue.make();
        TestSupport::QuietUpkeep upkeep;
        UpdateGate gate;
        WindowActions windows;
        AppModel app(AppTest::collaborators(queue, upkeep, gate, windows));
        BrowserView::Services services = this->services();
        services.app = &app;
        BrowserWindow window(services);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        BrowserLaunch launch;
        launch.url = m_server.url("/player.html");
        window.addPanel(launch);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        BrowserView *view = window.currentPanel();
        MediaInspector *inspector = view->inspector();

        const auto formatsShown = [inspector] {
            return inspector->videoBoxes().size() == 1 && inspector->videoBoxes().first()->lines().size() == 5;
        };
        QTRY_VERIFY_WITH_TIMEOUT(formatsShown(), 30000);
        QCOMPARE(inspector->state(), MediaInspector::State::list);
        VideoBox *box = inspector->videoBoxes().first();
        if (!view->model().groups().first().name)
            QCOMPARE(box->name(), QStringLiteral("Video 1"));
        const QList<FormatLine *> lines = box->lines();
        QCOMPARE(FormatLine::title(lines[0]->format()), QString::fromUtf8("Qualità migliore"));
        QVERIFY(lines[0]->format().recommended);
        QVERIFY(lines[0]->findChild<QLabel *>("recommendedBadge"));
        QCOMPARE(lines[0]->findChild<QLabel *>("recommendedBadge")->text(), QStringLiteral("Consigliato"));
        int qualities = 0;
        FormatLine *line480 = nullptr;
        for (FormatLine *line : lines) {
            if (line->format().kind == VideoFormat::Kind::quality) {
                ++qualities;
                if (line->format().height == 480)
                    line480 = line;
            }
        }
        QCOMPARE(qualities, 3);
        QVERIFY(line480);
        QCOMPARE(FormatLine::title(lines.last()->format()), QStringLiteral("Solo audio"));
        QTRY_COMPARE(view->statusBar()->statusText(), QStringLiteral("1 video trovato nella pagina"));
        shoot(window, "browser-window-panel.png");

        // A click queues the download of that quality of the master.
        line480->downloadButton()->click();
        QCOMPARE(manager.items().size(), 1);
        DownloadItem *item = manager.items().first();
        QVERIFY(item->candidate());
        QCOMPARE(item->candidate()->mediaURL, m_server.url("/hls/master.m3u8"));
        QCOMPARE(item->options().formatID, std::optional<QString>(QStringLiteral("height:480")));
        // The check mark, then the arrow again.
        QVERIFY(line480->isAdded());
        QVERIFY(!line480->downloadButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!line480->isAdded(), 15000); // a loaded machine may be slow to fire the timer

        // "Svuota" empties the list: the empty state, the count gone.
        view->inspector()->findChild<QToolButton *>("clearMedia")->click();
        QCOMPARE(inspector->state(), MediaInspector::State::empty);
        QCOMPARE(view->statusBar()->statusText(), QString());
        for (DownloadItem *queued : manager.items())
            manager.cancel(queued);
    }

    void aNarrowWindowKeepsPagePanelAndButtonsApart()
    {
        BrowserLaunch launch;
        launch.url = m_server.url("/player.html");
        BrowserView::Services withSource = services();
        withSource.source = sourceActions();
        auto window = shownWindow(launch, withSource);
        BrowserView *view = window->currentPanel();
        MediaInspector *inspector = view->inspector();
        QTRY_VERIFY_WITH_TIMEOUT(inspector->videoBoxes().size() == 1
                                     && inspector->videoBoxes().first()->lines().size() == 5,
                                 30000);
        // A name far too long for three lines.
        const QString longName = QStringLiteral(
            "Concerto di Natale dal Duomo con l'orchestra sinfonica e il coro delle voci bianche, registrazione "
            "integrale della serata di beneficenza con gli ospiti, le interviste nel foyer, i bis richiesti dal "
            "pubblico e il lungo applauso finale che chiude la trasmissione in diretta dal centro della città");
        view->model().rename(view->model().groups().first(), longName);
        QTRY_VERIFY(!inspector->videoBoxes().isEmpty() && inspector->videoBoxes().first()->name() == longName);

        // The window is at least as wide as page, divider and panel together.
        window->resize(BrowserView::minimumWidthWithoutPanel, 640);
        QTRY_COMPARE(window->width(), BrowserView::minimumWidthFor(true));
        QCOMPARE(BrowserView::minimumWidthFor(true), BrowserView::minimumPageWidth + 1 + BrowserView::minimumPanelWidth);
        QTRY_COMPARE(inspector->width(), BrowserView::minimumPanelWidth);
        const auto inWindow = [&](QWidget *widget) {
            return QRect(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
        };
        // Once the window's layout has taken in the new width.
        QTRY_COMPARE(inWindow(view->inspectorHolder()).right(), window->width() - 1);
        const QRect panel = inWindow(view->inspectorHolder());
        const QRect pageArea = inWindow(view->webView());
        const auto describe = [](const QRect &r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        QVERIFY2(!panel.intersects(pageArea), qPrintable(describe(panel) + QStringLiteral(" / ") + describe(pageArea)));
        QVERIFY(!panel.intersects(inWindow(view->statusBar()->sourceButton())));
        QVERIFY(!panel.intersects(inWindow(view->statusBar()->saveButton())));
        QVERIFY(view->statusBar()->saveButton()->isVisible());
        QVERIFY(pageArea.right() < panel.left());
        QVERIFY(pageArea.width() >= BrowserView::minimumPageWidth - 1);
        // Every download button of the panel lies within it, whole.
        QWidget *list = inspector->listContent()->parentWidget();
        for (FormatLine *line : inspector->videoBoxes().first()->lines()) {
            const QRect button(line->downloadButton()->mapTo(list, QPoint(0, 0)), line->downloadButton()->size());
            QVERIFY2(list->rect().contains(button.adjusted(0, 0, 0, -button.height() + 1)),
                     qPrintable(FormatLine::title(line->format())));
            QVERIFY(button.right() < list->width());
        }
        // The long name stops at three lines and ends in "…".
        auto *name = inspector->videoBoxes().first()->findChild<ClampedLabel *>(QStringLiteral("videoName"));
        QVERIFY(name);
        QVERIFY(name->isClamped());
        const QStringList nameLines = name->text().split(u'\n');
        QCOMPARE(nameLines.size(), 3);
        QVERIFY(nameLines.last().endsWith(QChar(0x2026)));
        QVERIFY(name->height() <= name->fontMetrics().lineSpacing() * 3 + 1);
        // No line is squeezed: each is as tall as its wrapped texts, and its
        // title shows whole (the badge moves under it).
        const QList<FormatLine *> lines = inspector->videoBoxes().first()->lines();
        QTRY_VERIFY(std::all_of(lines.begin(), lines.end(), [](FormatLine *line) {
            return line->height() >= line->heightForWidth(line->width());
        }));
        for (FormatLine *line : lines) {
            auto *title = line->findChild<QLabel *>(QStringLiteral("formatTitle"));
            QVERIFY(title->width() >= title->sizeHint().width());
            auto *detail = line->findChild<ClampedLabel *>(QStringLiteral("formatDetail"));
            QVERIFY(detail->height() >= detail->heightForWidth(detail->width()));
            QVERIFY(detail->text().count(u'\n') <= 1);
        }
        QVERIFY(inspector->videoBoxes().first()->lines().first()->badgeBelowTitle());
        shoot(*window, "browser-window-narrow-panel.png");
        shoot(*inspector, "browser-panel-long-name.png");

        // Without the panel the window narrows to its own minimum.
        view->inspectorButton()->click();
        QTRY_VERIFY(!view->inspectorHolder()->isVisible());
        window->resize(BrowserView::minimumWidthWithoutPanel, 640);
        QTRY_COMPARE(window->width(), BrowserView::minimumWidthWithoutPanel);
        QCOMPARE(inWindow(view->webView()).right(), window->width() - 1);
        // Shown again, it widens the window to make room for itself.
        view->inspectorButton()->click();
        QTRY_COMPARE(window->width(), BrowserView::minimumWidthFor(true));
    }

    // The panel shown in a narrow window widens the window, and the address
    // field widens with it at once (not at the next resize by hand).
    void theAddressFieldFollowsTheWindowThePanelWidens()
    {
        auto window = shownWindow();
        BrowserView *view = window->currentPanel();
        view->inspectorButton()->click();
        QTRY_VERIFY(!view->inspectorHolder()->isVisible());
        window->resize(BrowserView::minimumWidthWithoutPanel, 640);
        QTRY_COMPARE(window->width(), 480);
        QTRY_COMPARE(view->addressBar()->width(), 150);

        view->inspectorButton()->click();
        QTRY_COMPARE(window->width(), BrowserView::minimumWidthFor(true));
        QCOMPARE(window->width(), 601);
        QTRY_COMPARE(view->addressBar()->width(), 271);
        // And back when the window is widened.
        window->resize(1000, 640);
        QTRY_COMPARE(view->addressBar()->width(), 670);
    }

    void fragmentsBoxStartsClosedWhenThePanelIsShown()
    {
        auto window = windowOnCommittedPage("/a.html");
        QVERIFY(window);
        BrowserView *view = window->currentPanel();
        BrowserModel &model = view->model();
        // Two pieces of a file, as a player fetches them.
        for (const char *range : {"0-999", "1000-1999"}) {
            model.didReceiveScriptMessage(
                QStringLiteral("mivelo"),
                QJsonObject{{"type", "media"}, {"url", m_server.urlText(QStringLiteral("/v.mp4?range=") + range)},
                            {"how", "fetch"}, {"page", m_server.urlText("/a.html")}, {"title", ""}, {"top", true},
                            {"sure", true}, {"mime", "video/mp4"}});
        }
        MediaInspector *inspector = view->inspector();
        QTRY_VERIFY_WITH_TIMEOUT(inspector->fragmentsToggle(), 20000);
        QVERIFY(!inspector->showsFragments());
        inspector->fragmentsToggle()->click();
        QVERIFY(inspector->showsFragments());
        // Hidden and shown again, the panel starts with the box closed.
        view->inspectorButton()->click();
        QTRY_VERIFY(!view->inspectorHolder()->isVisible());
        view->inspectorButton()->click();
        QVERIFY(!inspector->showsFragments());
        QVERIFY(inspector->fragmentsToggle());
        QVERIFY(!inspector->fragmentsToggle()->isChecked());
    }

    // The count in the status bar names what the panel lists, whatever a
    // regroup changed: videos, or only fragments (a range request at once, a
    // small file once its probe has told its size).
    void statusBarAndPanelAgreeAfterEveryRegroup()
    {
        m_server.route("/piccolo.mp4", HttpResponse::bytes(QByteArray(40'000, 'x'), "video/mp4"));
        auto window = windowOnCommittedPage("/a.html");
        QVERIFY(window);
        BrowserView *view = window->currentPanel();
        BrowserModel &model = view->model();
        MediaInspector *inspector = view->inspector();
        BrowserStatusBar *bar = view->statusBar();
        const auto panelInBarWords = [&] {
            if (model.media().isEmpty())
                return QString();
            const qsizetype fragments =
                inspector->fragmentsBox() ? inspector->fragmentsBox()->findChildren<FragmentRow *>().size() : 0;
            return BrowserStatusBar::countText(inspector->videoBoxes().size(), fragments);
        };
        QStringList disagreements;
        int regroups = 0;
        // Checked once each regroup has told everyone (never after this test).
        QObject checks;
        connect(&model, &BrowserModel::groupsChanged, &checks, [&] {
            ++regroups;
            QMetaObject::invokeMethod(&checks, [&] {
                if (bar->statusText() != panelInBarWords())
                    disagreements << bar->statusText() + QStringLiteral(" / ") + panelInBarWords();
            }, Qt::QueuedConnection);
        });
        const auto fetched = [&](const QString &path) {
            model.didReceiveScriptMessage(
                QStringLiteral("mivelo"),
                QJsonObject{{"type", "media"}, {"url", m_server.urlText(path)}, {"how", "fetch"},
                            {"page", m_server.urlText("/a.html")}, {"title", ""}, {"top", true}, {"sure", true},
                            {"mime", "video/mp4"}});
        };

        fetched(QStringLiteral("/v.mp4?range=0-999"));
        QTRY_COMPARE_WITH_TIMEOUT(model.fragments().size(), 1, 20000);
        QTRY_COMPARE(bar->statusText(), QStringLiteral("1 frammento trovato nella pagina"));
        QVERIFY(inspector->fragmentsBox());

        fetched(QStringLiteral("/piccolo.mp4"));
        QTRY_COMPARE_WITH_TIMEOUT(model.fragments().size(), 2, 20000);
        QTRY_COMPARE(bar->statusText(), QStringLiteral("2 frammenti trovati nella pagina"));
        QCOMPARE(inspector->videoBoxes().size(), 0);
        QCoreApplication::processEvents();
        QVERIFY(regroups >= 2);
        QVERIFY2(disagreements.isEmpty(), qPrintable(disagreements.join(u'\n')));
    }

    void contextMenuSpeaksItalianAndShowsTheSourceInItsWindow()
    {
        QPointer<PageSourceWindow> opened;
        BrowserView::Services services = this->services();
        services.source.show = [&opened](BrowserModel &browser, bool current) {
            opened = PageSourceWindow::open(&browser, current);
        };
        services.source.save = [](BrowserModel &, bool) {};
        BrowserWindow window(services);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        BrowserLaunch launch;
        launch.url = m_server.url("/a.html");
        window.addPanel(launch);
        window.resize(900, 640);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        BrowserView *view = window.currentPanel();
        BrowserModel &model = view->model();
        QVERIFY(waitForPage(model, m_server.url("/a.html")));
        model.go(m_server.urlText("/b.html"));
        QVERIFY(waitForPage(model, m_server.url("/b.html")));
        QTRY_VERIFY(model.canGoBack());

        // A right click on the page, away from the link.
        QTRY_VERIFY(view->webView()->focusProxy());
        QWidget *surface = view->webView()->focusProxy();
        QMenu *menu = nullptr;
        for (int attempt = 0; attempt < 3; ++attempt) {
            QTest::mouseClick(surface, Qt::RightButton, {}, QPoint(300, 300));
            const bool shown = QTest::qWaitFor([&] {
                menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                return menu != nullptr;
            }, 5000);
            if (shown)
                break;
        }
        QVERIFY(menu);
        QStringList titles;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator())
                titles.append(action->text());
        }
        const QStringList italian{QStringLiteral("Indietro"), QStringLiteral("Avanti"), QStringLiteral("Ricarica"),
                                  QStringLiteral("Salva la pagina…"), QStringLiteral("Mostra il codice sorgente")};
        for (const QString &title : titles)
            QVERIFY2(italian.contains(title), qPrintable(title));
        QVERIFY(titles.contains(QStringLiteral("Indietro")));
        QVERIFY(titles.contains(QStringLiteral("Mostra il codice sorgente")));
        QVERIFY(titles.contains(QStringLiteral("Salva la pagina…")));
        shoot(*menu, "browser-context-menu.png");

        QAction *source = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->text() == QStringLiteral("Mostra il codice sorgente"))
                source = action;
        }
        QVERIFY(source && source->isEnabled());
        source->trigger();
        menu->close();
        QTRY_VERIFY(opened);
        QTRY_COMPARE(opened->shownState(), QStringLiteral("code"));
        QVERIFY(opened->codeView()->toPlainText().contains(QStringLiteral("<p>B</p>")));
        // The page and its history stay where they were.
        QTest::qWait(200);
        QCOMPARE(model.currentURL(), std::optional<QUrl>(m_server.url("/b.html")));
        QVERIFY(model.canGoBack());
        QCOMPARE(model.page()->history()->count(), 2);
        opened->close();
    }

    void padlockFollowsTheEnginesConnection()
    {
        // A page the engine loaded over https with a certificate it accepts
        // (the test's, which Qt's own authorities do not know): secure.
        BrowserLaunch launch;
        launch.url = m_secureServer->url("/sicura.html");
        auto window = shownWindow(launch);
        BrowserView *view = window->currentPanel();
        BrowserModel &model = view->model();
        QVERIFY(waitForPage(model, m_secureServer->url("/sicura.html")));
        QTRY_VERIFY(model.isSecure());
        QToolButton *padlock = view->addressBar()->connectionButton();
        QCOMPARE(padlock->toolTip(), QStringLiteral("Connessione sicura: clic per vedere il certificato del sito"));
        QSignalSpy chains(&model, &BrowserModel::certificateChainReady);
        padlock->click();
        QTRY_COMPARE(chains.size(), 1);
        const auto chain = chains.first().first().value<QList<QSslCertificate>>();
        QVERIFY(!chain.isEmpty());
        QCOMPARE(chain.first(), m_certificate.certificate);
        QCOMPARE(model.statusNote(), std::nullopt);

        // An https site whose certificate the engine refuses: its page is
        // not shown, and its address is never called secure.
        const QUrl secure = m_secureServer->url("/sicura.html");
        model.go(m_unknownServer->urlText("/ignota.html"));
        QTRY_VERIFY_WITH_TIMEOUT(!model.pendingLoad() && !model.isLoading(), 20000);
        QVERIFY(model.title() != QStringLiteral("Ignota"));
        QCOMPARE(model.isSecure(), model.currentURL() == std::optional<QUrl>(secure));

        // A plain http page: not secure, and the note says so.
        model.go(m_server.urlText("/a.html"));
        QVERIFY(waitForPage(model, m_server.url("/a.html")));
        QTRY_VERIFY(!model.isSecure());
        QCOMPARE(padlock->toolTip(), QStringLiteral("Connessione non sicura"));
        padlock->click();
        QCOMPARE(model.statusNote(),
                 std::optional<QString>(QStringLiteral("Connessione non cifrata: questo sito non ha un certificato")));
    }

    // The site's certificate is asked for through the proxy of the
    // settings, and not at all with a proxy Mivelo's requests cannot go
    // through (the padlock then shows no chain).
    void theCertificateIsAskedThroughTheProxy()
    {
        // The site's icon is fresh, so that the only connection Mivelo makes
        // to the site is the certificate's (the engine reaches this
        // computer's addresses directly).
        const QString icon = m_library->iconFilePath(QStringLiteral("127.0.0.1"));
        QVERIFY(QDir().mkpath(QFileInfo(icon).path()));
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(icon, "PNG"));
        BrowserLaunch launch;
        launch.url = m_secureServer->url("/sicura.html");
        auto window = shownWindow(launch);
        BrowserModel &model = window->currentPanel()->model();
        QVERIFY(waitForPage(model, m_secureServer->url("/sicura.html")));
        QTRY_VERIFY(model.isSecure());
        TestSupport::LoggingProxy proxy;
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setString(SettingsKey::proxy, proxy.address());
        // The web engine has taken the setting back before the test ends.
        const auto restore = qScopeGuard([&] {
            defaults.remove(SettingsKey::proxy);
            QTRY_VERIFY_WITH_TIMEOUT(WebProfile::followsProxySetting(), 20000);
        });
        QSignalSpy chains(&model, &BrowserModel::certificateChainReady);

        model.showCertificate();
        QTRY_COMPARE_WITH_TIMEOUT(chains.size(), 1, 20000);
        const auto chain = chains.first().first().value<QList<QSslCertificate>>();
        QVERIFY(!chain.isEmpty());
        QCOMPARE(chain.first(), m_certificate.certificate);
        QCOMPARE(proxy.tunnels(), 1);
        QCOMPARE(proxy.requests().first().target, m_secureServer->url("/").authority().toUtf8());

        defaults.setString(SettingsKey::proxy, QStringLiteral("https://127.0.0.1:%1").arg(proxy.port()));
        model.showCertificate();
        QTRY_COMPARE(chains.size(), 2);
        QVERIFY(chains.last().first().value<QList<QSslCertificate>>().isEmpty());
        QCOMPARE(proxy.requests().size(), 1);
    }

    // A page the proxy of the settings keeps from loading (one Mivelo
    // cannot go through, or one that does not answer) leaves its panel with
    // the page's address in the field and the reason in the status bar,
    // until another load starts: in a new window, in a window restored at
    // start, in a restored panel brought forward, and over a page shown
    // (whose address the field keeps).
    void aPageTheProxyKeepsOutKeepsItsAddressAndTellsWhy_data()
    {
        QTest::addColumn<int>("how"); // 0 new window, 1 restored, 2 restored behind, 3 over a page
        QTest::addColumn<bool>("refused"); // else a proxy that does not answer
        QTest::newRow("a new window") << 0 << true;
        QTest::newRow("a restored window") << 1 << true;
        QTest::newRow("a restored panel brought forward") << 2 << true;
        QTest::newRow("over a page shown") << 3 << true;
        QTest::newRow("a new window, a proxy that does not answer") << 0 << false;
        QTest::newRow("a restored window, a proxy that does not answer") << 1 << false;
    }

    void aPageTheProxyKeepsOutKeepsItsAddressAndTellsWhy()
    {
        QFETCH(int, how);
        QFETCH(bool, refused);
        UserDefaults &defaults = UserDefaults::standard();
        quint16 closedPort = 0;
        {
            TestHttpServer gone;
            closedPort = gone.port();
        }
        WebProfile::shared(); // the engine follows the setting from here on
        defaults.setString(SettingsKey::proxy, refused ? QStringLiteral("https://127.0.0.1:3128")
                                                       : QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
        const auto restore = qScopeGuard([&] {
            defaults.remove(SettingsKey::proxy);
            QTRY_VERIFY_WITH_TIMEOUT(WebProfile::followsProxySetting(), 20000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(WebProfile::followsProxySetting(), 20000);
        const QString reason =
            refused ? QStringLiteral("Le richieste di Mivelo passano solo da un proxy http:// o socks5://: con un proxy "
                                     "https:// non vengono fatte, per non aggirarlo.")
                    : QStringLiteral("Il proxy delle Impostazioni non risponde: controlla il suo indirizzo.");
        // A site the engine reaches through its proxy alone (this computer's
        // own addresses it reaches straight).
        const QUrl address(QStringLiteral("http://sito.mivelo.test/video.html"));

        BrowserWindowOpener opener(services());
        BrowserView *panel = nullptr;
        if (how == 0) {
            opener.openBrowser(address, false);
            panel = opener.windows().first()->currentPanel();
        } else if (how == 1) {
            opener.restoreWindow({QStringLiteral("browser"), address.toString(), {}});
            panel = opener.windows().first()->currentPanel();
        } else if (how == 2) {
            WindowRestoration::Window record{QStringLiteral("browser"), m_server.urlText("/a.html"), {}};
            record.panels = {address.toString(), m_server.urlText("/a.html")};
            record.titles = {QStringLiteral("Il video"), QStringLiteral("Pagina A")};
            record.currentPanel = 1;
            opener.restoreWindow(record);
            BrowserWindow *window = opener.windows().first();
            QVERIFY(waitForPage(window->currentPanel()->model(), m_server.url("/a.html")));
            window->setCurrentIndex(0);
            panel = window->currentPanel();
        } else {
            opener.openBrowser(m_server.url("/a.html"), false);
            panel = opener.windows().first()->currentPanel();
            QSignalSpy committed(&panel->model(), &BrowserModel::navigationCommitted);
            QVERIFY(waitForPage(panel->model(), m_server.url("/a.html")));
            QTRY_COMPARE(committed.count(), 1);
            panel->model().go(address.toString());
        }
        BrowserModel &model = panel->model();
        QTRY_COMPARE_WITH_TIMEOUT(model.loadRefusal(), std::optional<QString>(reason), 20000);
        QTRY_VERIFY(!model.isLoading());
        QCOMPARE(panel->statusBar()->statusText(), reason);
        if (how == 3) {
            // The page shown stays, under its own address.
            QVERIFY(model.hasPage());
            QCOMPARE(model.addressText(), m_server.urlText("/a.html"));
        } else {
            QVERIFY(!model.hasPage());
            QCOMPARE(model.addressText(), address.toString());
            QCOMPARE(panel->addressBar()->field()->text(), address.toString());
        }
        if (how == 2)
            QCOMPARE(opener.windows().first()->tabBar()->tabText(0), QStringLiteral("Il video"));
        // The panel comes back with the same page at the next start.
        QCOMPARE(panel->launch().url, std::optional<QUrl>(how == 3 ? m_server.url("/a.html") : address));

        // The next load ends the reason.
        model.go(m_server.urlText("/b.html"));
        QVERIFY(waitForPage(model, m_server.url("/b.html")));
        QCOMPARE(model.loadRefusal(), std::nullopt);
        QVERIFY(panel->statusBar()->statusText() != reason);
    }

    void startPageListsTilesAndOpensThem()
    {
        const QUrl a = m_server.url("/a.html");
        const QUrl b = m_server.url("/b.html");
        m_library->toggleFavorite(QUrl("https://uno.example.com/serie/1"), "Serie");
        m_library->toggleFavorite(QUrl("https://due.example.com/serie/2"), "Serie");
        m_library->recordVisit(a, "Pagina A");
        m_library->recordVisit(b, "Pagina B");
        auto window = shownWindow();
        BrowserView *view = window->currentPanel();
        StartPage *start = view->startPage();
        QTRY_COMPARE(start->favoriteTiles().size(), 2);
        QCOMPARE(start->recentTiles().size(), 2);
        const QStringList texts = start->texts();
        QVERIFY(texts.contains("Preferiti"));
        QVERIFY(texts.contains("Visitati di recente"));
        QVERIFY(texts.contains("Cancella"));
        QVERIFY(!texts.contains("Apri una pagina con un video"));
        // Two favourites named alike both get a second line.
        QVERIFY(start->favoriteTiles()[0]->hint().has_value());
        QVERIFY(start->favoriteTiles()[1]->hint().has_value());
        QVERIFY(!start->recentTiles()[0]->hint().has_value());
        // The remove button: recent tiles only, while hovered.
        QCOMPARE(start->favoriteTiles()[0]->removeButton(), nullptr);
        SiteTile *recent = start->recentTiles()[0];
        QVERIFY(!recent->removeButton()->isVisible());
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), recent->mapToGlobal(QPointF(10, 10)));
        QApplication::sendEvent(recent, &enter);
        QVERIFY(recent->removeButton()->isVisible());
        shoot(*window, "browser-start-page.png");

        // A favourite dropped on another favourite takes its place; a drop
        // on a recent tile, or of an address that is no favourite, is refused.
        const QList<BrowserLibrary::Site> before = m_library->favorites();
        bool accepted = true;
        emit start->recentTiles()[0]->dropped(before[1].url, &accepted);
        QVERIFY(!accepted);
        emit start->favoriteTiles()[0]->dropped(a, &accepted);
        QVERIFY(!accepted);
        QCOMPARE(m_library->favorites(), before);
        emit start->favoriteTiles()[0]->dropped(before[1].url, &accepted);
        QVERIFY(accepted);
        QCOMPARE(m_library->favorites().first().url, before[1].url);
        QTRY_COMPARE(start->favoriteTiles().first()->site().url, before[1].url);

        // A click on a tile opens its site in this panel.
        const QUrl opened = start->recentTiles().last()->site().url;
        QTest::mouseClick(start->recentTiles().last(), Qt::LeftButton);
        QCOMPARE(view->model().pendingLoad(), std::optional<QUrl>(opened));
        QVERIFY(waitForPage(view->model(), opened));
        QVERIFY(!start->isVisible());
    }
};

MIVELO_WEB_GUI_TEST_MAIN(TestBrowserWindow)

#include "tst_BrowserWindow.moc"
