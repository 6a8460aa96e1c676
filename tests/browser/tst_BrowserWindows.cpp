/*
 * Checks the static registry behind BrowserWindows with real windows, and the equality, hashing
 * and JSON round trip of BrowserLaunch. The registry is shared by all slots, so init resets it
 * before each one. The window slots show and register windows, then activate, hide, minimise or
 * destroy them and ask the registry again. main builds the isolated environment and the GUI
 * application before the tests run.
 */
#include "browser/BrowserLaunch.h"
#include "browser/BrowserWindows.h"
#include "support/ExceptionsFailTheRow.h"
#include "support/IsolatedEnvironment.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QTest>
#include <QWindow>

#include <memory>

// The registry of browser windows (frontmost window, tab host) and the
// launch values windows are opened with.
class TestBrowserWindows : public QObject
{
    Q_OBJECT

    static std::unique_ptr<QWindow> shownWindow()
    {
        auto window = std::make_unique<QWindow>();
        window->resize(200, 100);
        window->show();
        return window;
    }

private slots:
    void init() { BrowserWindows::reset(); }

    void frontmostIsTheLastActivatedBrowserWindow()
    {
        auto first = shownWindow();
        auto second = shownWindow();
        auto other = shownWindow(); // the main window, say
        BrowserWindows::registerWindow(first.get());
        BrowserWindows::registerWindow(second.get());
        // Registering second twice must leave one entry: the list below holds two windows, in
        // order of registration.
        BrowserWindows::registerWindow(second.get());
        QCOMPARE(BrowserWindows::windows(), (QList<QWindow *>{first.get(), second.get()}));
        // Nothing activated yet: the first visible one.
        QCOMPARE(BrowserWindows::frontmost(), first.get());
        second->requestActivate();
        QTRY_COMPARE(BrowserWindows::frontmost(), second.get());
        first->requestActivate();
        QTRY_COMPARE(BrowserWindows::frontmost(), first.get());
        other->requestActivate();
        // Activation is asynchronous, so wait for it; checked too early, frontmost would be right
        // only because nothing had happened yet.
        QTRY_VERIFY(other->isActive());
        QCOMPARE(BrowserWindows::frontmost(), first.get());

        // Destroying a window is enough to take it out of the registry: nothing here unregisters
        // it, and frontmost falls back to the one left.
        first.reset();
        QCOMPARE(BrowserWindows::frontmost(), second.get());
        second.reset();
        QCOMPARE(BrowserWindows::frontmost(), nullptr);
        QVERIFY(BrowserWindows::windows().isEmpty());
    }

    void tabHostIsTakenOnce()
    {
        auto window = shownWindow();
        BrowserWindows::registerWindow(window.get());
        BrowserWindows::rememberFrontmost();
        QCOMPARE(BrowserWindows::takeTabHost(), window.get());
        QCOMPARE(BrowserWindows::takeTabHost(), nullptr);

        // A hidden or minimised host is no host, and is cleared all the same.
        BrowserWindows::rememberFrontmost();
        window->hide();
        QCOMPARE(BrowserWindows::takeTabHost(), nullptr);
        window->show();
        BrowserWindows::setTabHost(window.get());
        window->setWindowStates(Qt::WindowMinimized);
        QCOMPARE(BrowserWindows::takeTabHost(), nullptr);
        // The failed take above already cleared the host, so restoring the window does not bring
        // it back.
        window->setWindowStates(Qt::WindowNoState);
        QCOMPARE(BrowserWindows::takeTabHost(), nullptr);

        // The host is destroyed while it is remembered, and taking it must give null rather than a
        // dangling pointer.
        BrowserWindows::setTabHost(window.get());
        window.reset();
        QCOMPARE(BrowserWindows::takeTabHost(), nullptr);
    }

    void noBrowserWindowNoTabHost()
    {
        BrowserWindows::rememberFrontmost();
        QCOMPARE(BrowserWindows::takeTabHost(), nullptr);
    }

    void launchValues()
    {
        BrowserLaunch a;
        a.url = QUrl("https://example.com/a b");
        BrowserLaunch b;
        b.url = a.url;
        QVERIFY(a != b);
        // Unequal values may share a hash, so equal hashes are accepted as long as the ids differ.
        QVERIFY(qHash(a) != qHash(b) || a.id != b.id);

        const QJsonObject stored = a.toJson();
        QCOMPARE(stored.value("id").toString(), a.id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(stored.value("url").toString(), QString("https://example.com/a%20b"));
        QCOMPARE(BrowserLaunch::fromJson(stored), std::optional<BrowserLaunch>(a));

        BrowserLaunch empty;
        QVERIFY(!empty.toJson().contains("url"));
        QCOMPARE(BrowserLaunch::fromJson(empty.toJson()), std::optional<BrowserLaunch>(empty));
        // The id is required: a URL alone or an unreadable id gives no launch, whereas the missing
        // url above is accepted.
        QCOMPARE(BrowserLaunch::fromJson(QJsonObject{{"url", "https://example.com/"}}), std::nullopt);
        QCOMPARE(BrowserLaunch::fromJson(QJsonObject{{"id", "not an id"}}), std::nullopt);
    }
};

int main(int argc, char *argv[])
{
    // Built before the application and destroyed after it, so the application starts and ends
    // inside the isolated environment.
    TestSupport::IsolatedEnvironment isolatedEnvironment;
    QGuiApplication app(argc, argv);
    TestSupport::ExceptionsFailTheRow<TestBrowserWindows> testObject;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&testObject, argc, argv);
}

#include "tst_BrowserWindows.moc"
