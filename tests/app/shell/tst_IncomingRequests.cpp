/*
 * Checks what becomes of requests handed to the application from outside: links, plain addresses,
 * files, text and named actions. Each request goes through IncomingRequests::handle(), which
 * answers at once, while the work may finish later and is announced by the handled signal. The
 * tests then look at the places a request can end up in: the download list, the add sheet, the
 * addresses waiting for it and the windows asked for. Most tests share the fixture's queue, model
 * and recorded windows, built anew for each row. The tests of the waiting store build their own
 * model on a temporary file, because they compare what is on disk with what is in memory.
 */
#include "app/shell/AddressRouter.h"
#include "app/shell/AppModel.h"
#include "app/shell/AppModelFixture.h"
#include "app/shell/IncomingRequests.h"
#include "app/updates/UpdateGate.h"
#include "app/shell/WindowActions.h"
#include "base/HandOff.h"
#include "model/DownloadItem.h"
#include "queue/DownloadListStore.h"
#include "queue/QueueFixture.h"
#include "queue/ScriptedDialog.h"
#include "support/QuietUpkeep.h"
#include "support/TestMain.h"
#include "tools/ComponentCheck.h"
#include "tools/ToolUpkeep.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

using QueueTest::Queue;
using QueueTest::ScriptedDialog;

namespace {

// Wraps a page in a download link. The optional is dereferenced unchecked, so pass only pages for
// which HandOff::url() gives a link.
QString link(const QString &page)
{
    return *HandOff::url(HandOff::Host::download, page);
}

} // namespace

// Lets whole requests be a column of test data, as the two store tests need.
Q_DECLARE_METATYPE(InstanceRequest)

class TestIncomingRequests : public QObject, AppTest::QuietModelFixture
{
    Q_OBJECT

private:
    // Refers to the fixture's model, so it is made after the model and dropped before it.
    std::unique_ptr<IncomingRequests> m_incoming;

    // Hands the request over and waits for its work.
    InstanceReply deliver(const InstanceRequest &request)
    {
        // The spy has to exist before handle() is called, or a signal sent during the call would
        // be missed.
        QSignalSpy handled(m_incoming.get(), &IncomingRequests::handled);
        const InstanceReply reply = m_incoming->handle(request);
        // The wait runs the event loop for up to 50 ms and its result is ignored on purpose: a
        // refused request may never send the signal, and the caller still needs the reply.
        if (handled.isEmpty())
            handled.wait(50);
        return reply;
    }

private slots:
    void init()
    {
        makeQueue();
        makeModel();
        m_incoming = std::make_unique<IncomingRequests>(*m_model);
        // With the setting off, a single address goes straight to the list. Tests that want the
        // add sheet turn it on themselves.
        q->defaults->setBoolean(SettingsKey::analyzeBeforeDownload, false);
    }

    // Tears down in the reverse order of init(), since each object uses the one made before it.
    void cleanup()
    {
        m_incoming.reset();
        m_model.reset();
        q.reset();
    }

