// test-options: dbus
#include "platform/FreedesktopNotifications.h"
#include "support/FakeNotificationServer.h"
#include "support/TestMain.h"

#include <QDBusConnection>
#include <QSignalSpy>

#include <memory>

namespace {

// The names the client is set up with in notifications(). The action's name comes back from the
// server when it is clicked; the title is only the label shown for it.
const QString completedCategory = QStringLiteral("downloadCompleted");
const QString revealAction = QStringLiteral("revealInFinder");
const QString revealTitle = QStringLiteral("Mostra nella cartella");

} // namespace

using TestSupport::FakeNotificationServer;

// Runs the client against a fake notification server on the session bus. The server's notices and
// closed lists show what the client sent, emitSignal plays the user's part, and m_played holds the
// sounds the client played by itself. Most tests go through postAndWait; those about slow or
// silent servers call post directly, because there the answer is held back.
class TestFreedesktopNotifications : public QObject
{
    Q_OBJECT

private:
    // Declared before the client, so that it is destroyed after it, in the same order as in
    // cleanup().
    std::unique_ptr<FakeNotificationServer> m_server;
    std::unique_ptr<FreedesktopNotifications> m_notifications;
    // Filled by the function given to the client in place of a real player, with the name of each
    // sound it is asked to play.
    QStringList m_played;

    // Valid between init() and cleanup() only, as the pointer is null outside them.
    FakeNotificationServer &server() { return *m_server; }

    // The client, made at first use so that a test can set the server's
    // capabilities before it asks for them.
    FreedesktopNotifications &notifications()
    {
        if (!m_notifications) {
            // The function keeps this, which holds because cleanup() destroys the client before
            // the test object goes.
            m_notifications = std::make_unique<FreedesktopNotifications>(
                QDBusConnection::sessionBus(), [this](const QString &name) { m_played << name; });
            // One category with one button; the last value is what the server gets as its category
            // hint.
            m_notifications->setCategories(
                {{completedCategory, {{revealAction, revealTitle}}, QStringLiteral("transfer.complete")}});
        }
        return *m_notifications;
    }

    // The defaults leave out category and sound, so a test names only what it is about.
    static Notifications::Request request(const QString &identifier, const QString &category = QString(),
                                          Notifications::Sound sound = Notifications::Sound::none)
    {
        return {identifier, QStringLiteral("Download completato"), QStringLiteral("Video"), category, sound};
    }

    // Posts and waits until the client knows the server's id for it.
    uint postAndWait(const Notifications::Request &posted)
    {
        // Counted before posting, so the wait works for the second and third notice of a test as
        // well as for the first.
        const qsizetype before = server().notices.size();
        notifications().post(posted);
        // When they fail, the QTRY macros leave the enclosing function with a bare return, which a
        // function returning uint does not allow. The lambda takes that return, and the code after
        // it still runs.
        [&] {
            QTRY_COMPARE(server().notices.size(), before + 1);
            // The server has the notice before the client has the reply. Without this second wait
            // a remove or a new post could run while the id is still unknown, which is a different
            // case with tests of its own.
            QTRY_COMPARE(notifications().serverId(posted.identifier), server().notices.constLast().id);
        }();
        // Zero when no notice arrived, which also keeps constLast() from being called on an empty
        // list.
        return server().notices.size() > before ? server().notices.constLast().id : 0;
    }

private slots:
    // A new server for each test: notices, capabilities and held replies of one test must not
    // reach the next.
    void init()
    {
        m_played.clear();
        m_server = std::make_unique<FakeNotificationServer>();
        QVERIFY(m_server->start());
    }

    void cleanup()
    {
        // The client has to go too, or notifications() would hand the old one to the next test
        // instead of making one for the new server.
        m_notifications.reset();
        m_server.reset();
    }

