// test-options: gui web timeout=300
#include "ui/BrowserWindowFixture.h"

#include "base/Errors.h"
#include "browser/LoginCapture.h"
#include "browser/SavedLogins.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "support/Await.h"
#include "support/ButtonKeys.h"
#include "support/FakeSecretStore.h"
#include "support/IsolatedEnvironment.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/browser/BrowserLoginSheets.h"
#include "ui/browser/LoginOfferBar.h"
#include "ui/browser/PasskeySheet.h"
#include "ui/browser/SaveLoginSheet.h"
#include "ui/browser/SavedLoginsSheet.h"
#include "ui/input/DialogKeys.h"
#include "ui/theme/DraculaButton.h"
#include "ui/theme/DraculaTheme.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using TestSupport::await;
using TestSupport::FakeSecretStore;
using Login = SavedLogins::Login;

namespace {

QStringList labelTexts(const QWidget *widget)
{
    QStringList texts;
    for (const QLabel *label : widget->findChildren<QLabel *>()) {
        if (label->isVisibleTo(const_cast<QWidget *>(widget)) && !label->text().isEmpty())
            texts.append(label->text());
    }
    return texts;
}

void save(QWidget *widget, const QString &name)
{
    QVERIFY(TestSupport::saveScreenshot(widget, name));
}

QJsonObject report(const QString &kind, const QString &username = {}, const QString &password = {})
{
    return QJsonObject{{QStringLiteral("kind"), kind},
                       {QStringLiteral("frameOrigin"), QStringLiteral("https://www.example.com")},
                       {QStringLiteral("mainFrame"), QStringLiteral("1")},
                       {QStringLiteral("token"), QStringLiteral("0123456789abcdef0123456789abcdef")},
                       {QStringLiteral("username"), username},
                       {QStringLiteral("password"), password}};
}

// Keys typed as the keyboard types them: to whatever has the focus.
void typeKeys(const QString &text)
{
    QTest::keyClicks(nullptr, text);
}

void pressKey(Qt::Key key)
{
    QTest::keyClick(static_cast<QWidget *>(nullptr), key);
}

// Whether the keyboard is in the widget or in one of its parts.
bool holdsKeys(const QWidget *widget)
{
    const QWidget *focused = QApplication::focusWidget();
    return widget && focused && (focused == widget || widget->isAncestorOf(focused));
}

// Whether the sheet wears the outline that says it has the keyboard.
bool outlined(QWidget *sheet)
{
    return sheet->grab().toImage().pixelColor(1, 1) != DraculaTheme::background();
}

// Whether the button wears the ring that says Space and Return press it:
// the accent just outside its capsule, at the middle of its left end.
bool marked(DraculaButton *button)
{
    const QColor left = button->grab().toImage().pixelColor(1, button->height() / 2);
    const QColor accent = DraculaTheme::purple();
    return std::abs(left.red() - accent.red()) + std::abs(left.green() - accent.green())
               + std::abs(left.blue() - accent.blue()) < 60
           && left.alpha() > 200;
}

// The sheet's buttons that wear the ring.
QStringList markedButtons(const QWidget *sheet)
{
    QStringList texts;
    for (DraculaButton *button : sheet->findChildren<DraculaButton *>()) {
        if (button->isVisible() && marked(button))
            texts.append(button->text());
    }
    return texts;
}

// The text of the button that has the keys, as the sheet's keys see it;
// empty when none has them.
QString buttonWithKeys(const QWidget *sheet)
{
    const QAbstractButton *button = DialogKeys::of(sheet) ? DialogKeys::of(sheet)->buttonWithKeys() : nullptr;
    return button ? button->text() : QString();
}

// A key pressed and let go, or held so that it repeats, in whatever has the
// keyboard.
void sendKey(QEvent::Type type, Qt::Key key, bool autoRepeat = false)
{
    QWidget *focused = QApplication::focusWidget();
    QVERIFY(focused);
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : key == Qt::Key_Escape ? QString() : QStringLiteral("\r");
    QKeyEvent event(type, key, Qt::NoModifier, text, autoRepeat);
    QApplication::sendEvent(focused, &event);
}

} // namespace

// A secret store in memory whose writes wait until they are let through.
class HeldSecretStore final : public QObject, public FakeSecretStore
{
    Q_OBJECT

public:
    int waiting = 0;

    QCoro::Task<Status> write(QString key, QString secret) override
    {
        ++waiting;
        co_await qCoro(this, &HeldSecretStore::letThrough);
        co_return co_await FakeSecretStore::write(std::move(key), std::move(secret));
    }

signals:
    void letThrough();
};

namespace {

// A window with a panel, as a browser window has one, without the web
// engine: an address field above the page area, a field in the page, and
// the page's save prompts shown over the panel. With `fields` false it has
// neither field, so nothing in it has the keys when a sheet comes.
class SheetPanel
{
public:
    SheetPanel(SavedLogins &store, UserDefaults &defaults, bool fields = true)
        : capture(store, defaults, page())
    {
        window.resize(900, 600);
        if (fields) {
            address = new QLineEdit(&window);
            address->setGeometry(10, 5, 880, 30);
        }
        pageArea = new QWidget(&window);
        pageArea->setGeometry(0, 40, 900, 560);
        if (fields) {
            pageField = new QLineEdit(pageArea);
            pageField->setGeometry(20, 20, 300, 30);
        }
        window.show();
        sheets = std::make_unique<BrowserLoginSheets>(capture, &window, pageArea, store, defaults);
    }

    // The page sends a login; its sheet, once it shows.
    SaveLoginSheet *send(const QString &username, const QString &password)
    {
        await(capture.handleLoginMessage(report(QStringLiteral("login"), username, password)));
        SaveLoginSheet *sheet = sheets->saveSheet();
        return sheet && sheet->isVisible() && sheet->prompt().username == username ? sheet : nullptr;
    }

    LoginCapture capture;
    QWidget window;
    QLineEdit *address = nullptr;
    QWidget *pageArea = nullptr;
    QLineEdit *pageField = nullptr;
    std::unique_ptr<BrowserLoginSheets> sheets;

private:
    static LoginCapture::Page page()
    {
        LoginCapture::Page page;
        page.address = [] { return std::optional<QUrl>(QUrl(QStringLiteral("https://www.example.com/"))); };
        page.evaluate = [](const QString &, std::function<void(const QVariant &)> done) { done(true); };
        return page;
    }
};

// Moves the keys as a list of steps says: "click" on the sheet, "address"
// (a click in the address field), "T" (Tab), "S" (Shift+Tab).
void moveKeys(QWidget *sheet, SheetPanel *panel, const QStringList &steps)
{
    for (const QString &step : steps) {
        if (step == QLatin1String("click")) {
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(8, 8));
        } else if (step == QLatin1String("address")) {
            QVERIFY(panel && panel->address);
            QTest::mouseClick(panel->address, Qt::LeftButton);
            QTRY_VERIFY(panel->address->hasFocus());
        } else if (step == QLatin1String("T")) {
            QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Tab);
        } else {
            QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Backtab, Qt::ShiftModifier);
        }
    }
}

} // namespace

