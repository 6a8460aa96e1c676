/*
 * Drives the shortcut actions against an AppModel built on a test queue, and compares both the
 * returned Result and what changed behind it. Each test starts with init, which builds a fresh
 * queue, gate, recording windows, model and actions; the actions hold no copy of that state but
 * work through the model. Addresses go in as plain text or inside a "mivelo" link, and the effects
 * are read back from the queue, the add sheet and the recorded windows. A closed gate has to turn
 * away the address actions before they touch any of these, while pausing and resuming pass.
 */
#include "app/shell/AddressRouter.h"
#include "app/shell/AppModel.h"
#include "app/shell/AppModelFixture.h"
#include "app/shell/ShortcutActions.h"
#include "app/updates/UpdateGate.h"
#include "app/shell/WindowActions.h"
#include "base/ChoiceDialog.h"
#include "model/DownloadItem.h"
#include "queue/DownloadListStore.h"
#include "queue/QueueFixture.h"
#include "support/QuietUpkeep.h"
#include "support/RecordingWindows.h"
#include "support/TestMain.h"
#include "tools/ComponentCheck.h"
#include "tools/ToolUpkeep.h"

using QueueTest::Queue;
using Result = ShortcutActions::Result;

namespace {

using TestSupport::RecordingWindows;

// Answers 0 at once, so no test can hang waiting for a user to choose.
class NoDialog final : public ChoiceDialog
{
protected:
    int ask(const QString &, const QString &, const QList<Choice> &) override { return 0; }
};

class NoCheck final : public ComponentCheck
{
public:
    void runIfNeeded() override {}
};

// Encodes reserved characters too, so an address with its own query survives as one "url" value:
// "a?b=1&c=%41" becomes "a%3Fb%3D1%26c%3D%2541". Left raw, the "&" would end the value early and
// "%41" would be decoded to "A".
QString encoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// The expected answers are compared whole, message included, so changing one of these texts in the
// application fails the tests here.
const Result updateRequired{false, QStringLiteral("Prima aggiorna Mivelo: è disponibile un aggiornamento obbligatorio.")};
const Result notAPage{false, QStringLiteral("Non è l'indirizzo di una pagina web.")};
const Result added{true, QStringLiteral("Download aggiunto a Mivelo.")};

} // namespace

class TestShortcutActions : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Queue> q;
    std::unique_ptr<UpdateGate> m_gate;
    std::unique_ptr<RecordingWindows> m_windows;
    NoDialog m_dialog;
    NoCheck m_check;
    TestSupport::QuietUpkeep m_upkeep;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<ShortcutActions> m_actions;

    // Lists the queued addresses in queue order, so one comparison shows both an unwanted extra
    // item and a changed address.
    QStringList sources() const
    {
        QStringList list;
        for (const DownloadItem *item : q->manager->items())
            list << item->sourceURL().text();
        return list;
    }

    // The tests depend on a requirement being present; none of them reads the version or the
    // numbers given here.
    void closeGate() { m_gate->setRequired(UpdateGate::Required{QStringLiteral("2.0"), 200, 150, {}, {}}); }

