// test-options: dbus
#include "platform/ApplicationBusService.h"
#include "platform/LocalInstanceChannel.h"
#include "platform/SingleInstance.h"
#include "support/TestMain.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <algorithm>
#include <memory>
#include <vector>

// Declared before the tables use them (a later declaration is an error for clang).
Q_DECLARE_METATYPE(InstanceRequest)

namespace {

// Runs a blocking call on another thread while this thread's event loop
// serves the instance that answers it.
template<typename Call>
auto offThread(Call call)
{
    // The result type is deduced from what the call returns, so the caller gets back exactly that,
    // be it a reply or raw bytes. The lambdas passed in may capture the caller's locals by
    // reference, because this function does not return before the task has ended.
    QFuture future = QtConcurrent::run(std::move(call));
    // Waiting this way turns the event loop, which the first instance needs to accept and answer,
    // as it lives on this thread. Asking for the result straight away would block that loop, and
    // the call would wait for an answer nobody can give. After 20 seconds the program is aborted
    // rather than returning, since the other thread may still use the caller's locals.
    if (!QTest::qWaitFor([&future] { return future.isFinished(); }, 20000))
        qFatal("the call did not end");
    return future.result();
}

// What a later start's forward() ended with: the running instance's answer,
// or, when this start became the first itself, a failure that says so.
InstanceReply answer(const std::optional<InstanceReply> &reply)
{
    // A comparison with success() then fails with a readable text instead of reading an empty
    // optional.
    return reply.value_or(InstanceReply::failure(QStringLiteral("<this start is the first now>")));
}

// Requests forwarded by several threads arrive in no fixed order, so both sides of a comparison
// are put in order by their addresses first.
QList<InstanceRequest> sorted(QList<InstanceRequest> requests)
{
    std::sort(requests.begin(), requests.end(),
              [](const InstanceRequest &a, const InstanceRequest &b) { return a.uris < b.uris; });
    return requests;
}

// Later starts, each on a connection of its own (the session bus's, or
// none), forwarding its own request on a thread of its own.
class LaterStarts
{
public:
    // The run and the index make each connection name unique, for instance "later-14-1" for the
    // second start of run 14. Connecting again under a name already in use would hand back the
    // existing connection, and two starts would then be one client on the bus.
    LaterStarts(const SingleInstance::Names &names, bool bus, int count, int run)
    {
        for (int n = 0; n < count; ++n) {
            const QDBusConnection connection =
                bus ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("later-%1-%2").arg(run).arg(n))
                    : QDBusConnection(QStringLiteral("never connected"));
            // Held by pointer so that an instance keeps its address: start() gives the raw pointer
            // to a thread.
            m_instances.push_back(std::make_unique<SingleInstance>(names, connection));
            // The address carries run and index, so the tests can tell which start a received
            // request came from.
            m_requests.append(InstanceRequest::opening({QStringLiteral("https://a.test/later/%1/%2").arg(run).arg(n)}));
        }
    }

    // Each decides (false when one is the first) and forwards.
    bool start()
    {
        // All starts decide here, on the calling thread, before a single thread is launched. When
        // one turns out to be the first, nothing has been forwarded and join() returns at once,
        // with zero of zero finished.
        for (const std::unique_ptr<SingleInstance> &instance : m_instances) {
            if (instance->decide() != SingleInstance::Role::secondary)
                return false;
        }
        for (std::size_t n = 0; n < m_instances.size(); ++n) {
            SingleInstance *instance = m_instances[n].get();
            const InstanceRequest request = m_requests.at(qsizetype(n));
            // The instance pointer and the request are copied into the task, as the loop's locals
            // are gone by the time it runs. It also uses this object for the counter, so the
            // object must stay until join() has returned.
            m_forwarded.append(QtConcurrent::run([this, instance, request] {
                return instance->forward(request, [this] { m_waiting.fetchAndAddOrdered(1); });
            }));
        }
        // True says only that the threads were launched. Whether they wait or have ended is read
        // from waiting() and finished().
        return true;
    }