// The save-login sheet, the login bar, the list of saved logins, the passkey
// sheet, and the window's presenter that shows the first two for a model,
// over a secret store in memory; each is saved as a screenshot. In a browser
// window with the real web engine, a page's sheets over their panel leave
// the keyboard where the user is.
class TestLoginSheets : public BrowserWindowFixture
{
    Q_OBJECT

    FakeSecretStore m_secrets;
    std::unique_ptr<SavedLogins> m_store;

    // A browser window on a page of the secure server, in front and
    // active, whose sheets keep logins in the store in memory; none when
    // that does not happen.
    std::unique_ptr<BrowserWindow> windowOn(const QString &path)
    {
        BrowserView::Services given = services();
        given.logins = m_store.get();
        auto window = shownWindow({}, given);
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            return nullptr;
        BrowserModel &model = window->currentPanel()->model();
        model.go(m_secureServer->urlText(path));
        if (!waitForPage(model, m_secureServer->url(path)))
            return nullptr;
        return window;
    }

    // Brings a new sheet over the panel: the next login the page sends, or
    // the passkey the page asks for. Whether it shows.
    static bool bringSheet(BrowserView &panel, bool passkey)
    {
        BrowserLoginSheets &sheets = *panel.loginSheets();
        if (passkey) {
            runScript(panel.model().page(), QStringLiteral("askForPasskey()"));
            return QTest::qWaitFor([&] { return sheets.passkeySheet() && sheets.passkeySheet()->isVisible(); }, 10000);
        }
        const QPointer<SaveLoginSheet> before = sheets.saveSheet();
        return QTest::qWaitFor(
            [&] { return sheets.saveSheet() && sheets.saveSheet() != before && sheets.saveSheet()->isVisible(); },
            10000);
    }

    static QDialog *sheetOf(BrowserView &panel, bool passkey)
    {
        if (passkey)
            return panel.loginSheets()->passkeySheet();
        return panel.loginSheets()->saveSheet();
    }

    // The page stops sending its login; the sheet of the last one shows.
    static SaveLoginSheet *lastSheet(BrowserView &panel)
    {
        const auto stopped = runScript(panel.model().page(), QStringLiteral("stopSending()"));
        if (!QTest::qWaitFor([&] { return stopped->done; }, 10000))
            return nullptr;
        const QString last = QStringLiteral("utente%1").arg(stopped->value.toInt());
        BrowserLoginSheets &sheets = *panel.loginSheets();
        if (!QTest::qWaitFor([&] { return sheets.saveSheet() && sheets.saveSheet()->prompt().username == last; },
                             10000))
            return nullptr;
        SaveLoginSheet *sheet = sheets.saveSheet();
        return sheet->isVisible() ? sheet : nullptr;
    }