private slots:
    void init()
    {
        q = std::make_unique<Queue>();
        q->make();
        m_gate = std::make_unique<UpdateGate>();
        m_windows = std::make_unique<RecordingWindows>();
        // The collaborators are passed as references, so the queue, gate and windows have to exist
        // before the model is built.
        m_model = std::make_unique<AppModel>(AppTest::collaborators(*q, m_upkeep, *m_gate, *m_windows, m_dialog, m_check));
        m_actions = std::make_unique<ShortcutActions>(*m_model);
    }

    void cleanup()
    {
        // Goes from user to used: the actions refer to the model and the model to the queue. The
        // gate and the windows stay until the next init replaces them, when no model refers to
        // them any more.
        m_actions.reset();
        m_model.reset();
        q.reset();
    }

    // The address as written, or the page a "mivelo" link carries; anything
    // else refused.
    void validation_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected"); // null: refused

        // The query holds "&", "=" and an escaped letter, so a link row passes only if the address
        // is decoded exactly once; a second decoding would turn "%41" into "A".
        const QString page = QStringLiteral("http://127.0.0.1:8000/a?b=1&c=%41");
        QTest::newRow("web address as written") << page << page;
        QTest::newRow("capital scheme") << QStringLiteral("HTTPS://Example.org/V") << QStringLiteral("HTTPS://Example.org/V");
        QTest::newRow("download link") << QStringLiteral("mivelo://download?url=") + encoded(page) << page;
        QTest::newRow("browse link") << QStringLiteral("mivelo://browse?url=") + encoded(page) << page;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << QString();
        QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << QString();
        QTest::newRow("option") << QStringLiteral("--exec") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("link to a file") << QStringLiteral("mivelo://download?url=") + encoded(QStringLiteral("file:///x"))
                                        << QString();
    }
    void validation()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        const ShortcutActions::Validated validated = m_actions->validatedIntentURL(address);
        // Tests for null rather than empty, matching the QString() that the refused rows carry.
        // The error text is compared only for these rows.
        if (expected.isNull()) {
            QCOMPARE(validated.address, std::nullopt);
            QCOMPARE(validated.error, notAPage.message);
        } else {
            QCOMPARE(validated.address, std::optional<QString>(expected));
        }
    }

    void download()
    {
        const QString page = QStringLiteral("http://127.0.0.1:8000/a");
        // The answer comes back while the item is still being analysed, so it confirms the adding
        // and not the download itself.
        QCOMPARE(m_actions->downloadVideo(page), added);
        // In the saved list by the answer: a kill right after it loses nothing.
        const QList<DownloadItem::Record> saved = DownloadListStore({}, q->support()).load();
        // The size is compared first because a failed QCOMPARE leaves the test, which keeps
        // constFirst away from an empty list.
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.constFirst().sourceURL.text(), page);
        // Already there and unfinished: nothing more, the same answer.
        QCOMPARE(m_actions->downloadVideo(QStringLiteral("mivelo://download?url=") + encoded(page)), added);
        QCOMPARE(sources(), QStringList{page});
        QVERIFY(q->manager->items().constFirst()->state().is(DownloadState::analyzing));
        // Neither the add sheet nor a window.
        QCOMPARE(m_model->addSheetText(), std::nullopt);
        QCOMPARE(m_windows->mainWindowShown, 0);

        QCOMPARE(m_actions->downloadVideo(QStringLiteral("file:///etc/passwd")), notAPage);
        QCOMPARE(sources(), QStringList{page});
    }

    void choose()
    {
        // A sheet opened to download an item again, its field cleared by
        // the user: the chosen page fills it and replaces nothing.
        DownloadItem *old = q->add(QStringLiteral("vecchio"));
        m_model->downloadAgain({old});
        QCOMPARE(m_model->replacingItemID(), std::optional<QUuid>(old->id()));
        // Clearing the text leaves the sheet open, so the chosen page meets a sheet that still
        // belongs to the old item. Its replacing id must go, or confirming the new page would
        // replace that item.
        m_model->addresses().editSheet(QString());
        const QString page = QStringLiteral("https://example.org/watch?v=1");
        QCOMPARE(m_actions->chooseDownload(QStringLiteral("mivelo://browse?url=") + encoded(page)), Result{});
        QCOMPARE(m_windows->mainWindowShown, 1);
        QVERIFY(m_windows->mainWindowRequested());
        QCOMPARE(m_model->addSheetText(), std::optional<QString>(page));
        QCOMPARE(m_model->replacingItemID(), std::nullopt);
        QCOMPARE(q->manager->items(), QList<DownloadItem *>{old});
    }

    void browse()
    {
        QCOMPARE(m_actions->openInBrowser(QStringLiteral("HTTP://127.0.0.1/x")), Result{});
        QCOMPARE(m_windows->browsers.size(), 1);
        QCOMPARE(m_windows->browsers[0].first, std::optional<QUrl>(QUrl(QStringLiteral("http://127.0.0.1/x"))));
        QVERIFY(m_windows->browsers[0].second);
        QCOMPARE(m_actions->openInBrowser(QStringLiteral("ftp://127.0.0.1/x")), notAPage);
        QCOMPARE(m_windows->browsers.size(), 1);
    }

    // While an update is required the address actions change nothing; pause
    // and resume still work.
    void updateRequiredGate()
    {
        closeGate();
        // A valid page, so the refusals below can come only from the gate and not from the address
        // check.
        const QString page = QStringLiteral("http://127.0.0.1:8000/a");
        QCOMPARE(m_actions->downloadVideo(page), updateRequired);
        QCOMPARE(m_actions->chooseDownload(page), updateRequired);
        QCOMPARE(m_actions->openInBrowser(page), updateRequired);
        QVERIFY(q->manager->items().isEmpty());
        QCOMPARE(m_model->addSheetText(), std::nullopt);
        QCOMPARE(m_windows->mainWindowShown, 0);
        QVERIFY(m_windows->browsers.isEmpty());
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments. The queue is empty here, so the answer doesn't depend on anything having been
        // paused.
        QCOMPARE(m_actions->pauseAll(), (Result{true, QStringLiteral("Download messi in pausa.")}));
        QCOMPARE(m_actions->resumeAll(), (Result{true, QStringLiteral("Download ripresi.")}));
    }

    void pauseAndResume()
    {
        DownloadItem *item = q->startHeld(QStringLiteral("a"));
        QVERIFY(item);
        // Closed only after the download has started, so pausing and resuming are tried on a
        // running item under a required update.
        closeGate();
        QCOMPARE(m_actions->pauseAll(), (Result{true, QStringLiteral("Download messi in pausa.")}));
        // Polled because the item may reach the paused state after pauseAll has answered. Leaving
        // that state is checked straight after resumeAll, without waiting.
        QTRY_VERIFY(item->state().is(DownloadState::paused));
        QCOMPARE(m_actions->resumeAll(), (Result{true, QStringLiteral("Download ripresi.")}));
        QVERIFY(!item->state().is(DownloadState::paused));
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// below it.
MIVELO_TEST_MAIN(TestShortcutActions)
#include "tst_ShortcutActions.moc"