    // Addresses from outside that must queue nothing and open nothing.
    void malformedLinksQueueNothing_data()
    {
        QTest::addColumn<QString>("address");
        const QString page = QStringLiteral("http://127.0.0.1:8000/v.mp4");
        QTest::newRow("scheme alone") << QStringLiteral("mivelo:");
        QTest::newRow("scheme and slashes") << QStringLiteral("mivelo://");
        // The item is there but has no value, which must count the same as having no address.
        QTest::newRow("empty url item") << QStringLiteral("mivelo://download?url=");
        QTest::newRow("query alone") << QStringLiteral("?url=");
        // The address inside the link is judged after decoding, so an encoded scheme is refused
        // just like the plain one in the next row.
        QTest::newRow("script address") << QStringLiteral("mivelo://download?url=javascript%3Aalert(1)");
        QTest::newRow("script, plain") << QStringLiteral("javascript:alert(1)");
        // A plain file address opens media information, but a download link must not be a way to
        // reach a local file.
        QTest::newRow("local file in a link") << QStringLiteral("mivelo://download?url=file%3A%2F%2F%2Fetc%2Fpasswd");
        QTest::newRow("NUL") << QStringLiteral("mivelo://download?url=http%3A%2F%2F127.0.0.1%2Fv%00.mp4");
        // The %0d%0a decodes to a line break inside the address, the encoded form of the raw one
        // in the next row.
        QTest::newRow("CR LF") << QStringLiteral("mivelo://download?url=http%3A%2F%2F127.0.0.1%2Fv%0d%0aX-Evil%3A%201");
        QTest::newRow("raw line break") << (page + QStringLiteral("\r\n--exec=x"));
        // Bidirectional controls make an address read as another.
        QTest::newRow("right-to-left override") << (page + QStringLiteral("?f=\u202Egpj.exe"));
        QTest::newRow("left-to-right embedding") << (page + QStringLiteral("\u202A"));
        QTest::newRow("first strong isolate") << (page + QStringLiteral("\u2068x\u2069"));
        QTest::newRow("override in a link") << QStringLiteral("mivelo://download?url=http%3A%2F%2F127.0.0.1%2Fv%E2%80%AEgpj.mp4");
        // The query alone is 102400 characters long; the link is well formed and is refused for
        // its length.
        QTest::newRow("100 KB") << link(page + QStringLiteral("?q=") + QString(100 * 1024, u'a'));
        // An upper-case scheme together with the host is refused, while an upper-case host after a
        // lower-case scheme is taken; see the "upper-case host" row of
        // schemeLinksFollowTheAddressRule.
        QTest::newRow("upper-case scheme and host")
            << QStringLiteral("MIVELO://DOWNLOAD?url=http%3A%2F%2F127.0.0.1%2Fv.mp4");
        // The value is decoded once only: %253A becomes %3A, not a colon, so what remains has no
        // scheme.
        QTest::newRow("double encoding") << QStringLiteral("mivelo://download?url=http%253A%252F%252F127.0.0.1%252Fv.mp4");
        QTest::newRow("ftp") << QStringLiteral("mivelo://download?url=ftp%3A%2F%2F127.0.0.1%2Fv.mp4");
        QTest::newRow("no host") << QStringLiteral("mivelo://download?url=http%3A%2F%2F%2Fv.mp4");
        QTest::newRow("option") << QStringLiteral("--exec=rm");
        QTest::newRow("empty") << QString();
    }

    void malformedLinksQueueNothing()
    {
        QFETCH(QString, address);
        const InstanceReply reply = deliver(InstanceRequest::opening({address}));
        // A refusal must also give a reason, since the message is all that the sender gets to see.
        QVERIFY(!reply.ok);
        QVERIFY(!reply.message.isEmpty());
        QVERIFY(listed().isEmpty());
        // An empty optional means that no sheet is open. With the setting off, an address taken by
        // mistake would show up in the list, so both places are checked.
        QVERIFY(!m_model->addSheetText());
        QVERIFY(m_windows->mediaInfo.isEmpty());
        QVERIFY(m_windows->browsers.isEmpty());
    }