    // Waits until every thread has ended, serving this thread's events
    // meanwhile; `taken` makes a start that became the first listen, so
    // that the others end too.
    void join(const std::function<void(SingleInstance &)> &taken = {})
    {
        const bool ended = QTest::qWaitFor(
            [&] {
                // The wait's condition also acts: on each poll it looks for a forward that ended
                // without a reply, which means that start is now the first, and passes it to
                // `taken`. Until that one listens, the others have nobody to reach. The check of
                // listensLocally() keeps it from being handed over again on the next poll.
                for (qsizetype n = 0; n < m_forwarded.size(); ++n) {
                    if (taken && m_forwarded.at(n).isFinished() && !m_forwarded.at(n).result()
                        && !m_instances[std::size_t(n)]->listensLocally())
                        taken(*m_instances[std::size_t(n)]);
                }
                return finished() == m_forwarded.size();
            },
            60000);
        // Running out of time only warns. The loop below still blocks until each thread has ended,
        // because they use the instances and the counter of this object.
        if (!ended)
            qWarning("later starts still wait for a first start");
        for (QFuture<std::optional<InstanceReply>> &forwarded : m_forwarded)
            forwarded.waitForFinished();
    }

    // Counts the calls of the callback given to forward(), over all starts. It equals the number
    // of starts only if each was told exactly once, which is what the tests compare.
    int waiting() const { return m_waiting.loadAcquire(); }
    int finished() const
    {
        return int(std::count_if(m_forwarded.cbegin(), m_forwarded.cend(),
                                 [](const QFuture<std::optional<InstanceReply>> &f) { return f.isFinished(); }));
    }
    bool isFinished(int n) const { return m_forwarded.at(n).isFinished(); }
    // Blocks until that forward has ended, so check isFinished() first where the start may still
    // be waiting. An empty optional means that this start took the lock over and kept its request.
    std::optional<InstanceReply> reply(int n) const { return m_forwarded.at(n).result(); }
    SingleInstance::Role role(int n) const { return m_instances[std::size_t(n)]->role(); }
    SingleInstance &instance(int n) { return *m_instances[std::size_t(n)]; }
    const InstanceRequest &request(int n) const { return m_requests.at(n); }

private:
    std::vector<std::unique_ptr<SingleInstance>> m_instances;
    QList<InstanceRequest> m_requests;
    // Destroying a QFuture does not wait for its task. The tests therefore call join() from a
    // scope guard declared after the LaterStarts object, so that it runs before the object is
    // destroyed, also when a check returns early.
    QList<QFuture<std::optional<InstanceReply>>> m_forwarded;
    // Atomic because the forwards run at the same time on different threads while the test's
    // thread reads the count.
    QAtomicInt m_waiting;
};

} // namespace

