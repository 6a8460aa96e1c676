/*
 * Checks which reported logins LoginCapture asks to save, which forms it offers saved logins, and
 * when it fills one. A user name reported alone is kept for a later login without one; a login may
 * raise the save prompt, a form the offer, and fill() takes an offer and a login from it. Hosts
 * are reduced to a site key, lower case and without a leading www, before they are matched or
 * stored. init() replaces the store, the defaults and the capture before each row, so nothing
 * passes from one row to the next.
 */
#include "browser/LoginCapture.h"
#include "browser/LoginCaptureScript.h"
#include "browser/SavedLogins.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "support/Await.h"
#include "support/FakeSecretStore.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::await;
using TestSupport::FakeSecretStore;

namespace {

// The form a token must have to be accepted: 32 lower-case hex digits. Rows with an empty token or
// with upper-case letters in it are refused.
const QString tokenA = QStringLiteral("0123456789abcdef0123456789abcdef");
// Differs from tokenA so that a test can tell which of two forms an offer came from.
const QString tokenB = QStringLiteral("fedcba9876543210fedcba9876543210");

// The fields common to the three kinds of report. The frame flag travels as the text "1" or "0",
// not as a JSON boolean.
QJsonObject report(const QString &kind, const QString &origin, bool mainFrame = true)
{
    return QJsonObject{{QStringLiteral("kind"), kind},
                       {QStringLiteral("frameOrigin"), origin},
                       {QStringLiteral("mainFrame"), mainFrame ? QStringLiteral("1") : QStringLiteral("0")},
                       {QStringLiteral("token"), tokenA}};
}

QJsonObject login(const QString &origin, const QString &username, const QString &password)
{
    QJsonObject body = report(QStringLiteral("login"), origin);
    body.insert(QStringLiteral("username"), username);
    body.insert(QStringLiteral("password"), password);
    return body;
}

QJsonObject userStep(const QString &origin, const QString &username)
{
    QJsonObject body = report(QStringLiteral("username"), origin);
    body.insert(QStringLiteral("username"), username);
    return body;
}

QJsonObject form(const QString &origin, bool mainFrame = true, const QString &token = tokenA)
{
    QJsonObject body = report(QStringLiteral("form"), origin, mainFrame);
    body.insert(QStringLiteral("token"), token);
    return body;
}

} // namespace

// A window's login prompts and offers without a web engine: the reports of
// the login script go in, the save prompt, the offer and the fill's script
// come out; the saved logins live in a secret store in memory.
class TestLoginCapture : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared before the objects built on it: members are destroyed in reverse order, so the
    // capture goes first, then the defaults, the store and this.
    FakeSecretStore m_secrets;
    std::unique_ptr<SavedLogins> m_store;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<LoginCapture> m_capture;
    // Read through the page's address function at the moment of the call, so a test moves the page
    // elsewhere by assigning to it.
    std::optional<QUrl> m_address;
    QStringList m_evaluated;
    QVariant m_answer = true;
    int m_run = 0;

    void send(const QJsonObject &body) { await(m_capture->handleLoginMessage(body)); }
    void save(const QString &host, const QString &user, const QString &password)
    {
        QVERIFY(await(m_store->save(host, user, password)));
    }