    void completionNoticeCarriesActionAndHints()
    {
        // Set before the first call of notifications(), which makes the client.
        server().capabilities << QStringLiteral("sound");
        postAndWait({QStringLiteral("0F0E8C2A-AAAA-4BBB-8CCC-000000000001"), QStringLiteral("Download completato"),
                     QStringLiteral("Il mio video"), completedCategory, Notifications::Sound::completed});

        const FakeNotificationServer::Notice notice = server().notices.constFirst();
        QCOMPARE(notice.appName, QStringLiteral("Mivelo"));
        // Zero asks for a new notice; any other value is the id of the one to replace.
        QCOMPARE(notice.replacesId, 0u);
        QCOMPARE(notice.summary, QStringLiteral("Download completato"));
        QCOMPARE(notice.body, QStringLiteral("Il mio video"));
        // The list alternates names and labels: "default" is the click on the notice itself, and
        // the reveal button follows as the second pair.
        QCOMPARE(notice.actions,
                 (QStringList{QStringLiteral("default"), QStringLiteral("Mivelo"), revealAction, revealTitle}));
        QCOMPARE(notice.hints.value(QStringLiteral("category")).toString(), QStringLiteral("transfer.complete"));
        QCOMPARE(notice.hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("complete"));
        QCOMPARE(notice.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("mivelo"));
        // With -1 the server decides how long the notice stays.
        QCOMPARE(notice.expireTimeout, -1);
        // The server announced that it plays sounds, so playing one here as well would make it
        // heard twice.
        QVERIFY(m_played.isEmpty());
    }

    // The hints must be absent, not merely empty, which is why contains() is asked and not
    // value().
    void noticeWithoutCategoryHasOnlyTheBodyClick()
    {
        postAndWait(request(QStringLiteral("item-convert")));
        const FakeNotificationServer::Notice notice = server().notices.constFirst();
        QCOMPARE(notice.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Mivelo")}));
        QVERIFY(!notice.hints.contains(QStringLiteral("category")));
        QVERIFY(!notice.hints.contains(QStringLiteral("sound-name")));
    }

    // The category was not given to setCategories, so it adds no button and is not passed on: two
    // entries are the single pair for the body click.
    void unknownCategoryAddsNothing()
    {
        postAndWait(request(QStringLiteral("a"), QStringLiteral("somethingElse")));
        QCOMPARE(server().notices.constFirst().actions.size(), 2);
        QVERIFY(!server().notices.constFirst().hints.contains(QStringLiteral("category")));
    }

    // A sound goes to one of two places: as a hint when the server has the "sound" capability, or
    // to the local player when it has not. In each row at most one of the columns hint and played
    // is filled. A hint that is missing reads as an empty string.
    void soundGoesWithTheNoticeOrIsPlayedHere_data()
    {
        QTest::addColumn<bool>("serverPlaysSounds");
        QTest::addColumn<Notifications::Sound>("sound");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QStringList>("played");
        QTest::addRow("server plays completion") << true << Notifications::Sound::completed
                                                 << QStringLiteral("complete") << QStringList();
        QTest::addRow("server plays failure") << true << Notifications::Sound::failed
                                              << QStringLiteral("dialog-error") << QStringList();
        QTest::addRow("played here: completion") << false << Notifications::Sound::completed << QString()
                                                 << QStringList{QStringLiteral("complete")};
        QTest::addRow("played here: failure") << false << Notifications::Sound::failed << QString()
                                              << QStringList{QStringLiteral("dialog-error")};
        QTest::addRow("no sound") << true << Notifications::Sound::none << QString() << QStringList();
    }

    void soundGoesWithTheNoticeOrIsPlayedHere()
    {
        QFETCH(bool, serverPlaysSounds);
        QFETCH(Notifications::Sound, sound);
        QFETCH(QString, hint);
        QFETCH(QStringList, played);
        if (serverPlaysSounds)
            server().capabilities << QStringLiteral("sound");
        postAndWait(request(QStringLiteral("a"), QString(), sound));
        QCOMPARE(server().notices.constFirst().hints.value(QStringLiteral("sound-name")).toString(), hint);
        QCOMPARE(m_played, played);
    }

    // Sounds asked for alone go to the local player and put no notice on the server. The call with
    // none, placed between the other two, leaves nothing in the list.
    void soundWithoutNotice()
    {
        notifications().playSound(Notifications::Sound::completed);
        notifications().playSound(Notifications::Sound::none);
        notifications().playSound(Notifications::Sound::failed);
        QCOMPARE(m_played, (QStringList{QStringLiteral("complete"), QStringLiteral("dialog-error")}));
        QVERIFY(server().notices.isEmpty());
    }

    void bodyIsEscapedForServersThatReadMarkup_data()
    {
        QTest::addColumn<bool>("markup");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addRow("ampersand") << true << QStringLiteral("Tom & Jerry") << QStringLiteral("Tom &amp; Jerry");
        QTest::addRow("tags") << true << QStringLiteral("<b>Live</b> <a href=\"x\">link</a>")
                              << QStringLiteral("&lt;b&gt;Live&lt;/b&gt; &lt;a href=&quot;x&quot;&gt;link&lt;/a&gt;");
        // Text that already looks like an entity is escaped again, so that the reader sees it as
        // it was written: "&amp;" is sent as "&amp;amp;".
        QTest::addRow("entity as text") << true << QStringLiteral("&amp; &#60;") << QStringLiteral("&amp;amp; &amp;#60;");
        QTest::addRow("comparison") << true << QStringLiteral("1 < 2 > 0") << QStringLiteral("1 &lt; 2 &gt; 0");
        QTest::addRow("plain text unchanged") << true << QStringLiteral("Vacanze 2024 – parte 1")
                                              << QStringLiteral("Vacanze 2024 – parte 1");
        // A server without the capability shows the text as it comes, so escapes would be visible
        // to the user.
        QTest::addRow("no markup on the server") << false << QStringLiteral("Tom & <Jerry>")
                                                 << QStringLiteral("Tom & <Jerry>");
    }

    void bodyIsEscapedForServersThatReadMarkup()
    {
        QFETCH(bool, markup);
        QFETCH(QString, title);
        QFETCH(QString, body);
        if (markup)
            server().capabilities << QStringLiteral("body-markup");
        Notifications::Request posted = request(QStringLiteral("a"));
        // The title column is the text put in the body; the body column is how it must arrive.
        posted.body = title;
        postAndWait(posted);
        QCOMPARE(server().notices.constFirst().body, body);
        QCOMPARE(server().notices.constFirst().summary, QStringLiteral("Download completato"));
    }

    // The posts go A, B, A. The third must carry the id of the first and not of the latest, so ids
    // are kept by identifier.
    void sameIdentifierReplacesTheNotice()
    {
        const uint first = postAndWait(request(QStringLiteral("A")));
        postAndWait(request(QStringLiteral("B")));
        postAndWait(request(QStringLiteral("A")));
        QCOMPARE(server().notices.at(1).replacesId, 0u);
        QCOMPARE(server().notices.at(2).replacesId, first);
    }

    void clickReachesActivated_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addRow("reveal action") << revealAction;
        QTest::addRow("body") << QStringLiteral("default");
    }