    // Links that carry an address follow the rule of every intake: with
    // "analyzeBeforeDownload" on, the add sheet opens on exactly that
    // address; with it off, the address is queued as written.
    void schemeLinksFollowTheAddressRule_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("analyze");
        const QString page = QStringLiteral("http://127.0.0.1:8000/v.mp4?a=1&b=2");
        // The %26 keeps "b=2" inside the url item; a bare ampersand would start a second item of
        // the link's own query.
        const QString encoded = QStringLiteral("mivelo://download?url=http%3A%2F%2F127.0.0.1%3A8000%2Fv.mp4%3Fa%3D1%26b%3D2");
        QTest::newRow("encoded") << encoded << page << true;
        QTest::newRow("encoded, queued") << encoded << page << false;
        // Two "url" items: the raw rest of the query is no address, the
        // first item's value is.
        QTest::newRow("two url items") << (link(QStringLiteral("http://127.0.0.1/a")) + QStringLiteral("&url=http%3A%2F%2Fevil.test%2F"))
                                       << QStringLiteral("http://127.0.0.1/a") << true;
        // A target put in without encoding keeps its own query and fragment.
        QTest::newRow("unencoded with fragment") << QStringLiteral("mivelo://download?url=http://127.0.0.1/v?a=1&b=2#t=5")
                                                 << QStringLiteral("http://127.0.0.1/v?a=1&b=2#t=5") << true;
        // Host names do not depend on case, so this must be the same link as with "download".
        QTest::newRow("upper-case host") << QStringLiteral("mivelo://DOWNLOAD?url=http%3A%2F%2F127.0.0.1%2Fv")
                                         << QStringLiteral("http://127.0.0.1/v") << true;
    }

    void schemeLinksFollowTheAddressRule()
    {
        QFETCH(QString, address);
        QFETCH(QString, page);
        QFETCH(bool, analyze);
        // Set before the request is delivered, because it decides between sheet and list; init()
        // has left it off.
        q->defaults->setBoolean(SettingsKey::analyzeBeforeDownload, analyze);
        const InstanceReply reply = deliver(InstanceRequest::opening({address}));
        QVERIFY2(reply.ok, qPrintable(reply.message));
        if (analyze) {
            // The sheet must show the decoded page, and nothing may reach the list before the user
            // confirms.
            QCOMPARE(m_model->addSheetText(), std::optional<QString>(page));
            QVERIFY(listed().isEmpty());
        } else {
            QVERIFY(!m_model->addSheetText());
            QCOMPARE(listed(), QStringList{page});
        }
        // The main window comes up exactly once, whether the page went to the sheet or to the
        // list.
        QCOMPARE(m_windows->mainWindowShown, 1);
        QVERIFY(m_windows->mainWindowRequested());
    }

    // A link with several addresses (one request) adds them all, the sheet
    // setting on or off: the sheet is for a single address only.
    void severalLinksAreAllQueued_data()
    {
        QTest::addColumn<bool>("analyze");
        QTest::newRow("analyse first") << true;
        QTest::newRow("queue at once") << false;
    }
    void severalLinksAreAllQueued()
    {
        QFETCH(bool, analyze);
        q->defaults->setBoolean(SettingsKey::analyzeBeforeDownload, analyze);
        const QStringList pages{QStringLiteral("http://127.0.0.1/1"), QStringLiteral("http://127.0.0.1/2"),
                                QStringLiteral("https://example.test/3")};
        // Links and a plain address are mixed on purpose: both forms count towards "several".
        const InstanceReply reply = deliver(InstanceRequest::opening({link(pages.at(0)), link(pages.at(1)), pages.at(2)}));
        QVERIFY2(reply.ok, qPrintable(reply.message));
        QVERIFY(!m_model->addSheetText());
        // The newest download is at the top of the list, so the pages appear in reverse order of
        // the request.
        QCOMPARE(listed(), (QStringList{pages.at(2), pages.at(1), pages.at(0)}));
    }

    // A page handed over while the add sheet is open is not lost, and the
    // answer says it was taken: it waits and opens the sheet once the open
    // one has gone. What the user sees in the open sheet stays.
    void linksWhileTheSheetIsOpenWaitForIt()
    {
        q->defaults->setBoolean(SettingsKey::analyzeBeforeDownload, true);
        const QString first = QStringLiteral("http://127.0.0.1/first");
        const QString second = QStringLiteral("http://127.0.0.1/second");
        const QString third = QStringLiteral("https://example.test/third");
        QVERIFY(deliver(InstanceRequest::opening({link(first)})).ok);
        QCOMPARE(m_model->addSheetText(), std::optional<QString>(first));

        // Made after the first sheet has opened, so that it counts only what the following
        // requests change.
        QSignalSpy waiting(&m_model->addresses(), &AddressRouter::waitingAddressesChanged);
        const InstanceReply whileOpen = deliver(InstanceRequest::opening({link(second)}));
        QVERIFY2(whileOpen.ok, qPrintable(whileOpen.message));
        QVERIFY(deliver(InstanceRequest::opening({third})).ok);
        // The same page again is the one waiting already.
        QVERIFY(deliver(InstanceRequest::opening({link(second)})).ok);
        QCOMPARE(m_model->addSheetText(), std::optional<QString>(first));
        QCOMPARE(m_model->addresses().waitingAddresses(), (QStringList{second, third}));
        // One change for the second page and one for the third; the repeated page must not send
        // another.
        QCOMPARE(waiting.count(), 2);
        QVERIFY(listed().isEmpty());

        // The user closes the sheet: the next one comes up, then the last.
        m_model->addresses().closeSheet();
        // The next sheet may come up from the event loop rather than inside closeSheet(), so the
        // text is polled for.
        QTRY_COMPARE(m_model->addSheetText(), std::optional<QString>(second));
        QCOMPARE(m_model->addresses().waitingAddresses(), QStringList{third});
        m_model->addresses().closeSheet();
        QTRY_COMPARE(m_model->addSheetText(), std::optional<QString>(third));
        QVERIFY(m_model->addresses().waitingAddresses().isEmpty());
        m_model->addresses().closeSheet();
        // Nothing is left to wait for, so some time is given in which a sheet opened by mistake
        // would show itself.
        QTest::qWait(20);
        QVERIFY(!m_model->addSheetText());
    }

    // Plain web addresses (the command line, another program) follow the
    // setting: queued as written when it is off.
    void plainAddressesAreQueuedAsWritten()
    {
        // The second address has an upper-case scheme, a capital in its host and an encoded space;
        // cleaning up any of these would change what the user handed over.
        const QStringList pages{QStringLiteral("http://127.0.0.1:8000/v.mp4?a=1&b=2"),
                                QStringLiteral("HTTPS://Example.test/a%20b")};
        const InstanceReply reply = deliver(InstanceRequest::opening(pages));
        QVERIFY(reply.ok);
        QCOMPARE(listed(), (QStringList{pages.at(1), pages.at(0)}));
        QVERIFY(!m_model->addSheetText());
    }

    // Files and pages may come in one request: each file is passed on to media information in
    // order, and the page between them goes to the list as usual.
    void filesOpenMediaInformationFirst()
    {
        const QString file = QUrl::fromLocalFile(QStringLiteral("/data/a video.mp4")).toString(QUrl::FullyEncoded);
        const QString other = QStringLiteral("file:///data/b.mkv");
        const QString page = QStringLiteral("https://example.test/watch");
        QVERIFY(deliver(InstanceRequest::opening({file, page, other})).ok);
        QCOMPARE(m_windows->mediaInfo,
                 (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/data/a video.mp4")),
                              QUrl::fromLocalFile(QStringLiteral("/data/b.mkv"))}));
        QCOMPARE(listed(), QStringList{page});
    }

    void remoteAndRelativeFilesAreRefused_data()
    {
        QTest::addColumn<QString>("address");
        // A file address with a host names another machine, and the one in the next row has no
        // absolute path; neither is a definite local file.
        QTest::newRow("remote host") << QStringLiteral("file://server/share/a.mp4");
        QTest::newRow("relative") << QStringLiteral("file:a.mp4");
    }

    void remoteAndRelativeFilesAreRefused()
    {
        QFETCH(QString, address);
        QVERIFY(!deliver(InstanceRequest::opening({address})).ok);
        QVERIFY(m_windows->mediaInfo.isEmpty());
    }

    // One browse link decides for the whole request: the ordinary page beside it is dropped,
    // although with the setting off it would have been queued.
    void browseLinksOpenTheBrowserOnly()
    {
        const QString browse = *HandOff::url(HandOff::Host::browse, QStringLiteral("https://example.test/p?x=1"));
        QVERIFY(deliver(InstanceRequest::opening({QStringLiteral("https://example.test/other"), browse})).ok);
        QCOMPARE(m_windows->browsers.size(), 1);
        QCOMPARE(m_windows->browsers.constFirst().first, std::optional<QUrl>(QUrl(QStringLiteral("https://example.test/p?x=1"))));
        // The application is brought to the front for the browser, but the main window must stay
        // as it was.
        QCOMPARE(m_windows->activations, 1);
        QCOMPARE(m_windows->mainWindowShown, 0);
        QVERIFY(listed().isEmpty());
    }

    // A failed reply does not mean that nothing was done: the good address is queued, and the
    // message counts the two that were not.
    void someRefusedAddressesAreReported()
    {
        const InstanceReply reply = deliver(InstanceRequest::opening(
            {QStringLiteral("https://example.test/a"), QStringLiteral("javascript:1"), QStringLiteral("ftp://x/y")}));
        QVERIFY(!reply.ok);
        QCOMPARE(reply.message, QStringLiteral("2 indirizzi non validi sono stati ignorati."));
        QCOMPARE(listed(), QStringList{QStringLiteral("https://example.test/a")});
    }

    void tooManyAddressesAreRefusedWhole()
    {
        QStringList many;
        // The "<=" makes one address more than the limit.
        for (int i = 0; i <= InstanceRequest::maximumURIs; ++i)
            many << QStringLiteral("https://example.test/%1").arg(i);
        const InstanceReply reply = deliver(InstanceRequest::opening(many));
        QVERIFY(!reply.ok);
        QVERIFY(listed().isEmpty());
        // Without the extra one the list is exactly at the limit, which must still be taken in
        // full.
        many.removeLast();
        QVERIFY(deliver(InstanceRequest::opening(many)).ok);
        QCOMPARE(listed().size(), InstanceRequest::maximumURIs);
    }

    // While an update is required no request may add work, but the main window is still shown
    // once.
    void requiredUpdateTakesNothing()
    {
        UpdateGate::Required required;
        required.minimumBuild = 999;
        m_gate->setRequired(required);
        const InstanceReply reply = deliver(InstanceRequest::opening({QStringLiteral("https://example.test/a")}));
        QVERIFY(!reply.ok);
        QVERIFY(listed().isEmpty());
        QCOMPARE(m_windows->mainWindowShown, 1);
    }

    void activationShowsTheMainWindow()
    {
        QVERIFY(deliver(InstanceRequest::activation()).ok);
        QCOMPARE(m_windows->mainWindowShown, 1);
        QVERIFY(m_windows->mainWindowRequested());
    }

    // Addresses are picked out of running text: the mailto address is passed over without failing
    // the request, and the full stop after "v2" is not part of its address.
    void textActionQueuesItsAddresses()
    {
        QVERIFY(deliver(InstanceRequest::actionNamed(QStringLiteral("text"),
                                                     {QStringLiteral("guarda https://example.test/v1 e poi "
                                                                     "mailto:x@y https://example.test/v2.")}))
                    .ok);
        QCOMPARE(listed(), (QStringList{QStringLiteral("https://example.test/v2"), QStringLiteral("https://example.test/v1")}));
        QCOMPARE(m_windows->mainWindowShown, 1);

        // Text without any address goes to the sheet as it is, even though the setting is off, so
        // that the user can correct it.
        QVERIFY(deliver(InstanceRequest::actionNamed(QStringLiteral("text"), {QStringLiteral("nessun indirizzo")})).ok);
        QCOMPARE(m_model->addSheetText(), std::optional<QString>(QStringLiteral("nessun indirizzo")));

        // The sheet in use keeps its text: another waits for it.
        QVERIFY(deliver(InstanceRequest::actionNamed(QStringLiteral("text"), {QStringLiteral("un altro testo")})).ok);
        QCOMPARE(m_model->addSheetText(), std::optional<QString>(QStringLiteral("nessun indirizzo")));
        QCOMPARE(m_model->addresses().waitingAddresses(), QStringList{QStringLiteral("un altro testo")});
        m_model->addresses().closeSheet();
        QTRY_COMPARE(m_model->addSheetText(), std::optional<QString>(QStringLiteral("un altro testo")));
    }

    // What a request hands over is on disk before it is answered: a kill
    // right after the answer (which runs no more of the application: the
    // next start reads the store while this model is still alive) loses
    // none of it. Once the work is done, each address is where it goes:
    // the sheet keeps its page in the store, the queue in its saved list.
    void anAnsweredRequestIsOnDiskAtOnce_data()
    {
        // Each row follows one request through two moments: what the store holds at the answer,
        // and where its addresses are after the work.
        QTest::addColumn<InstanceRequest>("request");
        QTest::addColumn<bool>("analyzeFirst");
        QTest::addColumn<QStringList>("stored");    // at the answer
        QTest::addColumn<QStringList>("remaining"); // once the work is done
        QTest::addColumn<QStringList>("queued");    // in the saved list, top first
        const QString a = QStringLiteral("http://127.0.0.1:9/a?x=1&y=2");
        const QString b = QStringLiteral("https://example.test/b");
        const QString words = QStringLiteral("il video di ieri");
        // The sheet's page stays in the store after the work, since a page in an open sheet has
        // not been queued yet.
        QTest::newRow("one page for the sheet") << InstanceRequest::opening({link(a)}) << true << QStringList{a}
                                                << QStringList{a} << QStringList();
        // Two pages skip the sheet even with the setting on, so the store ends empty and both are
        // in the saved list, the later one on top.
        QTest::newRow("pages for the queue") << InstanceRequest::opening({a, link(b)}) << true << QStringList{a, b}
                                             << QStringList() << QStringList{b, a};
        QTest::newRow("text without an address")
            << InstanceRequest::actionNamed(QStringLiteral("text"), {words}) << false << QStringList{words}
            << QStringList{words} << QStringList();
        QTest::newRow("text with addresses")
            << InstanceRequest::actionNamed(QStringLiteral("text"), {QStringLiteral("vedi ") + a + u' ' + b}) << false
            << QStringList{a, b} << QStringList() << QStringList{b, a};
    }

    void anAnsweredRequestIsOnDiskAtOnce()
    {
        QFETCH(InstanceRequest, request);
        QFETCH(bool, analyzeFirst);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, remaining);
        QFETCH(QStringList, queued);
        q->defaults->setBoolean(SettingsKey::analyzeBeforeDownload, analyzeFirst);
        QTemporaryDir folder;
        const QString store = folder.filePath(QString::fromLatin1(AddressRouter::storeName));
        // A model of its own with a store file; the fixture's model is left out of this test.
        AppModel::Collaborators collaborators = AppTest::collaborators(*q, m_upkeep, *m_gate, *m_windows, *m_dialog);
        collaborators.waitingStore = store;
        AppModel model(collaborators);
        IncomingRequests requests(model);
        QSignalSpy handled(&requests, &IncomingRequests::handled);

        // Called directly and not through deliver(), which would run the event loop. The checks up
        // to the wait must see the disk as it is at the moment of the answer.
        const InstanceReply reply = requests.handle(request);
        QVERIFY2(reply.ok, qPrintable(reply.message));
        QCOMPARE(AddressRouter::readStore(store), stored);
        // A second model on the same file plays the next start of the application, while the first
        // one is still alive.
        QCOMPARE(AppModel(collaborators).addresses().waitingAddresses(), stored);

        // This waits for a signal that has yet to come, so it also shows that the work is done
        // after the answer and not within handle().
        QVERIFY(handled.wait(5000));
        QCOMPARE(AddressRouter::readStore(store), remaining);
        QStringList saved;
        // Read through a store object of its own, so the list comes from disk and not from the
        // running queue.
        for (const DownloadItem::Record &record : DownloadListStore({}, q->support()).load())
            saved << record.sourceURL.text();
        QCOMPARE(saved, queued);
    }

    // A store with no room refuses a request with a reason, keeps what it
    // had, and the request does nothing. A "mivelo://browse" link takes its
    // request to the built-in browser, where nothing waits for the sheet:
    // the store, full or not, neither refuses nor keeps it.
    void aFullStoreRefusesTheRequest_data()
    {
        // A row with no "browsed" page expects a refusal; with one, it expects success and a
        // browser on that page.
        QTest::addColumn<InstanceRequest>("request");
        QTest::addColumn<QString>("browsed");
        const QString page = QStringLiteral("https://example.test/nuova");
        const QString browse = *HandOff::url(HandOff::Host::browse, page);
        QTest::newRow("open") << InstanceRequest::opening({page}) << QString();
        QTest::newRow("text") << InstanceRequest::actionNamed(QStringLiteral("text"), {QStringLiteral("altre parole")})
                              << QString();
        QTest::newRow("a browse link") << InstanceRequest::opening({browse}) << page;
        // The other page is lost to the browse link here too: it is neither stored nor queued.
        QTest::newRow("a browse link among pages")
            << InstanceRequest::opening({QStringLiteral("https://example.test/altra"), browse}) << page;
    }

    void aFullStoreRefusesTheRequest()
    {
        QFETCH(InstanceRequest, request);
        QFETCH(QString, browsed);
        q->defaults->setBoolean(SettingsKey::analyzeBeforeDownload, true);
        QTemporaryDir folder;
        const QString store = folder.filePath(QString::fromLatin1(AddressRouter::storeName));
        QJsonArray full;
        // Fills the store exactly to its limit, so that a single further entry has no room.
        for (int n = 0; n < AddressRouter::storeReadLimit; ++n)
            full.append(QStringLiteral("https://example.test/%1").arg(n));
        const QByteArray contents = QJsonDocument(full).toJson(QJsonDocument::Compact);
        {
            // The block closes the file, which writes out its buffer before the model reads it.
            QFile file(store);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        AppModel::Collaborators collaborators = AppTest::collaborators(*q, m_upkeep, *m_gate, *m_windows, *m_dialog);
        collaborators.waitingStore = store;
        AppModel model(collaborators);
        // Takes up the stored addresses: the first opens in the sheet and the others wait.
        model.addresses().resume();
        IncomingRequests requests(model);
        QSignalSpy handled(&requests, &IncomingRequests::handled);

        const InstanceReply reply = requests.handle(request);
        if (browsed.isEmpty()) {
            QCOMPARE(reply, InstanceReply::failure(AddressRouter::fullStoreMessage()));
            // Gives work started by mistake the time to run; a refused request must not even send
            // the signal.
            QTest::qWait(20);
            QCOMPARE(handled.count(), 0);
            QVERIFY(m_windows->browsers.isEmpty());
        } else {
            QCOMPARE(reply, InstanceReply::success());
            QTRY_COMPARE(handled.count(), 1);
            QCOMPARE(m_windows->browsers.size(), 1);
            QCOMPARE(m_windows->browsers.constFirst().first, std::optional<QUrl>(QUrl(browsed)));
        }
        // Compared byte for byte, so the store may be neither changed nor rewritten in another
        // form.
        QCOMPARE(QueueTest::readAll(store), contents);
        QCOMPARE(model.addSheetText(), std::optional<QString>(QStringLiteral("https://example.test/0")));
        // One less than the limit, because address 0 is in the sheet; the file still holds it
        // along with the rest.
        QCOMPARE(model.addresses().waitingAddresses().size(), AddressRouter::storeReadLimit - 1);
        QVERIFY(q->manager->items().isEmpty());
        QCOMPARE(m_windows->mainWindowShown, 0);
    }

    void actionsAreCheckedByName()
    {
        const InstanceReply unknown = deliver(InstanceRequest::actionNamed(QStringLiteral("format-disk")));
        QVERIFY(!unknown.ok);
        // An action nobody knows is marked apart from one that fails, as with "text" below, which
        // is known but refused without parameters.
        QVERIFY(unknown.unknownAction);
        QCOMPARE(unknown.message, QStringLiteral("Mivelo non conosce l'azione \"format-disk\"."));
        QVERIFY(!deliver(InstanceRequest::actionNamed(QStringLiteral("text"))).ok);

        DownloadItem *item = q->startHeld(QStringLiteral("a"));
        QVERIFY(item);
        QVERIFY(deliver(InstanceRequest::actionNamed(QStringLiteral("pause-all"))).ok);
        // Polled for, because the download may need some time to stop after the request has been
        // answered.
        QTRY_VERIFY(item->state().is(DownloadState::paused));
        QVERIFY(deliver(InstanceRequest::actionNamed(QStringLiteral("resume-all"))).ok);
        QVERIFY(!item->state().is(DownloadState::paused));

        // A handler set under a name receives the request's parameters, and its reply is passed
        // back unchanged: "x" comes back as "ok x".
        m_incoming->setAction(QStringLiteral("download"), [](const QStringList &parameters) {
            return InstanceReply::success(QStringLiteral("ok ") + parameters.join(u' '));
        });
        QCOMPARE(deliver(InstanceRequest::actionNamed(QStringLiteral("download"), {QStringLiteral("x")})),
                 InstanceReply::success(QStringLiteral("ok x")));
    }
};

// The class with Q_OBJECT is defined in a source file, so its generated moc code has to be
// included after it.
MIVELO_TEST_MAIN(TestIncomingRequests)
#include "tst_IncomingRequests.moc"