private slots:
    void init()
    {
        ++m_run;
        // Assigned in place, which also clears the failReads and failWrites switches a former test
        // has set.
        m_secrets = FakeSecretStore();
        // The run number keeps the file names apart in the one directory, so a row cannot read the
        // logins or defaults of an earlier one.
        m_store = std::make_unique<SavedLogins>(m_secrets, [this] {
            return m_dir.filePath(QStringLiteral("Logins-%1.json").arg(m_run));
        });
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("defaults-%1.conf").arg(m_run)));
        m_address = QUrl(QStringLiteral("https://www.example.com/login"));
        m_evaluated.clear();
        m_answer = true;
        LoginCapture::Page page;
        page.address = [this] { return m_address; };
        // Records the script before answering, and answers within the call: a fill has its result
        // before evaluate returns.
        page.evaluate = [this](const QString &expression, std::function<void(const QVariant &)> done) {
            m_evaluated.append(expression);
            done(m_answer);
        };
        m_capture = std::make_unique<LoginCapture>(*m_store, *m_defaults, page);
    }

    void aTwoStepLoginAsksOnceWithTheFirstStepsName()
    {
        QSignalSpy prompts(m_capture.get(), &LoginCapture::savePromptChanged);
        send(userStep(QStringLiteral("https://www.example.com"), QStringLiteral("anna@example.com")));
        QCOMPARE(prompts.size(), 0);
        send(login(QStringLiteral("https://example.com"), QString(), QStringLiteral("segreta")));
        QCOMPARE(prompts.size(), 1);
        QVERIFY(m_capture->savePrompt());
        QCOMPARE(m_capture->savePrompt()->host, QStringLiteral("example.com"));
        QCOMPARE(m_capture->savePrompt()->username, QStringLiteral("anna@example.com"));
        QCOMPARE(m_capture->savePrompt()->password, QStringLiteral("segreta"));
        QVERIFY(!m_capture->savePrompt()->isUpdate);
        // The name stays for a later login without a user field.
        m_capture->clearSavePrompt();
        send(login(QStringLiteral("https://example.com"), QString(), QStringLiteral("altra")));
        QCOMPARE(m_capture->savePrompt()->username, QStringLiteral("anna@example.com"));
    }

    void whetherALoginIsOfferedForSaving_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("prompt"); // 0 none, 1 save, 2 update
        // Saved beforehand: anna / vecchia on example.com.
        QTest::newRow("new user") << "https://example.com" << "bruno" << "x" << 1;
        // Matches the login saved for example.com in spite of the www, and so asks for an update
        // rather than a second login.
        QTest::newRow("changed password") << "https://www.example.com" << "anna" << "nuova" << 2;
        QTest::newRow("same password") << "https://example.com" << "anna" << "vecchia" << 0;
        QTest::newRow("empty password") << "https://example.com" << "bruno" << "" << 0;
        // No user name step precedes it in this row, so there is no earlier name to fall back on
        // as in the two-step test.
        QTest::newRow("no user name known") << "https://example.com" << "" << "x" << 0;
        QTest::newRow("plain http") << "http://example.com" << "bruno" << "x" << 0;
        QTest::newRow("no origin") << "" << "bruno" << "x" << 0;
        // Browsers write the origin of a sandboxed frame or a data URL as the word null.
        QTest::newRow("opaque origin") << "null" << "bruno" << "x" << 0;
        QTest::newRow("site never saved, with www") << "https://WWW.never.example" << "bruno" << "x" << 0;
        QTest::newRow("site never saved") << "https://never.example" << "bruno" << "x" << 0;
    }
    void whetherALoginIsOfferedForSaving()
    {
        QFETCH(QString, origin);
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(int, prompt);
        save(QStringLiteral("example.com"), QStringLiteral("anna"), QStringLiteral("vecchia"));
        LoginCapture::neverSaveFor(QStringLiteral("www.Never.example"), *m_defaults);
        send(login(origin, username, password));
        QCOMPARE(m_capture->savePrompt().has_value(), prompt != 0);
        if (prompt)
            QCOMPARE(m_capture->savePrompt()->isUpdate, prompt == 2);
    }

    void anyLoginClosesTheOffer()
    {
        save(QStringLiteral("example.com"), QStringLiteral("anna"), QStringLiteral("vecchia"));
        send(form(QStringLiteral("https://www.example.com")));
        QVERIFY(m_capture->loginOffer());
        // The password is the saved one, so no prompt replaces the offer; the login alone closes
        // it.
        send(login(QStringLiteral("https://example.com"), QStringLiteral("anna"), QStringLiteral("vecchia")));
        QVERIFY(!m_capture->loginOffer());
        QVERIFY(!m_capture->savePrompt());
    }

    void whetherAFormIsOfferedTheSavedLogins_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("mainFrame");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("offered");
        const QString page = QStringLiteral("https://www.example.com/login");
        QTest::newRow("main frame") << page << "https://www.example.com" << true << tokenA << true;
        // The port plays no part in finding the logins, but stays in the origin the offer carries.
        QTest::newRow("main frame on a port") << page << "https://example.com:8443" << true << tokenA << true;
        QTest::newRow("frame of the same site") << page << "https://example.com" << false << tokenA << true;
        // example.com has saved logins, yet a frame must also be of the same site as the page
        // around it.
        QTest::newRow("frame of another site") << "https://other.example/" << "https://example.com" << false << tokenA
                                               << false;
        QTest::newRow("frame of a page without host") << "about:blank" << "https://example.com" << false << tokenA
                                                      << false;
        QTest::newRow("plain http") << "http://example.com/" << "http://example.com" << true << tokenA << false;
        QTest::newRow("origin with a path") << page << "https://example.com/x" << true << tokenA << false;
        QTest::newRow("no token") << page << "https://example.com" << true << "" << false;
        QTest::newRow("malformed token") << page << "https://example.com" << true << "0123456789ABCDEF0123456789abcdef"
                                         << false;
        QTest::newRow("site without logins") << "https://nothing.example/" << "https://nothing.example" << true
                                             << tokenA << false;
    }
    void whetherAFormIsOfferedTheSavedLogins()
    {
        QFETCH(QString, page);
        QFETCH(QString, origin);
        QFETCH(bool, mainFrame);
        QFETCH(QString, token);
        QFETCH(bool, offered);
        // Saved under two hosts and in reverse order: the offer must bring both under example.com,
        // anna before bruno.
        save(QStringLiteral("example.com"), QStringLiteral("bruno"), QStringLiteral("x"));
        save(QStringLiteral("www.example.com"), QStringLiteral("anna"), QStringLiteral("y"));
        m_address = QUrl(page);
        send(form(origin, mainFrame, token));
        QCOMPARE(m_capture->loginOffer().has_value(), offered);
        if (offered) {
            const LoginCapture::LoginOffer &offer = *m_capture->loginOffer();
            QCOMPARE(offer.host, QStringLiteral("example.com"));
            QCOMPARE(offer.logins, (QList<SavedLogins::Login>{{"example.com", "anna"}, {"example.com", "bruno"}}));
            QCOMPARE(offer.frameOrigin, origin);
            QCOMPARE(offer.frameToken, token);
            QCOMPARE(offer.isMainFrame, mainFrame);
        }
    }

    void aClosedOfferStaysClosedUntilTheNextPage()
    {
        save(QStringLiteral("example.com"), QStringLiteral("anna"), QStringLiteral("x"));
        QSignalSpy offers(m_capture.get(), &LoginCapture::loginOfferChanged);
        send(form(QStringLiteral("https://example.com")));
        // One offer at a time: a second form changes nothing.
        send(form(QStringLiteral("https://example.com"), true, tokenB));
        // The second form neither signals nor replaces the token, so the offer still belongs to
        // the frame that asked first.
        QCOMPARE(offers.size(), 1);
        QCOMPARE(m_capture->loginOffer()->frameToken, tokenA);
        m_capture->dismissLoginOffer();
        QVERIFY(!m_capture->loginOffer());
        // Neither a new token nor the other spelling of the host reopens the offer; it takes the
        // committed navigation below.
        send(form(QStringLiteral("https://www.example.com"), true, tokenB));
        QVERIFY(!m_capture->loginOffer());
        m_capture->navigationCommitted();
        send(form(QStringLiteral("https://www.example.com"), true, tokenB));
        QVERIFY(m_capture->loginOffer());
    }

    void fillingSendsTheLoginAsDataToTheReportingFrame()
    {
        // Holds what could end a string or a script if pasted into code: both quotes, the
        // backslash, the script end tag and U+2028, which older JavaScript treats as a line end
        // inside a literal.
        const QString password = QStringLiteral("a\"b'c\\d</script>\u00E8\u2028");
        save(QStringLiteral("example.com"), QStringLiteral("anna \"la\" prima"), password);
        m_address = QUrl(QStringLiteral("https://www.example.com/login"));
        send(form(QStringLiteral("https://example.com"), false));
        QVERIFY(m_capture->loginOffer());
        QSignalSpy finished(m_capture.get(), &LoginCapture::fillFinished);
        await(m_capture->fill(m_capture->loginOffer()->logins.first(), *m_capture->loginOffer()));
        QCOMPARE(m_evaluated.size(), 1);
        const QString expected =
            *LoginCaptureScript::fillExpression(tokenA, QStringLiteral("https://example.com"),
                                                QStringLiteral("example.com"), QStringLiteral("anna \"la\" prima"),
                                                password);
        QCOMPARE(m_evaluated.first(), expected);
        // The values travel as one JSON array: nothing of them is code.
        const qsizetype start = expected.lastIndexOf(QLatin1String(", [")) + 2;
        // start is on the opening bracket, two units after the comma; the final minus one leaves
        // out the last character of the expression, which follows the array. The search runs from
        // the end, so a test value containing a comma, a blank and a bracket would be found
        // instead.
        const QJsonDocument values = QJsonDocument::fromJson(expected.mid(start, expected.size() - start - 1).toUtf8());
        QCOMPARE(values.array().at(0).toString(), QStringLiteral("anna \"la\" prima"));
        QCOMPARE(values.array().at(1).toString(), password);
        QVERIFY(!m_capture->loginOffer());
        QCOMPARE(finished.size(), 1);
    }

    void noPasswordNoFill()
    {
        save(QStringLiteral("example.com"), QStringLiteral("anna"), QStringLiteral("x"));
        send(form(QStringLiteral("https://www.example.com")));
        // A copy, since a fill can clear the offer the capture holds.
        const LoginCapture::LoginOffer offer = *m_capture->loginOffer();
        m_secrets.failReads = true;
        await(m_capture->fill(offer.logins.first(), offer));
        QVERIFY(m_evaluated.isEmpty());
        // A failed read keeps the offer open for another try, unlike the refusal in the next test,
        // which takes it away.
        QVERIFY(m_capture->loginOffer());
        // Asking again reads again.
        m_secrets.failReads = false;
        const int reads = m_secrets.reads;
        await(m_capture->fill(offer.logins.first(), offer));
        // Exactly one more read: the earlier failure is not remembered.
        QCOMPARE(m_secrets.reads, reads + 1);
        QCOMPARE(m_evaluated.size(), 1);
    }

    void aMainFrameThatLeftTheSiteGetsNothing()
    {
        save(QStringLiteral("example.com"), QStringLiteral("anna"), QStringLiteral("x"));
        send(form(QStringLiteral("https://example.com")));
        const LoginCapture::LoginOffer offer = *m_capture->loginOffer();
        // The second address has the right host but the wrong scheme, so a host check alone would
        // let it through.
        for (const QString &address : {QStringLiteral("https://evil.example/"), QStringLiteral("http://example.com/")}) {
            m_address = QUrl(address);
            await(m_capture->fill(offer.logins.first(), offer));
            QVERIFY2(m_evaluated.isEmpty(), qPrintable(address));
        }
        QVERIFY(!m_capture->loginOffer());
    }

    void aForgedOfferIsNotFilled_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("frameHost");
        QTest::addColumn<QString>("token");
        QTest::newRow("http origin") << "http://example.com" << "example.com" << tokenA;
        // The origin and the host of the offer contradict each other; the host alone would find
        // anna's password.
        QTest::newRow("host differs from origin") << "https://evil.example" << "example.com" << tokenA;
        QTest::newRow("no token") << "https://example.com" << "example.com" << "";
        QTest::newRow("token with code") << "https://example.com" << "example.com" << "'+alert(1)+'";
    }
    void aForgedOfferIsNotFilled()
    {
        QFETCH(QString, origin);
        QFETCH(QString, frameHost);
        QFETCH(QString, token);
        save(QStringLiteral("example.com"), QStringLiteral("anna"), QStringLiteral("x"));
        // Built by hand with values a report would not lead to. It is for a frame, on a page of
        // the same site, so the value the row changes is what stops the fill.
        LoginCapture::LoginOffer offer{QStringLiteral("example.com"), {{"example.com", "anna"}}, token, origin,
                                       frameHost, false};
        await(m_capture->fill(offer.logins.first(), offer));
        QVERIFY(m_evaluated.isEmpty());
    }

    void neverForASiteKeepsOneSortedEntry()
    {
        LoginCapture::neverSaveFor(QStringLiteral("WWW.Zeta.example"), *m_defaults);
        LoginCapture::neverSaveFor(QStringLiteral("alfa.example"), *m_defaults);
        LoginCapture::neverSaveFor(QStringLiteral("zeta.example"), *m_defaults);
        QCOMPARE(m_defaults->stringList(SettingsKey::neverSaveLogins).value_or(QStringList()),
                 (QStringList{QStringLiteral("alfa.example"), QStringLiteral("zeta.example")}));
    }

    void savingThePromptStoresTheSiteKey()
    {
        // The host is left in mixed case and with its www to show that saving reduces it to
        // example.com by itself.
        const LoginCapture::SaveLoginPrompt prompt{QStringLiteral("WWW.Example.com"), QStringLiteral("anna"),
                                                   QStringLiteral("x"), false};
        QVERIFY(await(LoginCapture::savePromptedLogin(*m_store, prompt)));
        QCOMPARE(m_store->logins(), (QList<SavedLogins::Login>{{"example.com", "anna"}}));
        // From here the secret store refuses writes, and the same call has to report that as
        // false.
        m_secrets.failWrites = true;
        QVERIFY(!await(LoginCapture::savePromptedLogin(*m_store, prompt)));
    }
};

MIVELO_TEST_MAIN(TestLoginCapture)
#include "tst_LoginCapture.moc"