    // The signal brings only the server's id and the action, and the client has to turn the id
    // back into the identifier it was posted under. The other notice is there so that a client
    // with a single id in mind would be found out.
    void clickReachesActivated()
    {
        QFETCH(QString, action);
        const uint other = postAndWait(request(QStringLiteral("other")));
        const uint id = postAndWait(request(QStringLiteral("ITEM-ID"), completedCategory));
        QSignalSpy activated(&notifications(), &Notifications::activated);
        QVERIFY(server().emitSignal(QStringLiteral("ActionInvoked"), {id, action}));
        QTRY_COMPARE(activated.size(), 1);
        QCOMPARE(activated.at(0).at(0).toString(), QStringLiteral("ITEM-ID"));
        QCOMPARE(activated.at(0).at(1).toString(), action);
        // With equal ids the match above would prove nothing.
        QVERIFY(id != other);
    }

    void clicksOnOtherNoticesAreIgnored()
    {
        const uint removed = postAndWait(request(QStringLiteral("A")));
        const uint kept = postAndWait(request(QStringLiteral("B")));
        QSignalSpy activated(&notifications(), &Notifications::activated);
        notifications().remove(QStringLiteral("A"));
        // An id this client was not given, as when the click is on another program's notice.
        QVERIFY(server().emitSignal(QStringLiteral("ActionInvoked"), {kept + 100, QStringLiteral("default")}));
        // The notice was removed a moment ago, so a click still on its way must not count.
        QVERIFY(server().emitSignal(QStringLiteral("ActionInvoked"), {removed, QStringLiteral("default")}));
        // Signals of one sender arrive in order: once this one is in, the
        // two before it have been handled.
        QVERIFY(server().emitSignal(QStringLiteral("ActionInvoked"), {kept, revealAction}));
        // A click let through by mistake would have come first and made the count two or three.
        QTRY_COMPARE(activated.size(), 1);
        QCOMPARE(activated.at(0).at(0).toString(), QStringLiteral("B"));
    }

