// test-options: gui
#include "base/Errors.h"
#include "browser/LoginCapture.h"
#include "browser/SavedLogins.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "support/Await.h"
#include "support/FakeSecretStore.h"
#include "support/IsolatedEnvironment.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/browser/BrowserLoginSheets.h"
#include "ui/browser/LoginOfferBar.h"
#include "ui/browser/PasskeySheet.h"
#include "ui/browser/SaveLoginSheet.h"
#include "ui/browser/SavedLoginsSheet.h"
#include "ui/theme/DraculaButton.h"
#include "ui/theme/DraculaTheme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonObject>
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

} // namespace

// The save-login sheet, the login bar, the list of saved logins, the passkey
// sheet, and the window's presenter that shows the first two for a model,
// over a secret store in memory; each is saved as a screenshot.
class TestLoginSheets : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    FakeSecretStore m_secrets;
    std::unique_ptr<SavedLogins> m_store;
    std::unique_ptr<UserDefaults> m_defaults;
    int m_run = 0;

    LoginCapture::SaveLoginPrompt prompt(bool update) const
    {
        return {QStringLiteral("example.com"), QStringLiteral("anna.rossi@example.com"), QStringLiteral("segreta"),
                update};
    }

private slots:
    void initTestCase()
    {
        DraculaTheme::apply(*qApp);
    }

    void init()
    {
        ++m_run;
        m_secrets = FakeSecretStore();
        m_store = std::make_unique<SavedLogins>(m_secrets, [this] {
            return m_dir.filePath(QStringLiteral("Logins-%1.json").arg(m_run));
        });
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("defaults-%1.conf").arg(m_run)));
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
};


MIVELO_GUI_TEST_MAIN(TestLoginSheets)
#include "tst_LoginSheets.moc"