    LoginCapture::SaveLoginPrompt prompt(bool update) const
    {
        return {QStringLiteral("example.com"), QStringLiteral("anna.rossi@example.com"), QStringLiteral("segreta"),
                update};
    }

private slots:
    void initTestCase()
    {
        setUpServers();
        // A page that sends its login form again and again, under another
        // user each time, until it is told to stop; it asks for a passkey
        // when told to; its field takes what is typed in the page.
        m_secureServer->route("/accesso.html", HttpResponse::html(page("Accesso", R"(
            <form id="f" action="/accesso.html" method="post">
              <input name="username" value="anna"><input type="password" name="password" value="segreta">
            </form>
            <input id="q">
            <script>
            var sent = 0;
            var sending = setInterval(function () {
                var form = document.getElementById('f');
                form.username.value = 'utente' + (++sent);
                form.addEventListener('submit', function (event) { event.preventDefault(); }, { once: true });
                form.dispatchEvent(new Event('submit', { cancelable: true }));
            }, 900);
            function stopSending() { clearInterval(sending); return sent; }
            var enters = 0;
            document.getElementById('q').addEventListener('keydown', function (event) {
                if (event.key === 'Enter') ++enters;
            });
            </script>)")));
        // A page that asks for a passkey when told to.
        m_secureServer->route("/passkey.html", HttpResponse::html(page("Passkey", R"(
            <input id="q">
            <script>
            function askForPasskey() {
                navigator.credentials.get({ publicKey: { challenge: new Uint8Array(16), timeout: 100 } })
                    .catch(function () {});
            }
            var enters = 0;
            document.getElementById('q').addEventListener('keydown', function (event) {
                if (event.key === 'Enter') ++enters;
            });
            </script>)")));
    }

    void init()
    {
        setUpEach();
        m_secrets = FakeSecretStore();
        m_store = std::make_unique<SavedLogins>(m_secrets, [this] { return m_dir->filePath(QStringLiteral("Logins.json")); });
    }

    void cleanup()
    {
        // A browser window's sheets keep the never-list in the application's
        // settings: no row leaves one for the next.
        UserDefaults::standard().remove(SettingsKey::neverSaveLogins);
        m_store.reset();
        tearDownEach();
    }

    void theSaveSheetAsksToSaveOrToUpdate()
    {
        SaveLoginSheet fresh(prompt(false), *m_store, *m_defaults);
        fresh.show();
        QCOMPARE(fresh.titleText(), QStringLiteral("Salvare la password per example.com?"));
        QVERIFY(labelTexts(&fresh).contains(QStringLiteral("anna.rossi@example.com")));
        QVERIFY(fresh.neverButton());
        QCOMPARE(fresh.saveButton()->text(), QStringLiteral("Salva"));
        save(&fresh, QStringLiteral("save-login.png"));

        SaveLoginSheet update(prompt(true), *m_store, *m_defaults);
        update.show();
        QCOMPARE(update.titleText(), QStringLiteral("Aggiornare la password per example.com?"));
        QVERIFY(!update.neverButton());
        QVERIFY(update.findChildren<DraculaButton *>().size() == 2);
        QCOMPARE(update.saveButton()->text(), QStringLiteral("Aggiorna"));
        save(&update, QStringLiteral("save-login-update.png"));
    }

    void returnSavesAndEscapeDoesNot()
    {
        {
            SaveLoginSheet sheet(prompt(false), *m_store, *m_defaults);
            sheet.show();
            QVERIFY(QTest::qWaitForWindowExposed(&sheet));
            QTest::keyClick(&sheet, Qt::Key_Escape);
            QCOMPARE(sheet.result(), int(QDialog::Rejected));
            QVERIFY(m_store->logins().isEmpty());
        }
        SaveLoginSheet sheet(prompt(false), *m_store, *m_defaults);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QSignalSpy finished(&sheet, &SaveLoginSheet::saveFinished);
        QTest::keyClick(&sheet, Qt::Key_Return);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        QVERIFY(!sheet.isVisible());
        QCOMPARE(m_store->logins(), (QList<Login>{{"example.com", "anna.rossi@example.com"}}));
        QCOMPARE(m_secrets.secrets.value(SavedLogins::secretKey(QStringLiteral("example.com"),
                                                                QStringLiteral("anna.rossi@example.com"))),
                 QStringLiteral("segreta"));
    }

    void aFailedSaveStaysOpenWithAnError()
    {
        m_secrets.failWrites = true;
        SaveLoginSheet sheet(prompt(false), *m_store, *m_defaults);
        sheet.show();
        QSignalSpy finished(&sheet, &SaveLoginSheet::saveFinished);
        sheet.saveAction();
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(sheet.isVisible());
        QVERIFY(sheet.errorLine()->isVisible());
        QVERIFY(sheet.errorLine()->text().startsWith(QStringLiteral("Impossibile salvare la password")));
        QVERIFY(sheet.saveButton()->isEnabled());
        save(&sheet, QStringLiteral("save-login-error.png"));
        // Trying again once the keyring answers saves and closes.
        m_secrets.failWrites = false;
        sheet.saveAction();
        QTRY_COMPARE(finished.size(), 2);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(m_store->logins().size(), 1);
    }

    void neverForThisSiteSavesNothing()
    {
        SaveLoginSheet sheet({QStringLiteral("WWW.Example.COM"), QStringLiteral("anna"), QStringLiteral("x"), false},
                             *m_store, *m_defaults);
        sheet.show();
        sheet.neverButton()->click();
        QVERIFY(!sheet.isVisible());
        QCOMPARE(m_defaults->stringList(SettingsKey::neverSaveLogins).value_or(QStringList()),
                 QStringList{QStringLiteral("example.com")});
        QCOMPARE(m_secrets.writes, 0);
    }

    void theBarOffersTheFirstThreeLogins()
    {
        LoginCapture::LoginOffer offer;
        offer.host = QStringLiteral("example.com");
        for (const char *name : {"anna", "bruno", "carla", "dario", "elena"})
            offer.logins.append({QStringLiteral("example.com"), QString::fromLatin1(name)});
        QWidget page;
        page.resize(760, 200);
        page.setAutoFillBackground(true);
        LoginOfferBar bar(offer, &page);
        bar.setGeometry(QRect(QPoint(60, 0), bar.sizeHint()));
        page.show();
        QCOMPARE(bar.loginButtons().size(), 3);
        QSignalSpy fills(&bar, &LoginOfferBar::fillRequested);
        QSignalSpy closes(&bar, &LoginOfferBar::closeRequested);
        bar.loginButtons().at(1)->click();
        QCOMPARE(fills.size(), 1);
        QCOMPARE(fills.first().first().value<SavedLogins::Login>(), (Login{"example.com", "bruno"}));
        bar.closeButton()->click();
        QCOMPARE(closes.size(), 1);
        save(&page, QStringLiteral("login-bar.png"));
    }

    void theListDeletesLogins()
    {
        QVERIFY(await(m_store->save(QStringLiteral("example.com"), QStringLiteral("anna"), QStringLiteral("x"))));
        QVERIFY(await(m_store->save(QStringLiteral("posta.example.org"), QStringLiteral("bruno"), QStringLiteral("y"))));
        SavedLoginsSheet sheet(*m_store);
        sheet.show();
        QCOMPARE(sheet.logins(), (QList<Login>{{"example.com", "anna"}, {"posta.example.org", "bruno"}}));
        QVERIFY(!sheet.emptyLabel()->isVisible());
        save(&sheet, QStringLiteral("saved-logins.png"));

        // A deletion the keyring refuses leaves the row.
        QSignalSpy reloaded(&sheet, &SavedLoginsSheet::listReloaded);
        m_secrets.failRemoves = true;
        sheet.deleteLogin({QStringLiteral("example.com"), QStringLiteral("anna")});
        QTRY_COMPARE(reloaded.size(), 1);
        QCOMPARE(sheet.logins().size(), 2);
        m_secrets.failRemoves = false;
        sheet.deleteLogin({QStringLiteral("example.com"), QStringLiteral("anna")});
        QTRY_COMPARE(reloaded.size(), 2);
        QCOMPARE(sheet.logins(), (QList<Login>{{"posta.example.org", "bruno"}}));
        // The row's own button deletes the last one.
        const auto visibleButtons = [&] {
            QList<QToolButton *> buttons = sheet.findChildren<QToolButton *>();
            buttons.removeIf([&](QToolButton *button) { return !button->isVisibleTo(&sheet); });
            return buttons;
        };
        QTRY_COMPARE(visibleButtons().size(), 1);
        const QList<QToolButton *> buttons = visibleButtons();
        QCOMPARE(buttons.first()->toolTip(), QStringLiteral("Elimina la password salvata"));
        buttons.first()->click();
        QTRY_COMPARE(reloaded.size(), 3);
        QVERIFY(sheet.logins().isEmpty());
        QVERIFY(sheet.emptyLabel()->isVisible());
        save(&sheet, QStringLiteral("saved-logins-empty.png"));
    }

    // The list of saved logins opens with the keys on "Fine", which wears
    // the ring: Return, Enter and Space close it. With the keys on the
    // list, Return closes it too, as it did, and no button is marked.
    void theSavedLoginsSheetOpensWithTheKeysOnFine_data()
    {
        QTest::addColumn<int>("logins");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("onFine");
        for (const QString key : {"Return", "Enter", "Space"}) {
            QTest::addRow("no login, as it opens, %s", qPrintable(key)) << 0 << QStringList() << key << true;
            QTest::addRow("no login, Tab, %s", qPrintable(key)) << 0 << QStringList{"T"} << key << true;
            QTest::addRow("two logins, as it opens, %s", qPrintable(key)) << 2 << QStringList() << key << true;
            QTest::addRow("two logins, Tab and Shift+Tab, %s", qPrintable(key)) << 2 << QStringList{"T", "S"} << key
                                                                              << true;
        }
        for (const QString key : {"Return", "Enter"})
            QTest::addRow("two logins, Tab to the list, %s", qPrintable(key)) << 2 << QStringList{"T"} << key << false;
    }

    void theSavedLoginsSheetOpensWithTheKeysOnFine()
    {
        QFETCH(int, logins);
        QFETCH(QStringList, steps);
        QFETCH(QString, key);
        QFETCH(bool, onFine);
        for (int i = 0; i < logins; ++i)
            QVERIFY(await(m_store->save(QStringLiteral("sito%1.example.com").arg(i), QStringLiteral("anna"),
                                        QStringLiteral("x"))));
        SavedLoginsSheet sheet(*m_store);
        QSignalSpy finished(&sheet, &QDialog::finished);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QCOMPARE(sheet.logins().size(), logins);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheet.doneButton()));
        TestSupport::tabSteps(steps);
        QCOMPARE(QApplication::focusWidget() == sheet.doneButton(), onFine);
        QCOMPARE(TestSupport::ringedButtons(&sheet), onFine ? QStringList{QStringLiteral("Fine")} : QStringList());
        if (onFine && steps.isEmpty() && key == QLatin1String("Return"))
            save(&sheet, QStringLiteral("saved-logins-keys-%1.png").arg(logins));
        TestSupport::pressNamedKey(key);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        QVERIFY(!sheet.isVisible());
    }

    void thePasskeySheetOpensThePageInTheSystemBrowser()
    {
        QList<QUrl> opened;
        const QUrl page(QStringLiteral("https://accounts.example.com/signin"));
        PasskeySheet sheet(page, QStringLiteral("accounts.example.com"), nullptr,
                           [&](const QUrl &url) { opened.append(url); });
        sheet.show();
        QVERIFY(labelTexts(&sheet).join(u'\n').contains(QStringLiteral("accounts.example.com ha chiesto una passkey")));
        save(&sheet, QStringLiteral("passkey.png"));
        sheet.openButton()->click();
        QCOMPARE(opened, QList<QUrl>{page});
        QVERIFY(!sheet.isVisible());

        PasskeySheet local(QUrl(QStringLiteral("file:///etc/passwd")), QStringLiteral("x"), nullptr,
                           [&](const QUrl &url) { opened.append(url); });
        local.show();
        QVERIFY(!local.openButton()->isEnabled());
        local.openInSystemBrowser();
        QCOMPARE(opened.size(), 1);
    }

    // The Safari import: the file the user picks goes to the importer; an
    // unreadable file and a file without the site's sign-in keep the sheet
    // open with their message; cookies set reload the page and close it.
    void thePasskeySheetImportsAPickedSafariCookieFile()
    {
        const QString host = QStringLiteral("accounts.example.com");
        PasskeySheet sheet(QUrl(QStringLiteral("https://accounts.example.com/signin")), host);
        // Without an importer the sheet offers no import.
        sheet.show();
        QVERIFY(!sheet.importButton()->isVisible());

        QStringList files;
        std::optional<int> answer;
        int imported = 0;
        sheet.setImporter(
            [&](const QString &file) -> QCoro::Task<int> {
                files.append(file);
                return [](std::optional<int> result) -> QCoro::Task<int> {
                    // No answer: the reader refuses the file with its reason.
                    if (!result)
                        throw GenericError(QStringLiteral("Il file scelto non è un file di cookie di Safari."));
                    co_return *result;
                }(answer);
            },
            [&imported] { ++imported; });
        QVERIFY(sheet.importButton()->isVisible());
        QVERIFY(labelTexts(&sheet).join(u'\n').contains(QStringLiteral("Cookies.binarycookies")));

        const QTemporaryDir folder;
        const QString chosen = folder.filePath(QStringLiteral("Cookies.binarycookies"));
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        sheet.importButton()->click();
        QTRY_VERIFY(sheet.fileDialog() && sheet.fileDialog()->isVisible());
        sheet.fileDialog()->selectFile(chosen);
        static_cast<QDialog *>(sheet.fileDialog())->accept();
        QTRY_COMPARE(files, QStringList{chosen});
        QTRY_COMPARE(sheet.resultText(), QStringLiteral("Il file scelto non è un file di cookie di Safari."));
        QVERIFY(sheet.resultIsError());
        QVERIFY(sheet.isVisible());

        answer = 0;
        sheet.importCookieFile(chosen);
        QTRY_COMPARE(sheet.resultText(),
                     QStringLiteral("In Safari non c'è ancora un accesso a accounts.example.com: accedi lì e riprova."));
        QVERIFY(sheet.importButton()->isEnabled());
        save(&sheet, QStringLiteral("passkey-import-none.png"));
        QCOMPARE(imported, 0);

        answer = 2;
        sheet.importCookieFile(chosen);
        QTRY_COMPARE(imported, 1);
        QTRY_VERIFY(!sheet.isVisible());
        QCOMPARE(files.size(), 3);
    }

    void theWindowShowsThePromptAndTheOffer()
    {
        // Slow enough to watch on a busy machine.
        BrowserLoginSheets::setBarSlideDuration(std::chrono::milliseconds(600));
        QVERIFY(await(m_store->save(QStringLiteral("example.com"), QStringLiteral("anna"), QStringLiteral("vecchia"))));
        QStringList evaluated;
        LoginCapture::Page page;
        page.address = [] { return std::optional<QUrl>(QUrl(QStringLiteral("https://www.example.com/"))); };
        page.evaluate = [&](const QString &expression, std::function<void(const QVariant &)> done) {
            evaluated.append(expression);
            done(true);
        };
        LoginCapture capture(*m_store, *m_defaults, page);
        QWidget window;
        window.resize(900, 600);
        auto *pageArea = new QWidget(&window);
        pageArea->setGeometry(0, 40, 900, 560);
        window.show();
        BrowserLoginSheets sheets(capture, &window, pageArea, *m_store, *m_defaults);

        await(capture.handleLoginMessage(report(QStringLiteral("form"))));
        QVERIFY(sheets.offerBar());
        QVERIFY(sheets.offerBar()->isVisible());
        QCOMPARE(sheets.offerBar()->parentWidget(), pageArea);
        QVERIFY(std::abs(sheets.offerBar()->geometry().center().x() - pageArea->width() / 2) <= 1);
        // It comes in from the top edge, fading in, and settles there.
        QPointer<LoginOfferBar> bar = sheets.offerBar();
        QVERIFY(bar->geometry().top() < 0);
        QVERIFY(bar->graphicsEffect());
        QTRY_COMPARE(bar->geometry().top(), 0);
        QTRY_VERIFY(!bar->graphicsEffect());
        save(&window, QStringLiteral("login-bar-window.png"));
        bar->loginButtons().first()->click();
        QTRY_COMPARE(evaluated.size(), 1);
        QVERIFY(!capture.loginOffer());
        QVERIFY(!sheets.offerBar());
        // The answered bar leaves the same way, taking no more clicks.
        QVERIFY(bar);
        QVERIFY(!bar->isEnabled());
        QTRY_VERIFY(bar->geometry().top() < 0);
        QTRY_VERIFY(!bar);

        await(capture.handleLoginMessage(report(QStringLiteral("login"), QStringLiteral("anna"), QStringLiteral("n"))));
        QVERIFY(sheets.saveSheet());
        QPointer<SaveLoginSheet> first = sheets.saveSheet();
        QVERIFY(first->isVisible());
        // Inside the window, over its panel, in the middle; it blocks nothing.
        QVERIFY(!first->isWindow());
        QCOMPARE(first->parentWidget(), &window);
        QVERIFY(std::abs(first->geometry().center().x() - window.width() / 2) <= 1);
        QCOMPARE(QGuiApplication::modalWindow(), nullptr);
        save(&window, QStringLiteral("login-save-sheet-window.png"));
        QVERIFY(first->prompt().isUpdate);
        // Another user's prompt replaces the sheet.
        await(capture.handleLoginMessage(report(QStringLiteral("login"), QStringLiteral("bruno"), QStringLiteral("n"))));
        QTRY_VERIFY(!first);
        QVERIFY(sheets.saveSheet());
        QCOMPARE(sheets.saveSheet()->prompt().username, QStringLiteral("bruno"));
        // Closing the sheet answers the prompt.
        sheets.saveSheet()->notNowButton()->click();
        QVERIFY(!capture.savePrompt());
        QVERIFY(!sheets.saveSheet());

        // The bar's close button: no further offer on this page.
        capture.navigationCommitted();
        await(capture.handleLoginMessage(report(QStringLiteral("form"))));
        QVERIFY(sheets.offerBar());
        sheets.offerBar()->closeButton()->click();
        QVERIFY(!capture.loginOffer());
        QVERIFY(capture.dismissedOffers().contains(QStringLiteral("example.com")));
    }

    // A page that brings its sheet back while the user types an address:
    // the sheet shows over the panel, but the keys stay in the field. The
    // whole text is there, and Return opens it (Escape puts the page's
    // address back); no sheet hears them, and nothing reaches the keyring.
    void aSheetThatComesLeavesTheAddressFieldItsKeys_data()
    {
        QTest::addColumn<bool>("passkey");
        QTest::addColumn<int>("key");
        QTest::newRow("save-login sheets one after another, Return") << false << int(Qt::Key_Return);
        QTest::newRow("save-login sheets one after another, Escape") << false << int(Qt::Key_Escape);
        QTest::newRow("passkey sheet, Return") << true << int(Qt::Key_Return);
        QTest::newRow("passkey sheet, Escape") << true << int(Qt::Key_Escape);
    }

    void aSheetThatComesLeavesTheAddressFieldItsKeys()
    {
        QFETCH(bool, passkey);
        QFETCH(int, key);
        const QString path = passkey ? QStringLiteral("/passkey.html") : QStringLiteral("/accesso.html");
        auto window = windowOn(path);
        QVERIFY(window);
        BrowserView &panel = *window->currentPanel();
        BrowserModel &model = panel.model();
        if (!passkey)
            QVERIFY(QTest::qWaitFor([&] { return panel.loginSheets()->saveSheet(); }, 10000));

        AddressField *field = panel.addressBar()->field();
        QTest::mouseClick(field, Qt::LeftButton);
        QTRY_VERIFY(field->hasFocus());
        QTRY_COMPARE(field->selectedText(), field->text());
        const QString typed = m_server.urlText("/b.html");
        const qsizetype half = typed.size() / 2;
        typeKeys(typed.left(half));
        QVERIFY(bringSheet(panel, passkey));
        typeKeys(typed.mid(half, 4));
        if (!passkey)
            QVERIFY(bringSheet(panel, passkey));
        typeKeys(typed.mid(half + 4));
        QVERIFY(field->hasFocus());
        QCOMPARE(field->text(), typed);
        QVERIFY(!outlined(sheetOf(panel, passkey)));
        shoot(*window, passkey ? "browser-passkey-sheet-unfocused.png" : "browser-save-login-sheet-unfocused.png");

        const QPointer<QDialog> sheet = passkey ? sheetOf(panel, true) : lastSheet(panel);
        QVERIFY(sheet);
        pressKey(Qt::Key(key));
        if (key == Qt::Key_Return) {
            QVERIFY(waitForPage(model, m_server.url("/b.html")));
        } else {
            // The first closes the suggestions, the second puts the page's
            // address back.
            pressKey(Qt::Key_Escape);
            QTRY_COMPARE(field->text(), model.addressText());
            QCOMPARE(model.currentURL(), m_secureServer->url(path));
            QVERIFY(sheet);
            QVERIFY(sheet->isVisible());
        }
        QCOMPARE(m_secrets.writes, 0);
        QVERIFY(m_store->logins().isEmpty());
    }

    // The same while the user types in the page: the page's field gets
    // every key, Return included, and no sheet hears them.
    void aSheetThatComesLeavesThePageItsKeys_data()
    {
        QTest::addColumn<bool>("passkey");
        QTest::newRow("save-login sheets one after another") << false;
        QTest::newRow("passkey sheet") << true;
    }

    void aSheetThatComesLeavesThePageItsKeys()
    {
        QFETCH(bool, passkey);
        auto window = windowOn(passkey ? QStringLiteral("/passkey.html") : QStringLiteral("/accesso.html"));
        QVERIFY(window);
        BrowserView &panel = *window->currentPanel();
        QTRY_VERIFY(holdsKeys(panel.webView()));
        const auto focused =
            runScript(panel.model().page(), QStringLiteral("document.getElementById('q').focus(); document.activeElement.id"));
        QTRY_VERIFY(focused->done);
        QCOMPARE(focused->value.toString(), QStringLiteral("q"));

        typeKeys(QStringLiteral("ciao"));
        QVERIFY(bringSheet(panel, passkey));
        typeKeys(QStringLiteral(" a tutti"));
        QVERIFY(holdsKeys(panel.webView()));
        pressKey(Qt::Key_Return);
        const auto read = [&](const QString &script) {
            const auto run = runScript(panel.model().page(), script);
            return QTest::qWaitFor([&] { return run->done; }, 10000) ? run->value : QVariant();
        };
        QTRY_COMPARE(read(QStringLiteral("document.getElementById('q').value")).toString(),
                     QStringLiteral("ciao a tutti"));
        QTRY_COMPARE(read(QStringLiteral("enters")).toInt(), 1);
        QVERIFY(sheetOf(panel, passkey));
        QVERIFY(sheetOf(panel, passkey)->isVisible());
        QCOMPARE(m_secrets.writes, 0);
        QVERIFY(m_store->logins().isEmpty());
    }

    // A sheet that came while the user was elsewhere is theirs to answer:
    // a click on it brings the keys to its save button, Tab from the address
    // field to its first button, and Tab and Shift+Tab along its buttons;
    // Return then presses the button that has them, and no other.
    void theUserReachesASheetThatCame_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("backtabs"); // Shift+Tab after a click
        QTest::addColumn<QString>("button");
        QTest::newRow("a click on the sheet, Salva") << "click" << 0 << "Salva";
        QTest::newRow("a click on the sheet, Shift+Tab to Non ora") << "click" << 1 << "Non ora";
        QTest::newRow("Tab from the address field to Salva") << "tab" << 0 << "Salva";
        QTest::newRow("Tab from the address field to Non ora") << "tab" << 0 << "Non ora";
        QTest::newRow("Tab from the address field to Mai per questo sito") << "tab" << 0 << "Mai per questo sito";
    }

    void theUserReachesASheetThatCame()
    {
        QFETCH(QString, how);
        QFETCH(int, backtabs);
        QFETCH(QString, button);
        auto window = windowOn(QStringLiteral("/accesso.html"));
        QVERIFY(window);
        BrowserView &panel = *window->currentPanel();
        QTRY_VERIFY(holdsKeys(panel.webView()));
        QVERIFY(bringSheet(panel, false));
        const QPointer<SaveLoginSheet> sheet = lastSheet(panel);
        QVERIFY(sheet);
        QVERIFY(!holdsKeys(sheet));
        QVERIFY(!outlined(sheet));
        QCOMPARE(markedButtons(sheet), QStringList());
        if (how == QLatin1String("click")) {
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(8, 8));
            QTRY_COMPARE(buttonWithKeys(sheet), QStringLiteral("Salva"));
            for (int i = 0; i < backtabs; ++i)
                QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Backtab, Qt::ShiftModifier);
        } else {
            QTest::mouseClick(panel.addressBar()->field(), Qt::LeftButton);
            QTRY_VERIFY(panel.addressBar()->field()->hasFocus());
            // Past the toolbar's last buttons, into the sheet at its first
            // button, then along its buttons.
            for (int i = 0; i < 4 && !holdsKeys(sheet); ++i)
                pressKey(Qt::Key_Tab);
            QTRY_VERIFY(holdsKeys(sheet));
            QCOMPARE(buttonWithKeys(sheet), QStringLiteral("Mai per questo sito"));
            for (int i = 0; i < 2 && buttonWithKeys(sheet) != button; ++i)
                pressKey(Qt::Key_Tab);
        }
        QTRY_VERIFY(holdsKeys(sheet));
        QCOMPARE(buttonWithKeys(sheet), button);
        QCOMPARE(markedButtons(sheet), QStringList{button});
        QVERIFY(outlined(sheet));
        shoot(*window, QStringLiteral("browser-save-login-sheet-focused-%1-%2.png")
                           .arg(how, QString(button).replace(u' ', u'-').toLower()));
        const QString username = sheet->prompt().username;
        const QString host = m_secureServer->url().host();
        QSignalSpy finished(sheet.data(), &QDialog::finished);
        pressKey(Qt::Key_Return);
        QTRY_COMPARE(finished.size(), 1);
        QTRY_VERIFY(!sheet);
        // The window's sheets keep it in the application's settings.
        const QStringList never = UserDefaults::standard().stringList(SettingsKey::neverSaveLogins).value_or(QStringList());
        if (button == QLatin1String("Salva")) {
            QCOMPARE(m_store->logins(), (QList<Login>{{host, username}}));
            QCOMPARE(m_secrets.writes, 1);
        } else {
            // Declined: nothing reaches the keyring.
            QVERIFY(m_store->logins().isEmpty());
            QCOMPARE(m_secrets.writes, 0);
        }
        QCOMPARE(never, button == QLatin1String("Mai per questo sito") ? QStringList{host} : QStringList());
    }

    // A sheet that takes the place of the one the user is in takes over its
    // keys: the user is still answering the page's question, now about the
    // login it shows; Escape is its "Non ora".
    void aSheetInThePlaceOfTheOneTheUserIsInHasItsKeys()
    {
        auto window = windowOn(QStringLiteral("/accesso.html"));
        QVERIFY(window);
        BrowserView &panel = *window->currentPanel();
        QVERIFY(bringSheet(panel, false));
        const QPointer<SaveLoginSheet> first = panel.loginSheets()->saveSheet();
        QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(8, 8));
        QTRY_VERIFY(holdsKeys(first));
        QVERIFY(bringSheet(panel, false));
        const QPointer<SaveLoginSheet> next = lastSheet(panel);
        QVERIFY(next);
        QVERIFY(!first);
        QVERIFY(holdsKeys(next));
        QVERIFY(outlined(next));
        pressKey(Qt::Key_Escape);
        QTRY_VERIFY(!next);
        QVERIFY(!panel.model().logins()->savePrompt());
        QCOMPARE(m_secrets.writes, 0);
    }

    // Return and Space press the button that has the keys, and no other;
    // that button, and it alone, wears the ring. On a sheet of its own the
    // keys come to the save button; over a panel a click on the sheet brings
    // them there, and Tab from the address field to the first button; Tab
    // and Shift+Tab move them from button to button.
    void returnAndSpacePressTheButtonWithTheKeys_data()
    {
        QTest::addColumn<bool>("overPanel");
        QTest::addColumn<bool>("update");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        const QString save = QStringLiteral("Salva");
        const QString update = QStringLiteral("Aggiorna");
        const QString notNow = QStringLiteral("Non ora");
        const QString never = QStringLiteral("Mai per questo sito");
        struct Move
        {
            const char *name;
            bool update;
            QStringList steps;
            QString button;
        };
        const QList<Move> ownWindow{
            {"where the keys come", false, {}, save},
            {"Shift+Tab", false, {"S"}, notNow},
            {"Shift+Tab twice", false, {"S", "S"}, never},
            {"Tab", false, {"T"}, never},
            {"Tab twice", false, {"T", "T"}, notNow},
            {"Tab round to the save button", false, {"T", "T", "T"}, save},
            {"a click on the sheet after Shift+Tab", false, {"S", "click"}, save},
            {"update, where the keys come", true, {}, update},
            {"update, Shift+Tab", true, {"S"}, notNow},
            {"update, Tab round", true, {"T", "T"}, update},
        };
        const QList<Move> overPanel{
            {"a click on the sheet", false, {"click"}, save},
            {"a click, Shift+Tab", false, {"click", "S"}, notNow},
            {"a click, Shift+Tab twice", false, {"click", "S", "S"}, never},
            {"Tab from the address field", false, {"address", "T"}, never},
            {"Tab from the address field, Tab", false, {"address", "T", "T"}, notNow},
            {"Tab from the address field, Tab twice", false, {"address", "T", "T", "T"}, save},
            {"update, a click", true, {"click"}, update},
            {"update, a click, Shift+Tab", true, {"click", "S"}, notNow},
            {"update, Tab from the address field", true, {"address", "T"}, notNow},
        };
        for (const auto &[panel, moves] : {std::pair(false, ownWindow), std::pair(true, overPanel)}) {
            for (const Move &move : moves) {
                for (const auto &[keyName, key] : {std::pair("Return", Qt::Key_Return), std::pair("Space", Qt::Key_Space)}) {
                    QTest::addRow("%s, %s: %s, %s", panel ? "over a panel" : "its own window", move.name,
                                  qPrintable(move.button), keyName)
                        << panel << move.update << move.steps << move.button << int(key);
                }
            }
        }
    }

    void returnAndSpacePressTheButtonWithTheKeys()
    {
        QFETCH(bool, overPanel);
        QFETCH(bool, update);
        QFETCH(QStringList, steps);
        QFETCH(QString, button);
        QFETCH(int, key);
        const QString host = QStringLiteral("example.com");
        const QString user = QStringLiteral("anna");
        if (update)
            QVERIFY(await(m_store->save(host, user, QStringLiteral("vecchia"))));
        const int writes = m_secrets.writes;

        std::unique_ptr<SheetPanel> panel;
        std::unique_ptr<SaveLoginSheet> own;
        QPointer<SaveLoginSheet> sheet;
        if (overPanel) {
            panel = std::make_unique<SheetPanel>(*m_store, *m_defaults);
            QVERIFY(QTest::qWaitForWindowActive(&panel->window));
            sheet = panel->send(user, QStringLiteral("nuova"));
        } else {
            own = std::make_unique<SaveLoginSheet>(LoginCapture::SaveLoginPrompt{host, user, QStringLiteral("nuova"), update},
                                                   *m_store, *m_defaults);
            own->show();
            QVERIFY(QTest::qWaitForWindowActive(own.get()));
            sheet = own.get();
            // The keys come to the save button.
            QTRY_COMPARE(buttonWithKeys(sheet), sheet->saveButton()->text());
        }
        QVERIFY(sheet);
        QCOMPARE(sheet->prompt().isUpdate, update);
        moveKeys(sheet, panel.get(), steps);
        QTRY_COMPARE(buttonWithKeys(sheet), button);
        QCOMPARE(markedButtons(sheet), QStringList{button});
        if (key == Qt::Key_Return && !update)
            save(overPanel ? &panel->window : sheet.data(),
                 QStringLiteral("save-login-keys-%1-%2.png")
                     .arg(overPanel ? QStringLiteral("panel") : QStringLiteral("window"),
                          QString(button).replace(u' ', u'-').toLower()));

        QSignalSpy finished(sheet.data(), &QDialog::finished);
        QSignalSpy saved(sheet.data(), &SaveLoginSheet::saveFinished);
        pressKey(Qt::Key(key));
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!sheet || !sheet->isVisible());
        const QString secret = m_secrets.secrets.value(SavedLogins::secretKey(host, user));
        const QStringList neverList = m_defaults->stringList(SettingsKey::neverSaveLogins).value_or(QStringList());
        if (button == QLatin1String("Salva") || button == QLatin1String("Aggiorna")) {
            QCOMPARE(saved.size(), 1);
            QCOMPARE(m_secrets.writes, writes + 1);
            QCOMPARE(secret, QStringLiteral("nuova"));
        } else {
            // Declined: the keyring has what it had.
            QCOMPARE(saved.size(), 0);
            QCOMPARE(m_secrets.writes, writes);
            QCOMPARE(secret, update ? QStringLiteral("vecchia") : QString());
        }
        QCOMPARE(neverList, button == QLatin1String("Mai per questo sito") ? QStringList{host} : QStringList());
        if (panel)
            QVERIFY(!panel->capture.savePrompt());
    }

    // Where nothing in the window has the keys, a sheet that comes over the
    // panel takes them, onto its save button.
    void aSheetWhereNothingHasTheKeysGivesThemToSave()
    {
        SheetPanel panel(*m_store, *m_defaults, false);
        QVERIFY(QTest::qWaitForWindowActive(&panel.window));
        QVERIFY(!panel.window.focusWidget());
        const QPointer<SaveLoginSheet> sheet = panel.send(QStringLiteral("anna"), QStringLiteral("nuova"));
        QVERIFY(sheet);
        QTRY_COMPARE(buttonWithKeys(sheet), QStringLiteral("Salva"));
        QCOMPARE(markedButtons(sheet), QStringList{QStringLiteral("Salva")});
        QSignalSpy saved(sheet.data(), &SaveLoginSheet::saveFinished);
        pressKey(Qt::Key_Return);
        QTRY_COMPARE(saved.size(), 1);
        QCOMPARE(m_secrets.writes, 1);
    }

    // A sheet the page puts in place of the one the user is in has the
    // keys, on none of its buttons, and no button wears the ring: a key
    // meant for the old sheet, pressed as the new one came, held and
    // repeating, or let go there, presses nothing. Tab then puts the keys on
    // a button, and Return presses that one.
    void aReplacingSheetTakesNoKeyMeantForTheOldOne_data()
    {
        QTest::addColumn<QStringList>("steps"); // where the user was in the old sheet
        QTest::addColumn<QString>("keys");
        const QList<std::pair<const char *, QStringList>> places{
            {"on Salva", {"click"}},
            {"on Non ora", {"click", "S"}},
            {"on Mai per questo sito", {"click", "S", "S"}},
        };
        const QList<std::pair<const char *, QString>> keys{
            {"Return", "Return"},
            {"Enter", "Enter"},
            {"Return held", "Return held"},
            {"Space", "Space"},
            {"Space held", "Space held"},
            {"Space let go", "Space let go"},
            {"Return, then another sheet, Return", "Return, again"},
        };
        for (const auto &[place, steps] : places) {
            for (const auto &[name, sequence] : keys)
                QTest::addRow("%s, %s", place, name) << steps << sequence;
        }
    }

    void aReplacingSheetTakesNoKeyMeantForTheOldOne()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, keys);
        SheetPanel panel(*m_store, *m_defaults);
        QVERIFY(QTest::qWaitForWindowActive(&panel.window));
        const QPointer<SaveLoginSheet> first = panel.send(QStringLiteral("anna"), QStringLiteral("a"));
        QVERIFY(first);
        moveKeys(first, &panel, steps);
        QTRY_VERIFY(!buttonWithKeys(first).isEmpty());
        // Space held down on the old sheet's button as the new one comes.
        if (keys.startsWith(QLatin1String("Space")) && keys != QLatin1String("Space"))
            sendKey(QEvent::KeyPress, Qt::Key_Space);

        QPointer<SaveLoginSheet> next = panel.send(QStringLiteral("bruno"), QStringLiteral("b"));
        QVERIFY(next);
        QTRY_VERIFY(!first);
        QVERIFY(holdsKeys(next));
        QVERIFY(outlined(next));
        QCOMPARE(buttonWithKeys(next), QString());
        QCOMPARE(markedButtons(next), QStringList());
        if (keys == QLatin1String("Return"))
            save(&panel.window, QStringLiteral("save-login-keys-replaced.png"));

        if (keys == QLatin1String("Return") || keys == QLatin1String("Return, again")) {
            pressKey(Qt::Key_Return);
        } else if (keys == QLatin1String("Enter")) {
            pressKey(Qt::Key_Enter);
        } else if (keys == QLatin1String("Return held")) {
            for (int i = 0; i < 3; ++i)
                sendKey(QEvent::KeyPress, Qt::Key_Return, true);
            sendKey(QEvent::KeyRelease, Qt::Key_Return);
        } else if (keys == QLatin1String("Space")) {
            pressKey(Qt::Key_Space);
        } else if (keys == QLatin1String("Space held")) {
            for (int i = 0; i < 3; ++i)
                sendKey(QEvent::KeyPress, Qt::Key_Space, true);
            sendKey(QEvent::KeyRelease, Qt::Key_Space);
        } else {
            sendKey(QEvent::KeyRelease, Qt::Key_Space);
        }
        if (keys == QLatin1String("Return, again")) {
            // And the one after it, in the place of a sheet that had the
            // keys on no button.
            next = panel.send(QStringLiteral("carla"), QStringLiteral("c"));
            QVERIFY(next);
            QVERIFY(holdsKeys(next));
            QCOMPARE(buttonWithKeys(next), QString());
            pressKey(Qt::Key_Return);
        }
        QCoreApplication::processEvents();
        QVERIFY(next);
        QVERIFY(next->isVisible());
        QVERIFY(holdsKeys(next));
        QVERIFY(panel.capture.savePrompt());
        QCOMPARE(panel.capture.savePrompt()->username, next->prompt().username);
        QCOMPARE(m_secrets.writes, 0);
        QVERIFY(m_store->logins().isEmpty());
        QVERIFY(m_defaults->stringList(SettingsKey::neverSaveLogins).value_or(QStringList()).isEmpty());

        // The user puts the keys on a button: it wears the ring, and Return
        // presses it.
        pressKey(Qt::Key_Tab);
        QCOMPARE(buttonWithKeys(next), QStringLiteral("Mai per questo sito"));
        QCOMPARE(markedButtons(next), QStringList{QStringLiteral("Mai per questo sito")});
        pressKey(Qt::Key_Tab);
        QCOMPARE(buttonWithKeys(next), QStringLiteral("Non ora"));
        QCOMPARE(markedButtons(next), QStringList{QStringLiteral("Non ora")});
        pressKey(Qt::Key_Return);
        QTRY_VERIFY(!next);
        QVERIFY(!panel.capture.savePrompt());
        QCOMPARE(m_secrets.writes, 0);
        QVERIFY(m_defaults->stringList(SettingsKey::neverSaveLogins).value_or(QStringList()).isEmpty());
    }

    // While the login is saved, the keys stay in the sheet (not in the page
    // behind it), on no button, and a Return that repeats meanwhile presses
    // nothing; a save that fails gives them back to the save button.
    void theKeysStayInTheSheetWhileItSaves()
    {
        HeldSecretStore held;
        held.failWrites = true;
        SavedLogins store(held, [this] { return m_dir->filePath(QStringLiteral("HeldLogins.json")); });
        SheetPanel panel(store, *m_defaults);
        QVERIFY(QTest::qWaitForWindowActive(&panel.window));
        const QPointer<SaveLoginSheet> sheet = panel.send(QStringLiteral("anna"), QStringLiteral("a"));
        QVERIFY(sheet);
        moveKeys(sheet, &panel, {QStringLiteral("click")});
        QTRY_COMPARE(buttonWithKeys(sheet), QStringLiteral("Salva"));
        QSignalSpy saved(sheet.data(), &SaveLoginSheet::saveFinished);
        pressKey(Qt::Key_Return);
        QTRY_COMPARE(held.waiting, 1);
        QVERIFY(!sheet->saveButton()->isEnabled());
        QVERIFY(holdsKeys(sheet));
        QCOMPARE(buttonWithKeys(sheet), QString());
        QCOMPARE(markedButtons(sheet), QStringList());
        sendKey(QEvent::KeyPress, Qt::Key_Return, true);
        QVERIFY(holdsKeys(sheet));
        QCOMPARE(held.waiting, 1);

        emit held.letThrough();
        QTRY_COMPARE(saved.size(), 1);
        QCOMPARE(saved.first().first().toBool(), false);
        QVERIFY(sheet->isVisible());
        QVERIFY(sheet->errorLine()->isVisible());
        QCOMPARE(buttonWithKeys(sheet), QStringLiteral("Salva"));
        QCOMPARE(markedButtons(sheet), QStringList{QStringLiteral("Salva")});
        QVERIFY(!panel.pageField->hasFocus());
        QCOMPARE(held.writes, 1);
        save(&panel.window, QStringLiteral("save-login-keys-after-failure.png"));
    }

    // The passkey sheet: Return and Space press the button that has the
    // keys; a sheet that comes takes them onto none (no button answers the
    // default key), nor does one in the place of another.
    void thePasskeySheetPressesTheButtonWithTheKeys_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        const QList<std::pair<QStringList, QString>> moves{
            {{"T"}, QStringLiteral("Chiudi")},
            {{"T", "T"}, QStringLiteral("Apri nel browser predefinito")},
            {{"S"}, QStringLiteral("Apri nel browser predefinito")},
            {{"S", "S"}, QStringLiteral("Chiudi")},
        };
        for (const auto &[steps, button] : moves) {
            for (const auto &[keyName, key] : {std::pair("Return", Qt::Key_Return), std::pair("Space", Qt::Key_Space)})
                QTest::addRow("%s, %s, %s", qPrintable(steps.join(u' ')), qPrintable(button), keyName)
                    << steps << button << int(key);
        }
    }

    void thePasskeySheetPressesTheButtonWithTheKeys()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, button);
        QFETCH(int, key);
        QList<QUrl> opened;
        const QUrl page(QStringLiteral("https://accounts.example.com/signin"));
        QWidget window;
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *sheet = new PasskeySheet(page, QStringLiteral("accounts.example.com"), &window,
                                       [&](const QUrl &url) { opened.append(url); });
        const QPointer<PasskeySheet> held(sheet);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowFlags(Qt::Widget);
        sheet->setFocusPolicy(Qt::ClickFocus);
        sheet->show();
        DialogKeys::of(sheet)->take();
        QVERIFY(holdsKeys(sheet));
        QCOMPARE(buttonWithKeys(sheet), QString());
        QCOMPARE(markedButtons(sheet), QStringList());
        // Nothing answers Return or Space before a button has the keys.
        pressKey(Qt::Key_Return);
        pressKey(Qt::Key_Space);
        QVERIFY(held && held->isVisible());
        QVERIFY(opened.isEmpty());

        moveKeys(sheet, nullptr, steps);
        QCOMPARE(buttonWithKeys(sheet), button);
        QCOMPARE(markedButtons(sheet), QStringList{button});
        if (key == Qt::Key_Return)
            save(sheet, QStringLiteral("passkey-keys-%1.png").arg(steps.size() == 1 ? steps.first() : steps.join(QString())));
        pressKey(Qt::Key(key));
        QTRY_VERIFY(!held || !held->isVisible());
        QCOMPARE(opened, button == QLatin1String("Chiudi") ? QList<QUrl>() : QList<QUrl>{page});
        delete held.data();
    }
};


MIVELO_WEB_GUI_TEST_MAIN(TestLoginSheets)
#include "tst_LoginSheets.moc"
