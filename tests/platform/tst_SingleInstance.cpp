// test-options: dbus
#include "platform/ApplicationBusService.h"
#include "platform/LocalInstanceChannel.h"
#include "platform/SingleInstance.h"
#include "support/TestMain.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QLocalSocket>
#include <QLockFile>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

// Declared before the tables use them (a later declaration is an error for clang).
Q_DECLARE_METATYPE(InstanceRequest)

namespace {

// Runs a blocking call on another thread while this thread's event loop
// serves the instance that answers it.
template<typename Call>
auto offThread(Call call)
{
    QFuture future = QtConcurrent::run(std::move(call));
    if (!QTest::qWaitFor([&future] { return future.isFinished(); }, 20000))
        qFatal("the call did not end");
    return future.result();
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    QList<InstanceRequest> m_received;
    InstanceReply m_reply;
    int m_run = 0;

    SingleInstance::Names names()
    {
        return {QStringLiteral("com.tarvessin.MiveloTest%1").arg(m_run),
                QStringLiteral("/com/tarvessin/MiveloTest"),
                m_folder.filePath(QStringLiteral("instance-%1").arg(m_run))};
    }

    SingleInstance::Handler recorder()
    {
        return [this](const InstanceRequest &request) {
            m_received.append(request);
            return m_reply;
        };
    }

    static QDBusConnection noBus() { return QDBusConnection(QStringLiteral("never connected")); }

    // A call of the interface, as another program makes it.
    QDBusMessage call(const QString &method, const QVariantList &arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            names().busName, names().objectPath, QString::fromLatin1(ApplicationBusService::interfaceName), method);
        message.setArguments(arguments);
        QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(message);
        if (!QTest::qWaitFor([&pending] { return pending.isFinished(); }, 10000))
            qFatal("no answer");
        return pending.reply();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "runs under dbus-run-session");
    }

    void init()
    {
        ++m_run;
        m_received.clear();
        m_reply = InstanceReply::success();
    }

    void secondStartForwardsOverTheBus()
    {
        SingleInstance first(names());
        QCOMPARE(first.claim(recorder()), SingleInstance::Role::primary);
        QVERIFY(first.ownsBusName());
        QVERIFY(first.listensLocally());

        SingleInstance second(names(), QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second")));
        QCOMPARE(second.claim({}), SingleInstance::Role::secondary);
        QVERIFY(!second.ownsBusName());

        const InstanceRequest open = InstanceRequest::opening(
            {QStringLiteral("mivelo://download?url=http%3A%2F%2F127.0.0.1%3A8000%2Fv.mp4%3Fa%3D1%26b%3D2")});
        QCOMPARE(offThread([&] { return second.forward(open); }), InstanceReply::success());
        const InstanceRequest action = InstanceRequest::actionNamed(QStringLiteral("text"), {QStringLiteral("a b")});
        QCOMPARE(offThread([&] { return second.forward(action); }), InstanceReply::success());
        QCOMPARE(offThread([&] { return second.forward(InstanceRequest::activation()); }), InstanceReply::success());
        QCOMPARE(m_received, (QList<InstanceRequest>{open, action, InstanceRequest::activation()}));

        m_reply = InstanceReply::failure(QStringLiteral("Mivelo va aggiornato."));
        QCOMPARE(offThread([&] { return second.forward(open); }), m_reply);
        m_reply = InstanceReply::unknown(QStringLiteral("Mivelo non conosce l'azione \"x\"."));
        QCOMPARE(offThread([&] { return second.forward(InstanceRequest::actionNamed(QStringLiteral("x"))); }), m_reply);
    }

    // The freedesktop interface as other programs call it.
    void theInterfaceAsOthersCallIt()
    {
        SingleInstance first(names());
        QCOMPARE(first.claim(recorder()), SingleInstance::Role::primary);

        QCOMPARE(call(QStringLiteral("Activate"), {QVariantMap{{QStringLiteral("desktop-startup-id"), QStringLiteral("x")}}})
                     .type(),
                 QDBusMessage::ReplyMessage);
        QCOMPARE(call(QStringLiteral("Open"), {QStringList{QStringLiteral("https://a.test/v")}, QVariantMap()}).type(),
                 QDBusMessage::ReplyMessage);
        const QVariantList parameters{QVariant::fromValue(QDBusVariant(QStringLiteral("https://a.test/w")))};
        QCOMPARE(call(QStringLiteral("ActivateAction"), {QStringLiteral("download"), QVariant::fromValue(parameters), QVariantMap()})
                     .type(),
                 QDBusMessage::ReplyMessage);
        QCOMPARE(m_received,
                 (QList<InstanceRequest>{InstanceRequest::activation(),
                                         InstanceRequest::opening({QStringLiteral("https://a.test/v")}),
                                         InstanceRequest::actionNamed(QStringLiteral("download"), {QStringLiteral("https://a.test/w")})}));

        // A parameter that is no text never reaches the handler.
        const QVariantList numbers{QVariant::fromValue(QDBusVariant(42))};
        const QDBusMessage refused =
            call(QStringLiteral("ActivateAction"), {QStringLiteral("download"), QVariant::fromValue(numbers), QVariantMap()});
        QCOMPARE(refused.errorName(), QString::fromLatin1(ApplicationBusService::errorRefused));

        // Beyond the bounds: refused before the handler.
        QStringList many;
        for (int i = 0; i <= InstanceRequest::maximumURIs; ++i)
            many << QStringLiteral("https://a.test/%1").arg(i);
        QCOMPARE(call(QStringLiteral("Open"), {many, QVariantMap()}).errorName(),
                 QString::fromLatin1(ApplicationBusService::errorRefused));
        const QString huge = QStringLiteral("https://a.test/") + QString(InstanceRequest::maximumTextLength, u'a');
        QCOMPARE(call(QStringLiteral("Open"), {QStringList{huge}, QVariantMap()}).errorName(),
                 QString::fromLatin1(ApplicationBusService::errorRefused));
        QCOMPARE(m_received.size(), 3);

        m_reply = InstanceReply::unknown(QStringLiteral("nope"));
        const QDBusMessage unknown =
            call(QStringLiteral("ActivateAction"), {QStringLiteral("zap"), QVariant::fromValue(QVariantList()), QVariantMap()});
        QCOMPARE(unknown.errorName(), QString::fromLatin1(ApplicationBusService::errorUnknownAction));
        QCOMPARE(unknown.errorMessage(), QStringLiteral("nope"));

        const QDBusMessage introspection = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            names().busName, names().objectPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
            QStringLiteral("Introspect")));
        const QString xml = introspection.arguments().value(0).toString();
        QVERIFY(xml.contains(QStringLiteral("<interface name=\"org.freedesktop.Application\">")));
        QVERIFY(xml.contains(QStringLiteral("<method name=\"ActivateAction\">")));
        QVERIFY(xml.contains(QStringLiteral("type=\"av\"")));
    }

    // No session bus: the lock decides, the socket carries the request.
    void withoutABusTheLocalSocketServes()
    {
        SingleInstance first(names(), noBus());
        QCOMPARE(first.claim(recorder()), SingleInstance::Role::primary);
        QVERIFY(!first.ownsBusName());
        QVERIFY(first.listensLocally());

        SingleInstance second(names(), noBus());
        QCOMPARE(second.claim({}), SingleInstance::Role::secondary);
        const InstanceRequest open = InstanceRequest::opening({QStringLiteral("https://a.test/v?x=1&y=2")});
        QCOMPARE(offThread([&] { return second.forward(open); }), InstanceReply::success());
        QCOMPARE(m_received, QList<InstanceRequest>{open});

        m_reply = InstanceReply::failure(QStringLiteral("no"));
        QCOMPARE(offThread([&] { return second.forward(open); }), m_reply);
    }

    // Deciding takes the lock alone, without the bus; the bus name and the
    // socket come with listening, later. A start that comes in between waits
    // and is answered.
    void decidingBeforeListening()
    {
        SingleInstance first(names());
        QCOMPARE(first.decide(), SingleInstance::Role::primary);
        QCOMPARE(first.decide(), SingleInstance::Role::primary);
        QVERIFY(!first.ownsBusName());
        QVERIFY(!first.listensLocally());
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(names().busName).value());

        SingleInstance second(names(), QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("between")));
        QCOMPARE(second.decide(), SingleInstance::Role::secondary);
        const InstanceRequest open = InstanceRequest::opening({QStringLiteral("https://a.test/between")});
        QFuture<InstanceReply> forwarded = QtConcurrent::run([&second, open] { return second.forward(open); });
        // The thread's use of `second` ends before `second` does, whatever fails.
        const auto joined = qScopeGuard([&forwarded] { forwarded.waitForFinished(); });
        first.listen(recorder());
        QVERIFY(first.ownsBusName());
        QVERIFY(first.listensLocally());
        QVERIFY(QTest::qWaitFor([&forwarded] { return forwarded.isFinished(); }, 20000));
        QCOMPARE(forwarded.result(), InstanceReply::success());
        QCOMPARE(m_received, QList<InstanceRequest>{open});
    }

    // The name is claimed only once the object that answers under it is
    // there: a name that answers "no such object" would turn a later start
    // away, where the socket could have carried its request.
    void aNameIsClaimedOnlyWithItsObject()
    {
        QObject squatter;
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.registerObject(names().objectPath, &squatter));

        SingleInstance first(names());
        QCOMPARE(first.claim(recorder()), SingleInstance::Role::primary);
        bus.unregisterObject(names().objectPath);
        QVERIFY(!first.ownsBusName());
        QVERIFY(!bus.interface()->isServiceRegistered(names().busName).value());
        QVERIFY(first.listensLocally());

        SingleInstance second(names(), QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("squatted")));
        QCOMPARE(second.claim({}), SingleInstance::Role::secondary);
        const InstanceRequest open = InstanceRequest::opening({QStringLiteral("https://a.test/squatted")});
        QCOMPARE(offThread([&] { return second.forward(open); }), InstanceReply::success());
        QCOMPARE(m_received, QList<InstanceRequest>{open});
    }

    void theSocketRefusesWhatItCannotRead_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("answered");
        QByteArray huge(4, '\0');
        qToBigEndian<quint32>(0xFFFFFFFFu, huge.data());
        QTest::newRow("length beyond the bound") << huge << false;
        QTest::newRow("not JSON") << LocalInstanceChannel::frame("{{{") << true;
        QTest::newRow("unknown kind") << LocalInstanceChannel::frame(R"({"kind":"format"})") << true;
        QTest::newRow("addresses not texts") << LocalInstanceChannel::frame(R"({"kind":"open","uris":[1,2]})") << true;
        QTest::newRow("more than announced")
            << (LocalInstanceChannel::frame(InstanceRequest::activation().encoded()) + "trailing") << false;
    }

    void theSocketRefusesWhatItCannotRead()
    {
        QFETCH(QByteArray, sent);
        QFETCH(bool, answered);
        SingleInstance first(names(), noBus());
        QCOMPARE(first.claim(recorder()), SingleInstance::Role::primary);
        const QString path = names().socketPath;
        const QByteArray reply = offThread([path, sent] {
            QLocalSocket socket;
            socket.connectToServer(path);
            if (!socket.waitForConnected(5000))
                return QByteArray("<not connected>");
            socket.write(sent);
            socket.waitForBytesWritten(5000);
            QByteArray all;
            while (socket.waitForReadyRead(5000))
                all += socket.readAll();
            return all + socket.readAll();
        });
        QVERIFY(m_received.isEmpty());
        if (!answered) {
            QVERIFY(reply.isEmpty());
            return;
        }
        QVERIFY(reply.size() > 4);
        const std::optional<InstanceReply> decoded = InstanceReply::decoded(reply.mid(4));
        QVERIFY(decoded);
        QVERIFY(!decoded->ok);
        QVERIFY(!decoded->message.isEmpty());
    }

    // A first start that died leaves its lock and socket; the next start
    // takes both over.
    void aDeadFirstStartIsTakenOver()
    {
        const SingleInstance::Names n = names();
        QFile lock(n.socketPath + QStringLiteral(".lock"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray("999999999\nmivelo\n") + QSysInfo::machineHostName().toUtf8() + "\n");
        lock.close();
        QFile socketFile(n.socketPath);
        QVERIFY(socketFile.open(QIODevice::WriteOnly));
        socketFile.close();

        SingleInstance first(n, noBus());
        QCOMPARE(first.claim(recorder()), SingleInstance::Role::primary);
        QVERIFY(first.listensLocally());
        SingleInstance second(n, noBus());
        QCOMPARE(second.claim({}), SingleInstance::Role::secondary);
        QCOMPARE(offThread([&] { return second.forward(InstanceRequest::activation()); }), InstanceReply::success());
        QCOMPARE(m_received.size(), 1);
    }

    // A start that holds the lock but never listens: the later start says so.
    void nobodyAnsweringIsAFailure()
    {
        QLockFile lock(names().socketPath + QStringLiteral(".lock"));
        QVERIFY(lock.tryLock(0));
        SingleInstance second(names(), noBus());
        QCOMPARE(second.claim({}), SingleInstance::Role::secondary);
        second.setSocketWaitTimeout(std::chrono::milliseconds(200));
        const InstanceReply reply = offThread([&] { return second.forward(InstanceRequest::activation()); });
        QVERIFY(!reply.ok);
        QCOMPARE(reply.message, QStringLiteral("Mivelo è già aperto ma non risponde."));
    }

    void requestsSurviveTheirTextForm_data()
    {
        QTest::addColumn<InstanceRequest>("request");
        InstanceRequest login = InstanceRequest::opening({QStringLiteral("file:///a b.mp4"), QStringLiteral("ümlaut")});
        login.loginStart = true;
        QTest::newRow("activation") << InstanceRequest::activation();
        QTest::newRow("open, login") << login;
        QTest::newRow("action") << InstanceRequest::actionNamed(QStringLiteral("text"), {QStringLiteral("\"quoted\"\n")});
    }

    void requestsSurviveTheirTextForm()
    {
        QFETCH(InstanceRequest, request);
        QCOMPARE(InstanceRequest::decoded(request.encoded()), std::optional<InstanceRequest>(request));
        for (const InstanceReply &reply : {InstanceReply::success(QStringLiteral("sì")), InstanceReply::failure(QStringLiteral("no")),
                                           InstanceReply::unknown(QStringLiteral("?"))})
            QCOMPARE(InstanceReply::decoded(reply.encoded()), std::optional<InstanceReply>(reply));
    }
};

MIVELO_TEST_MAIN(TestSingleInstance)
#include "tst_SingleInstance.moc"