// Checks how several starts of the program settle on one first instance and how the others hand it
// their requests, over the session bus or a local socket. The first instance usually lives on the
// test's thread and answers from its event loop, so the blocking forward() of a later start runs
// on another thread while this one waits. Requests end up in m_received through recorder(), and
// m_reply decides what goes back. Each run has a bus name, lock and socket of its own.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    QList<InstanceRequest> m_received;
    InstanceReply m_reply;
    // Raised by init(), which Qt Test calls before each test function and again before each row of
    // its data. The first run is therefore 1, and what one run leaves behind cannot meet the next.
    int m_run = 0;

    // Gives the same names throughout one run, so that all instances made in it compete for the
    // same lock. In run 3 the bus name ends in 3 and the socket is "instance-3" in the temporary
    // folder.
    SingleInstance::Names names()
    {
        return {QStringLiteral("com.tarvessin.MiveloTest%1").arg(m_run),
                QStringLiteral("/com/tarvessin/MiveloTest"),
                m_folder.filePath(QStringLiteral("instance-%1").arg(m_run))};
    }

    // The reply is read when a request comes in, not when the handler is made, so a test can
    // change m_reply between two requests to the same instance.
    SingleInstance::Handler recorder()
    {
        return [this](const InstanceRequest &request) {
            m_received.append(request);
            return m_reply;
        };
    }

    // Naming a connection that was never opened yields one that is not connected, which stands for
    // a system without a session bus. No test may open a connection under this name.
    static QDBusConnection noBus() { return QDBusConnection(QStringLiteral("never connected")); }

    // A call of the interface, as another program makes it.
    QDBusMessage call(const QString &method, const QVariantList &arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            names().busName, names().objectPath, QString::fromLatin1(ApplicationBusService::interfaceName), method);
        message.setArguments(arguments);
        // Sent without blocking, and the event loop is turned until the answer is in, since the
        // object that answers lives on this same thread. The reply may be an error message;
        // callers look at its type or error name.
        QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(message);
        if (!QTest::qWaitFor([&pending] { return pending.isFinished(); }, 10000))
            qFatal("no answer");
        return pending.reply();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // Checked once for all tests, because even some that give their instances no bus look at
        // the session bus to see that a name is free.
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "runs under dbus-run-session");
    }

    void init()
    {
        ++m_run;
        m_received.clear();
        // Success is the default, so a test sets m_reply only for the answers it wants to differ.
        m_reply = InstanceReply::success();
    }

    void secondStartForwardsOverTheBus()
    {
        SingleInstance first(names());
        QCOMPARE(first.claim(recorder()), SingleInstance::Role::primary);
        QVERIFY(first.ownsBusName());
        QVERIFY(first.listensLocally());

        // A connection of its own makes the second start a separate client to the bus, as another
        // process would be. On the shared session connection it would be the same client that owns
        // the name.
        SingleInstance second(names(), QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second")));
        // The handler may be empty here: this start is expected to be a later one, which receives
        // no requests.
        QCOMPARE(second.claim({}), SingleInstance::Role::secondary);
        QVERIFY(!second.ownsBusName());

        // The address contains escaped characters such as %3A and %26. Comparing m_received with
        // the same request below shows that they arrive as sent, neither decoded nor escaped
        // twice.
        const InstanceRequest open = InstanceRequest::opening(
            {QStringLiteral("mivelo://download?url=http%3A%2F%2F127.0.0.1%3A8000%2Fv.mp4%3Fa%3D1%26b%3D2")});
        QCOMPARE(offThread([&] { return answer(second.forward(open)); }), InstanceReply::success());
        const InstanceRequest action = InstanceRequest::actionNamed(QStringLiteral("text"), {QStringLiteral("a b")});
        QCOMPARE(offThread([&] { return answer(second.forward(action)); }), InstanceReply::success());
        QCOMPARE(offThread([&] { return answer(second.forward(InstanceRequest::activation())); }), InstanceReply::success());
        QCOMPARE(m_received, (QList<InstanceRequest>{open, action, InstanceRequest::activation()}));

        // Both kinds of refusal must come back equal to what the handler returned, text included,
        // so a failure and an unknown action stay distinct on their way over the bus.
        m_reply = InstanceReply::failure(QStringLiteral("Mivelo va aggiornato."));
        QCOMPARE(offThread([&] { return answer(second.forward(open)); }), m_reply);
        m_reply = InstanceReply::unknown(QStringLiteral("Mivelo non conosce l'azione \"x\"."));
        QCOMPARE(offThread([&] { return answer(second.forward(InstanceRequest::actionNamed(QStringLiteral("x")))); }), m_reply);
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
        // Each parameter is wrapped in a QDBusVariant, which makes the list an array of variants
        // on the bus, the type the interface declares for action parameters.
        const QVariantList parameters{QVariant::fromValue(QDBusVariant(QStringLiteral("https://a.test/w")))};
        QCOMPARE(call(QStringLiteral("ActivateAction"), {QStringLiteral("download"), QVariant::fromValue(parameters), QVariantMap()})
                     .type(),
                 QDBusMessage::ReplyMessage);
        // The startup id sent with Activate does not show up here: the request that reaches the
        // handler equals a plain activation.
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
        // Counting up to and including the maximum gives one address more than allowed, the
        // shortest list that must be refused.
        for (int i = 0; i <= InstanceRequest::maximumURIs; ++i)
            many << QStringLiteral("https://a.test/%1").arg(i);
        QCOMPARE(call(QStringLiteral("Open"), {many, QVariantMap()}).errorName(),
                 QString::fromLatin1(ApplicationBusService::errorRefused));
        // The prefix is 15 characters long, so this text exceeds the maximum length by 15.
        const QString huge = QStringLiteral("https://a.test/") + QString(InstanceRequest::maximumTextLength, u'a');
        QCOMPARE(call(QStringLiteral("Open"), {QStringList{huge}, QVariantMap()}).errorName(),
                 QString::fromLatin1(ApplicationBusService::errorRefused));
        // Still the three requests from above: the number, the long list and the long text each
        // got an error without adding to the list.
        QCOMPARE(m_received.size(), 3);

        // Unlike the refusals above, this answer comes from the handler, and it has an error name
        // of its own with the handler's text as the message.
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
        // "av" is the D-Bus signature of an array of variants. Callers build the parameters of
        // ActivateAction from it, so a change here would break them.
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
        QCOMPARE(offThread([&] { return answer(second.forward(open)); }), InstanceReply::success());
        QCOMPARE(m_received, QList<InstanceRequest>{open});

        m_reply = InstanceReply::failure(QStringLiteral("no"));
        QCOMPARE(offThread([&] { return answer(second.forward(open)); }), m_reply);
    }

    // Deciding takes the lock alone, without the bus; the bus name and the
    // socket come with listening, later. A start that comes in between waits
    // and is answered.
    void decidingBeforeListening()
    {
        SingleInstance first(names());
        QCOMPARE(first.decide(), SingleInstance::Role::primary);
        // Deciding again must give the same role: the instance must not take the lock it holds
        // itself for another's.
        QCOMPARE(first.decide(), SingleInstance::Role::primary);
        QVERIFY(!first.ownsBusName());
        QVERIFY(!first.listensLocally());
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(names().busName).value());

        SingleInstance second(names(), QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("between")));
        QCOMPARE(second.decide(), SingleInstance::Role::secondary);
        const InstanceRequest open = InstanceRequest::opening({QStringLiteral("https://a.test/between")});
        // The forward begins while nobody listens yet. Depending on how the thread is scheduled,
        // it may look for the first start before or after listen() below; success is expected in
        // both cases.
        QFuture<InstanceReply> forwarded = QtConcurrent::run([&second, open] { return answer(second.forward(open)); });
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
        // Occupies the object path on the shared session connection, so that the first instance
        // cannot register its own object there.
        QObject squatter;
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.registerObject(names().objectPath, &squatter));

        SingleInstance first(names());
        QCOMPARE(first.claim(recorder()), SingleInstance::Role::primary);
        // The path is freed only after claim() has gone through without it. The checks that follow
        // show that the bus name was left unclaimed while the socket listens.
        bus.unregisterObject(names().objectPath);
        QVERIFY(!first.ownsBusName());
        QVERIFY(!bus.interface()->isServiceRegistered(names().busName).value());
        QVERIFY(first.listensLocally());

        // This start has a working bus but finds no owner of the name on it, so its request has to
        // go through the socket.
        SingleInstance second(names(), QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("squatted")));
        QCOMPARE(second.claim({}), SingleInstance::Role::secondary);
        const InstanceRequest open = InstanceRequest::opening({QStringLiteral("https://a.test/squatted")});
        QCOMPARE(offThread([&] { return answer(second.forward(open)); }), InstanceReply::success());
        QCOMPARE(m_received, QList<InstanceRequest>{open});
    }

    void theSocketRefusesWhatItCannotRead_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("answered");
        // A frame starts with its length in four bytes, the highest first. This input is such a
        // header alone, announcing 4294967295 bytes with none following.
        QByteArray huge(4, '\0');
        qToBigEndian<quint32>(0xFFFFFFFFu, huge.data());
        QTest::newRow("length beyond the bound") << huge << false;
        // This row and the next two are well framed with contents that make no request, and get an
        // answer saying so. The rows marked false break the framing itself and get no bytes back.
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
        // The socket is created inside the task because a QLocalSocket belongs to the thread that
        // makes it. The path and the bytes are captured by value.
        const QByteArray reply = offThread([path, sent] {
            QLocalSocket socket;
            socket.connectToServer(path);
            if (!socket.waitForConnected(5000))
                return QByteArray("<not connected>");
            socket.write(sent);
            socket.waitForBytesWritten(5000);
            QByteArray all;
            // The loop ends when the other side closes the connection or stays silent for 5
            // seconds. The last readAll() takes what may still be buffered then.
            while (socket.waitForReadyRead(5000))
                all += socket.readAll();
            return all + socket.readAll();
        });
        QVERIFY(m_received.isEmpty());
        // No answer means not a single byte. A text such as "<not connected>" would fail this
        // check too, so a connection that never came about does not pass for a silent refusal.
        if (!answered) {
            QVERIFY(reply.isEmpty());
            return;
        }
        QVERIFY(reply.size() > 4);
        // The first four bytes are the length, so decoding starts after them.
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
        // This is the form in which QLockFile keeps its owner: process id, program name and host
        // name, a line each. The id is above the largest that Linux gives out, so no such process
        // runs. The host name must be this machine's, as a process id says nothing about one on
        // another host.
        lock.write(QByteArray("999999999\nmivelo\n") + QSysInfo::machineHostName().toUtf8() + "\n");
        lock.close();
        // An ordinary file in the socket's place. The new first start has to get it out of the
        // way, or it could not listen at this path.
        QFile socketFile(n.socketPath);
        QVERIFY(socketFile.open(QIODevice::WriteOnly));
        socketFile.close();

        SingleInstance first(n, noBus());
        QCOMPARE(first.claim(recorder()), SingleInstance::Role::primary);
        QVERIFY(first.listensLocally());
        SingleInstance second(n, noBus());
        QCOMPARE(second.claim({}), SingleInstance::Role::secondary);
        QCOMPARE(offThread([&] { return answer(second.forward(InstanceRequest::activation())); }), InstanceReply::success());
        QCOMPARE(m_received.size(), 1);
    }

    // The first start holds the lock and listens nowhere yet: it is
    // starting. Later starts wait for it, and tell their user so once; each
    // request reaches it once it listens, exactly once.
    void aStartingFirstIsWaitedFor_data()
    {
        QTest::addColumn<bool>("bus");
        QTest::addColumn<int>("count");
        QTest::newRow("socket") << false << 1;
        QTest::newRow("bus") << true << 1;
        QTest::newRow("socket, two later starts at once") << false << 2;
        QTest::newRow("bus, two later starts at once") << true << 2;
    }

    void aStartingFirstIsWaitedFor()
    {
        QFETCH(bool, bus);
        QFETCH(int, count);
        SingleInstance first(names(), bus ? QDBusConnection::sessionBus() : noBus());
        QCOMPARE(first.decide(), SingleInstance::Role::primary);
        LaterStarts later(names(), bus, count, m_run);
        // However a row ends, the later starts end before the first goes.
        const auto released = qScopeGuard([&] {
            // Reached without listening only if a check failed earlier. The later starts would
            // then go on waiting, so the first one begins to listen before they are joined.
            if (!first.listensLocally())
                first.listen(recorder());
            later.join();
        });
        QVERIFY(later.start());

        // Also stops as soon as one has finished, so that a start that did not wait fails the next
        // check at once instead of after 20 seconds.
        QVERIFY(QTest::qWaitFor([&later, count] { return later.waiting() == count || later.finished() > 0; }, 20000));
        QCOMPARE(later.finished(), 0);
        QCOMPARE(later.waiting(), count);
        first.listen(recorder());
        QVERIFY(QTest::qWaitFor([&later, count] { return later.finished() == count; }, 20000));
        QList<InstanceRequest> sent;
        for (int n = 0; n < count; ++n) {
            QCOMPARE(later.reply(n), std::optional<InstanceReply>(InstanceReply::success()));
            QCOMPARE(later.role(n), SingleInstance::Role::secondary);
            sent.append(later.request(n));
        }
        // Told once each, though they waited on.
        QCOMPARE(later.waiting(), count);
        // Comparing whole lists also catches a request delivered twice: with two starts, a third
        // entry would make the lists differ.
        QCOMPARE(sorted(m_received), sorted(sent));
    }

    // The first start ends, or crashes, before it listens (or, ending, once
    // it has stopped listening): one later start takes the lock over and is
    // the first, with its request its own; any other waits for that one to
    // listen and reaches it.
    void aFirstThatEndsWhileStartingIsTakenOver_data()
    {
        QTest::addColumn<bool>("crash");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<bool>("bus");
        QTest::addColumn<int>("count");
        // At most one of `crash` and `stopped` is set in a row. With neither, the first start has
        // only decided and never listened.
        QTest::newRow("ends") << false << false << false << 1;
        QTest::newRow("crashes, its socket left") << true << false << false << 1;
        QTest::newRow("ends, two later starts") << false << false << false << 2;
        QTest::newRow("crashes, two later starts, bus") << true << false << true << 2;
        QTest::newRow("stops listening as it ends, bus") << false << true << true << 1;
    }

    void aFirstThatEndsWhileStartingIsTakenOver()
    {
        QFETCH(bool, crash);
        QFETCH(bool, stopped);
        QFETCH(bool, bus);
        QFETCH(int, count);
        const SingleInstance::Names n = names();
        // A crash is a process that holds the lock and is killed: its lock
        // and a socket file stay behind.
        QProcess holder;
        // Stays null in the crash rows, where the `holder` process plays the first start.
        std::unique_ptr<SingleInstance> first;
        if (crash) {
            // A live process whose id and name are written into the lock file, so that the lock
            // counts as held until the process is killed. The name on the second line must be that
            // of the running program, since QLockFile uses it to notice an id that was given to
            // another process.
            holder.start(QStringLiteral("sleep"), {QStringLiteral("600")});
            QVERIFY(holder.waitForStarted(10000));
            QFile lock(n.socketPath + QStringLiteral(".lock"));
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.write(QByteArray::number(holder.processId()) + "\nsleep\n" + QSysInfo::machineHostName().toUtf8() + "\n");
            lock.close();
            QFile socketFile(n.socketPath);
            QVERIFY(socketFile.open(QIODevice::WriteOnly));
            socketFile.close();
        } else if (stopped) {
            first = std::make_unique<SingleInstance>(n, bus ? QDBusConnection::sessionBus() : noBus());
            QCOMPARE(first->claim(recorder()), SingleInstance::Role::primary);
            QCOMPARE(first->ownsBusName(), bus);
            // Gives up the bus name and the socket, and the socket file is gone, but the lock is
            // still held: later.start() below succeeds only if the others find it taken.
            first->stopListening();
            QVERIFY(!first->ownsBusName());
            QVERIFY(!first->listensLocally());
            QVERIFY(!QFileInfo::exists(n.socketPath));
            QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(n.busName).value());
        } else {
            first = std::make_unique<SingleInstance>(n, noBus());
            QCOMPARE(first->decide(), SingleInstance::Role::primary);
        }
        LaterStarts later(n, bus, count, m_run);
        // Cleans up after an early return as well as after a full run. The holder or first start
        // goes before the join, so that a later start can take the lock, and the one that does is
        // made to listen so that the rest can end. Killing a process that was never started or has
        // already ended does nothing.
        const auto ended = qScopeGuard([&] {
            holder.kill();
            holder.waitForFinished(10000);
            first.reset();
            later.join([this](SingleInstance &taken) { taken.listen(recorder()); });
        });
        QVERIFY(later.start());
        QVERIFY(QTest::qWaitFor([&later, count] { return later.waiting() == count || later.finished() > 0; }, 20000));
        QCOMPARE(later.finished(), 0);

        if (crash) {
            holder.kill();
            QVERIFY(holder.waitForFinished(10000));
        } else {
            first.reset();
        }
        QVERIFY(QTest::qWaitFor([&later] { return later.finished() > 0; }, 20000));
        // Looks for the one start whose forward ended without a reply. A second one would find
        // `taken` already set and fail, as only one may take the lock over.
        int taken = -1;
        for (int i = 0; i < count; ++i) {
            if (later.isFinished(i) && !later.reply(i)) {
                QCOMPARE(taken, -1);
                taken = i;
            }
        }
        QVERIFY(taken >= 0);
        QCOMPARE(later.role(taken), SingleInstance::Role::primary);
        // With two later starts, the other must still be waiting: the new first holds the lock but
        // does not listen yet.
        QCOMPARE(later.finished(), 1);
        // It holds the lock now: a next start is a later one.
        SingleInstance next(n, noBus());
        QCOMPARE(next.decide(), SingleInstance::Role::secondary);

        // Once it listens, the others reach it.
        later.instance(taken).listen(recorder());
        QVERIFY(QTest::qWaitFor([&later, count] { return later.finished() == count; }, 20000));
        QList<InstanceRequest> sent;
        for (int i = 0; i < count; ++i) {
            if (i == taken)
                continue;
            QCOMPARE(later.reply(i), std::optional<InstanceReply>(InstanceReply::success()));
            sent.append(later.request(i));
        }
        // The start that took over is skipped above, because its request was never forwarded. With
        // one later start both lists are therefore empty; with two they hold the other's request.
        // At most one entry is expected, so no sorting is needed.
        QCOMPARE(m_received, sent);
    }

    // A first start that lives and does not answer: the later start says so.
    // It waited for one that never came to listen, and told its user; a
    // request that went out unanswered is never sent again.
    void nobodyAnsweringIsAFailure_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::newRow("holds the lock, never listens") << false;
        QTest::newRow("listens, never answers") << true;
    }

    void nobodyAnsweringIsAFailure()
    {
        QFETCH(bool, listening);
        QLockFile lock(names().socketPath + QStringLiteral(".lock"));
        // The test process holds the lock itself, as a first start that is alive would. A timeout
        // of 0 means it must be free right now.
        QVERIFY(lock.tryLock(0));
        QLocalServer silent;
        if (listening)
            QVERIFY(silent.listen(names().socketPath));
        SingleInstance second(names(), noBus());
        QCOMPARE(second.claim({}), SingleInstance::Role::secondary);
        // Two separate limits: how long to wait for a first start to begin listening, and how long
        // for an answer once a request can be sent. Both are short because each row has to run
        // into one of them.
        second.setStartingTimeout(std::chrono::milliseconds(200));
        second.setForwardTimeout(std::chrono::milliseconds(200));
        int told = 0;
        // The callback runs while offThread() waits, and `told` is read only after the call has
        // ended, so a plain int is enough.
        const InstanceReply reply = offThread(
            [&] { return answer(second.forward(InstanceRequest::activation(), [&told] { ++told; })); });
        QVERIFY(!reply.ok);
        QCOMPARE(reply.message, QStringLiteral("Mivelo è già aperto ma non risponde."));
        // The user is told only while there is nobody to connect to. A server that accepts
        // connections counts as listening, even if it never answers.
        QCOMPARE(told, listening ? 0 : 1);
        int connections = 0;
        if (listening) {
            // Whatever came is taken, also what waits unaccepted.
            for (bool timedOut = false; !timedOut;)
                silent.waitForNewConnection(0, &timedOut);
            // Deleted here rather than left to the server, as they are only counted. More than one
            // would mean that the unanswered request was sent again.
            while (QLocalSocket *connection = silent.nextPendingConnection()) {
                delete connection;
                ++connections;
            }
        }
        QCOMPARE(connections, listening ? 1 : 0);
    }

    void requestsSurviveTheirTextForm_data()
    {
        QTest::addColumn<InstanceRequest>("request");
        // The texts in these rows hold a space, a non-ASCII letter, quotes and a line break, which
        // must come through encoding and decoding unchanged. The login flag is set in this row
        // alone, so losing it would show here.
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
        // One reply of each kind, each with a text, so that neither the kind nor the message can
        // be lost unnoticed.
        for (const InstanceReply &reply : {InstanceReply::success(QStringLiteral("sì")), InstanceReply::failure(QStringLiteral("no")),
                                           InstanceReply::unknown(QStringLiteral("?"))})
            QCOMPARE(InstanceReply::decoded(reply.encoded()), std::optional<InstanceReply>(reply));
    }
};

MIVELO_TEST_MAIN(TestSingleInstance)
#include "tst_SingleInstance.moc"