    void removeClosesTheRightNotice()
    {
        const uint a = postAndWait(request(QStringLiteral("A")));
        // The identifier begins like the other one, so removing it must compare the whole name and
        // not its start.
        const uint b = postAndWait(request(QStringLiteral("A-convert")));
        notifications().remove(QStringLiteral("A-convert"));
        QTRY_COMPARE(server().closed, QList<uint>{b});
        // Neither this second removal nor the unknown name may send a close. A stray one would
        // stand between b and a in the list compared below.
        notifications().remove(QStringLiteral("A-convert"));
        notifications().remove(QStringLiteral("never posted"));
        notifications().remove(QStringLiteral("A"));
        QTRY_COMPARE(server().closed, (QList<uint>{b, a}));
        // Gone: posting again makes a new notice.
        postAndWait(request(QStringLiteral("A")));
        QCOMPARE(server().notices.constLast().replacesId, 0u);
    }

    void noticeClosedOnTheDesktopIsForgotten()
    {
        const uint id = postAndWait(request(QStringLiteral("A")));
        QSignalSpy activated(&notifications(), &Notifications::activated);
        // The arguments are the id and the reason for closing.
        QVERIFY(server().emitSignal(QStringLiteral("NotificationClosed"), {id, 2u}));
        // Zero means that the client knows no notice of that name any more.
        QTRY_COMPARE(notifications().serverId(QStringLiteral("A")), 0u);
        QVERIFY(server().emitSignal(QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")}));

        const uint again = postAndWait(request(QStringLiteral("A")));
        QCOMPARE(server().notices.constLast().replacesId, 0u);
        notifications().remove(QStringLiteral("A"));
        // Only the new id: the notice closed on the desktop is not closed again from here.
        QTRY_COMPARE(server().closed, QList<uint>{again});
        // Compared last, after further calls have gone to the server and back, so the click on the
        // closed notice has had time to arrive.
        QCOMPARE(activated.size(), 0);
    }

    void postedAgainBeforeTheServerAnswered()
    {
        // The server records the notice but keeps its answer, so the client has no id yet that a
        // further post could replace.
        server().holdReplies = true;
        Notifications::Request first = request(QStringLiteral("A"));
        notifications().post(first);
        QTRY_COMPARE(server().notices.size(), 1);
        Notifications::Request second = first;
        second.body = QStringLiteral("second");
        Notifications::Request third = first;
        third.body = QStringLiteral("third");
        notifications().post(second);
        notifications().post(third);
        QTest::qWait(50);
        // Both later posts wait. Sent now, without an id to replace, they would show up as
        // separate notices.
        QCOMPARE(server().notices.size(), 1);

        server().release();
        QTRY_COMPARE(server().notices.size(), 2);
        // Only the latest waiting notice is sent, replacing the first.
        QCOMPARE(server().notices.at(1).body, QStringLiteral("third"));
        QCOMPARE(server().notices.at(1).replacesId, server().notices.at(0).id);
        // Time for the skipped "second" to turn up if it had only been delayed.
        QTest::qWait(50);
        QCOMPARE(server().notices.size(), 2);
    }

    // There is no id to close yet when the removal comes. It has to be remembered until the reply
    // brings one, and the post that was waiting has to be dropped: one notice sent, one closed.
    void removedBeforeTheServerAnswered()
    {
        server().holdReplies = true;
        notifications().post(request(QStringLiteral("A")));
        QTRY_COMPARE(server().notices.size(), 1);
        notifications().post(request(QStringLiteral("A")));
        notifications().remove(QStringLiteral("A"));
        server().release();
        QTRY_COMPARE(server().closed, QList<uint>{server().notices.constFirst().id});
        QTest::qWait(50);
        QCOMPARE(server().notices.size(), 1);
    }

    void serverThatNeverAnswers()
    {
        // Short enough for the timeout to pass while QTRY_COMPARE is still waiting below.
        notifications().setCallTimeout(std::chrono::milliseconds(200));
        server().holdReplies = true;
        notifications().post(request(QStringLiteral("A")));
        notifications().post(request(QStringLiteral("A")));
        QTRY_COMPARE(server().notices.size(), 1);
        // The first call times out without an id; the waiting notice goes
        // out as a new one.
        QTRY_COMPARE(server().notices.size(), 2);
        // The call that timed out brought no id, so there is nothing to replace.
        QCOMPARE(server().notices.at(1).replacesId, 0u);
    }
};

MIVELO_TEST_MAIN(TestFreedesktopNotifications)
#include "tst_FreedesktopNotifications.moc"
