/*
 * Exercises how the application model turns raw text, links and pasteboard data into web
 * addresses, and where it then sends them: the add sheet, the download queue or the browser. Pure
 * parsing is tested through static functions, while routing, duplicate questions, picks from the
 * browser and start-up run on a model built afresh for each test. That model gets scripted or
 * recording doubles in place of dialogs, windows, files and tools, so a test sets answers or the
 * gate first, calls the model, then reads what the doubles noted. The start-up work and the
 * queue's scheduling write to one shared log, which is how their relative order can be checked.
 */
#include "app/shell/AddressRouter.h"
#include "app/shell/AppModel.h"
#include "analysis/ExtractionService.h"
#include "app/shell/AppModelFixture.h"
#include "base/ChoiceDialog.h"
#include "app/updates/UpdateGate.h"
#include "app/shell/WindowActions.h"
#include "platform/FileManager.h"
#include "queue/QueueFixture.h"
#include "support/Await.h"
#include "support/DataRows.h"
#include "support/RecordingFiles.h"
#include "support/TestMain.h"
#include "tools/ComponentCheck.h"
#include "tools/ToolUpkeep.h"

#include <QCoro/QCoroSignal>
#include <QMimeData>
#include <QSignalSpy>

using QueueTest::Queue;
using namespace std::chrono_literals;

namespace {

// Answers every question with the next scripted answer (0 when none is left)
// and records the questions.
class ScriptedChoiceDialog final : public ChoiceDialog
{
public:
    // One recorded call of ask(). ask() fills it by position with a braced list, so the order of
    // the fields has to match that list.
    struct Question
    {
        QString title;
        QString message;
        QList<Choice> choices;
        // The number of items in the list when it was asked.
        qsizetype itemCount = 0;
    };

    // Consumed from the front, one per question, so a test lists them in the order in which the
    // questions will come.
    QList<int> answers;
    QList<Question> questions;
    // Optional: ask() records 0 while it is unset. init() points it at the current queue, which
    // lets a test tell whether items were added before or after a question.
    std::function<qsizetype()> itemCount;

protected:
    // The scripted number goes back without a range check, so a test can hand the caller an index
    // that matches none of the choices.
    int ask(const QString &title, const QString &message, const QList<Choice> &choices) override
    {
        questions.append({title, message, choices, itemCount ? itemCount() : 0});
        // The fallback 0 is the index of the first choice. In the duplicate question that is
        // "Scarica di nuovo", so an unscripted question lets the download go ahead; tests that
        // expect silence therefore check that questions is empty.
        return answers.isEmpty() ? 0 : answers.takeFirst();
    }
};

// Counts the requests without checking anything. The count shows which paths ask for the check and
// which stop before it, as a closed update gate does.
class CountingComponentCheck final : public ComponentCheck
{
public:
    int runs = 0;
    void runIfNeeded() override { ++runs; }
};

// Records the start-up work in one log with the queue's scheduling; the tool
// detection waits until released.
class RecordingUpkeep final : public QObject, public ToolUpkeep
{
    Q_OBJECT

public:
    // Held by reference, so the list has to outlive this object. In TestAppModel it is a member
    // declared before the upkeep and is therefore destroyed after it.
    QStringList &log;
    // Remembers a release that came before refresh(). The signal alone would be lost with nobody
    // waiting for it, and a later refresh() would then wait for good.
    bool refreshReleased = false;

    explicit RecordingUpkeep(QStringList &log) : log(log) {}

    // A QCoro task starts running at the call, so "refresh" is in the log as soon as this returns.
    // "refresh done" follows at once if already released, otherwise after the signal; the gap
    // between the two is where a test can look at a half-finished start-up.
    QCoro::Task<void> refresh() override
    {
        log << QStringLiteral("refresh");
        if (!refreshReleased)
            co_await qCoro(this, &RecordingUpkeep::released);
        log << QStringLiteral("refresh done");
    }
    // Finishes without suspending. The co_return is what makes the body a coroutine, and so able
    // to return a Task without building one by hand.
    QCoro::Task<void> prepareAtLaunch() override
    {
        log << QStringLiteral("prepareAtLaunch");
        co_return;
    }
    QCoro::Task<void> autoUpdateIfDue() override
    {
        log << QStringLiteral("autoUpdateIfDue");
        co_return;
    }

    // Lets a waiting refresh() go on and keeps later ones from waiting. The flag is set before the
    // signal so that a refresh() started in response to it does not wait for a signal already
    // sent.
    void release()
    {
        refreshReleased = true;
        emit released();
    }

signals:
    void released();
};

QString encoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// An address that nests `depth` "mivelo" links around a web address.
QString nested(int depth)
{
    // Depth 0 gives this address unwrapped.
    QString address = QStringLiteral("https://example.com/v");
    // Each pass encodes the whole previous address, its percent signs included. With depth 2 the
    // inner "://" has gone from "%3A%2F%2F" to "%253A%252F%252F", so one round of decoding exposes
    // just one more link.
    for (int i = 0; i < depth; ++i)
        address = QStringLiteral("mivelo://download?url=") + encoded(address);
    return address;
}

// Converts with the model's own fullText, so parsed addresses can be compared as plain strings, in
// order and with any repeats showing.
QStringList texts(const QList<QUrl> &urls)
{
    QStringList list;
    for (const QUrl &url : urls)
        list << AppModel::fullText(url);
    return list;
}

// Builds pasteboard contents with either part left out: an empty list sets no addresses and
// nullopt sets no text, which differs from setting an empty text. The two parts are stored under
// different formats, so both can be present at once. The caller owns the result and has to keep it
// alive while the model reads the raw pointer.
std::unique_ptr<QMimeData> pasteboard(const QList<QUrl> &urls, const std::optional<QString> &text)
{
    auto data = std::make_unique<QMimeData>();
    if (!urls.isEmpty())
        data->setUrls(urls);
    if (text)
        data->setText(*text);
    return data;
}

} // namespace

// The test class. Members used here but not declared here, such as the model, the gate and the
// windows, come from the fixture base. QObject has to stay the first base for moc. Qt Test calls
// init() and cleanup() around each test function, and around each data row, so no state carries
// over between rows.
class TestAppModel : public QObject, AppTest::ModelFixture
{
    Q_OBJECT

private:
    // Written by the upkeep double and by the queue's hook set in init(), so entries from both
    // stand in the order in which they happened.
    QStringList m_log;
    // The test owns the doubles and the model is handed the objects themselves, so they have to
    // stay alive until the model is gone; cleanup() resets the model first for that reason.
    std::unique_ptr<RecordingUpkeep> m_upkeep;
    std::unique_ptr<CountingComponentCheck> m_check;
    std::unique_ptr<ScriptedChoiceDialog> m_dialog;
    std::unique_ptr<TestSupport::RecordingFiles> m_files;

    AppModel &model() { return *m_model; }
    // Looks the manager up on each call, so it also follows a manager that a test has rebuilt.
    DownloadManager &downloads() { return *q->manager; }

    // A model on the test's queue and doubles.
    std::unique_ptr<AppModel> makeModel()
    {
        // Uses whatever queue and doubles are in place at the time of the call. A test that
        // rebuilds the queue has to call this again to get a model on the new one.
        return std::make_unique<AppModel>(
            AppTest::collaborators(*q, *m_upkeep, *m_gate, *m_windows, *m_dialog, *m_check));
    }

    // Writes to the queue fixture's own defaults. With the setting on, a single address opens the
    // add sheet; with it off, the address is queued directly.
    void setAnalyzeFirst(bool on) { q->defaults->setBoolean(SettingsKey::analyzeBeforeDownload, on); }

    // Source addresses in list order. New downloads go on top, so the last one added comes first.
    QStringList sourceTexts()
    {
        QStringList list;
        for (const DownloadItem *item : downloads().items())
            list << AppModel::fullText(item->sourceURL());
        return list;
    }

    // A completed download of NAME whose file exists.
    DownloadItem *completedDownload(const QString &name)
    {
        q->useFakeEngine();
        DownloadItem *item = q->add(name);
        // Runs the event loop until the fake engine has finished or the wait times out. QVERIFY
        // cannot be used here, as it returns without a value, so a timeout gives nullptr and each
        // caller has to check for it.
        if (!QTest::qWaitFor([item] { return item->state().is(DownloadState::completed); }))
            return nullptr;
        return item;
    }

private slots:
    // Builds from the bottom up: queue fixture and doubles, then the manager with its hooks, then
    // the model, which needs all of them.
    void init()
    {
        q = std::make_unique<Queue>();
        m_log.clear();
        // The log is cleared just before, so entries from the previous test cannot be counted in
        // this one.
        m_upkeep = std::make_unique<RecordingUpkeep>(m_log);
        m_gate = std::make_unique<UpdateGate>();
        m_check = std::make_unique<CountingComponentCheck>();
        m_windows = std::make_unique<TestSupport::RecordingWindows>();
        m_dialog = std::make_unique<ScriptedChoiceDialog>();
        m_files = std::make_unique<TestSupport::RecordingFiles>();

        DownloadManager::Hooks hooks;
        // The active count itself is ignored. The call is logged because it shows when the queue
        // scheduled its work, relative to the upkeep steps.
        hooks.showActiveCount = [this](int) { m_log << QStringLiteral("schedule"); };
        // A plain pointer that leaves ownership with the test. Folder reveals asked of the manager
        // end up in m_files, which cleanup() leaves alive while the queue is torn down.
        hooks.fileManager = m_files.get();
        q->make(hooks);
        // Evaluated at the moment of each question, not here, so it gives the size of the list at
        // that moment.
        m_dialog->itemCount = [this] { return downloads().items().size(); };
        m_model = makeModel();
    }

    // Tears down users before what they use: the model, then the queue, then the upkeep. The
    // remaining doubles stay until the next init() replaces them, when no model refers to them any
    // more.
    void cleanup()
    {
        m_model.reset();
        q.reset();
        m_upkeep.reset();
    }

    // Checks that the shared model registers default values on first use. It is the first test
    // because Qt Test runs them in order of declaration: once anything has called shared(), the
    // value is registered for the whole process and the opening check would fail.
    void sharedModelRegistersTheDefaultsFirst()
    {
        const QString key = QString(SettingsKey::analyzeBeforeDownload);
        QVERIFY(!UserDefaults::standard().boolean(key));
        AppModel &shared = AppModel::shared();
        QVERIFY(UserDefaults::standard().boolean(key));
        // A second call has to give the same object, not another model with a queue of its own.
        QCOMPARE(&AppModel::shared(), &shared);
        // The extraction service has to work on the very engine the model exposes, so the identity
        // of the objects is compared.
        QCOMPARE(&shared.extraction().engine(), &shared.engine());
        QVERIFY(shared.downloads().items().isEmpty());
        // Creating the shared model must not start anything: its list is empty and bootstrap() has
        // not run.
        QVERIFY(!shared.bootstrapped());
        QCOMPARE(&shared.updateGate(), &UpdateGate::shared());
        QVERIFY(!shared.updateGate().isClosed());
    }

    // --- Addresses -------------------------------------------------------------

    void normalizedURL_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected"); // null: none

        // Contains both "?" and "&", so rows that embed it show whether the target's own query
        // survives.
        const QString web = QStringLiteral("https://example.com/watch?v=1&t=2");
        QTest::addRow("web address") << web << web;
        QTest::addRow("http") << QStringLiteral("http://example.com") << QStringLiteral("http://example.com");
        QTest::addRow("scheme in capitals kept as written")
            << QStringLiteral("HTTPS://Example.com/Video") << QStringLiteral("HTTPS://Example.com/Video");
        // Both this address and "http:path" have an accepted scheme. They are refused because they
        // name no host.
        QTest::addRow("http without host") << QStringLiteral("http:///path") << QString();
        QTest::addRow("http without slashes") << QStringLiteral("http:path") << QString();
        QTest::addRow("ftp") << QStringLiteral("ftp://example.com/a.mp4") << QString();
        QTest::addRow("file") << QStringLiteral("file:///home/me/a.mp4") << QString();
        QTest::addRow("javascript") << QStringLiteral("javascript:alert(1)") << QString();
        QTest::addRow("no scheme") << QStringLiteral("example.com/video") << QString();
        QTest::addRow("empty") << QStringLiteral("") << QString();

        // This row and the next two differ just in the host part, which makes no difference to the
        // target found.
        QTest::addRow("download link") << QStringLiteral("mivelo://download?url=") + encoded(web) << web;
        QTest::addRow("browse link") << QStringLiteral("mivelo://browse?url=") + encoded(web) << web;
        QTest::addRow("any other host") << QStringLiteral("mivelo://whatever?url=") + encoded(web) << web;
        QTest::addRow("url item after another item")
            << QStringLiteral("mivelo://download?src=share&url=") + encoded(web) << web;
        QTest::addRow("unencoded target with its own query")
            << QStringLiteral("mivelo://download?url=") + web << web;
        // A URL parser assigns "#t=30" to the outer link. It has to be given back to the target,
        // since the target was not encoded.
        QTest::addRow("unencoded target with a fragment")
            << QStringLiteral("mivelo://download?url=https://example.com/a#t=30")
            << QStringLiteral("https://example.com/a#t=30");
        QTest::addRow("unencoded target with query and fragment")
            << QStringLiteral("mivelo://download?url=https://example.com/a?b=1&c=2#x")
            << QStringLiteral("https://example.com/a?b=1&c=2#x");
        // The raw text after "url=" is a relative address that gives nothing:
        // the decoded item is taken instead of dropping the link.
        QTest::addRow("encoded target followed by an item of the link")
            << QStringLiteral("mivelo://download?url=") + encoded(web) + QStringLiteral("&source=share") << web;
        // The opposite of the unencoded case: an encoded target is complete in itself, so "#top"
        // belongs to the link and is dropped.
        QTest::addRow("encoded target and a fragment of the link")
            << QStringLiteral("mivelo://download?url=") + encoded(web) + QStringLiteral("#top") << web;
        // Without a query, the address is what follows the scheme. This row and the next two show
        // that two, three or no slashes before it give the same result.
        QTest::addRow("no query, slashes") << QStringLiteral("mivelo://https://example.com/v")
                                           << QStringLiteral("https://example.com/v");
        QTest::addRow("no query, no slashes") << QStringLiteral("mivelo:https://example.com/v")
                                              << QStringLiteral("https://example.com/v");
        QTest::addRow("no query, three slashes") << QStringLiteral("mivelo:///https://example.com/v")
                                                 << QStringLiteral("https://example.com/v");
        QTest::addRow("no query, no web address") << QStringLiteral("mivelo://download") << QString();
        // An item without "=", an item with an empty value and no such item at all have to end
        // alike, with no address.
        QTest::addRow("bare url item") << QStringLiteral("mivelo://download?url") << QString();
        QTest::addRow("empty url item") << QStringLiteral("mivelo://download?url=") << QString();
        QTest::addRow("no url item") << QStringLiteral("mivelo://download?page=x") << QString();
        // Wrapping does not widen what is accepted: the target has to pass the same test as an
        // address given directly.
        QTest::addRow("url item of another scheme")
            << QStringLiteral("mivelo://download?url=") + encoded(QStringLiteral("ftp://example.com/a")) << QString();
        QTest::addRow("link inside a link") << nested(2) << QStringLiteral("https://example.com/v");
        // The application's scheme is matched by exact case, unlike "HTTPS" above, so this stays
        // an unknown scheme and gives nothing.
        QTest::addRow("scheme in capitals is not unwrapped")
            << QStringLiteral("MIVELO://download?url=") + encoded(web) << QString();
        QTest::addRow("deep nesting is unwrapped") << nested(20) << QStringLiteral("https://example.com/v");
        // One link more than the allowed number of steps. Using the constant keeps the row right
        // at the edge if the limit changes.
        QTest::addRow("nesting beyond the limit gives nothing")
            << nested(AppModel::maximumUnwrappingSteps + 1) << QString();
    }

    void normalizedURL()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        // Both forms are checked on the same input, so the text and the URL version cannot
        // disagree on what is accepted.
        const std::optional<QString> text = AppModel::normalizedAddress(address);
        const std::optional<QUrl> url = AppModel::normalizedURL(address);
        // The null string in the expected column stands for no result at all; an empty but
        // non-null string would be compared as an address.
        if (expected.isNull()) {
            QCOMPARE(text, std::nullopt);
            QCOMPARE(url, std::nullopt);
        } else {
            // The exact comparison of text is what shows that capitals are kept: QUrl lowers
            // scheme and host by itself, so the comparison below would miss a change there.
            QCOMPARE(text, std::optional<QString>(expected));
            QCOMPARE(url, std::optional<QUrl>(QUrl(expected)));
        }
    }

    void hugeLinkEndsWithoutExhaustingTheStack()
    {
        // Every step removes "mivelo:", so the unwrapping would go 100,000 deep.
        const QString link = TestSupport::repeated(QStringLiteral("mivelo:"), 100'000) + QStringLiteral("https://x.org");
        // The link is 700,013 characters long and ends in a valid web address. Getting nothing
        // back therefore shows that the step limit ended the unwrapping, not that there was no
        // address to find.
        QCOMPARE(AppModel::normalizedAddress(link), std::nullopt);
    }

    void urlsInText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        // The full stop that ends the sentence is not part of the second address.
        QTest::addRow("two addresses and punctuation")
            << QStringLiteral("Guarda https://example.com/a e poi https://example.com/b.")
            << QStringList{QStringLiteral("https://example.com/a"), QStringLiteral("https://example.com/b")};
        // The first occurrence decides the position, so the result is a, b.
        QTest::addRow("repeat left out")
            << QStringLiteral("https://example.com/a https://example.com/b https://example.com/a")
            << QStringList{QStringLiteral("https://example.com/a"), QStringLiteral("https://example.com/b")};
        // A closing bracket stays while it has a partner inside the address. "Foo_(bar))" has one
        // opening and two closing brackets, so the last one belongs to the sentence and is
        // dropped.
        QTest::addRow("brackets") << QStringLiteral("(vedi https://example.com/wiki/Foo_(bar))")
                                  << QStringList{QStringLiteral("https://example.com/wiki/Foo_(bar)")};
        QTest::addRow("quotes and angle brackets")
            << QStringLiteral("«https://example.com/a» <https://example.com/b>,\"https://example.com/c\"")
            << QStringList{QStringLiteral("https://example.com/a"), QStringLiteral("https://example.com/b"),
                           QStringLiteral("https://example.com/c")};
        // "!" could be part of a fragment, but at the very end it counts as punctuation.
        QTest::addRow("query and fragment kept") << QStringLiteral("link: https://example.com/w?v=1&t=2#x!")
                                                 << QStringList{QStringLiteral("https://example.com/w?v=1&t=2#x")};
        QTest::addRow("www without scheme") << QStringLiteral("su www.example.com/video, grazie")
                                            << QStringList{QStringLiteral("http://www.example.com/video")};
        QTest::addRow("application link unwrapped")
            << QStringLiteral("apri mivelo://download?url=") + encoded(QStringLiteral("https://example.com/v"))
            << QStringList{QStringLiteral("https://example.com/v")};
        QTest::addRow("other schemes dropped")
            << QStringLiteral("ftp://example.com/a file:///tmp/a.mp4 mailto:a@example.com") << QStringList();
        QTest::addRow("scheme without address") << QStringLiteral("https:// e basta") << QStringList();
        QTest::addRow("no address") << QStringLiteral("nessun indirizzo qui") << QStringList();
        QTest::addRow("empty") << QString() << QStringList();
    }

    void urlsInText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        // Compares whole lists, so the order and the removal of repeats are tested along with the
        // addresses.
        QCOMPARE(texts(AppModel::urlsInText(text)), expected);
    }

    void urlsFromPasteboard()
    {
        const QUrl file = QUrl::fromLocalFile(QStringLiteral("/home/me/film.mp4"));
        const QUrl web(QStringLiteral("https://example.com/a"));
        const QUrl other(QStringLiteral("ftp://example.com/b"));
        // Three rules in one call: local files come before web addresses whatever their order on
        // the pasteboard, the ftp address is dropped, and the text is not read when the address
        // list gave something.
        auto both = pasteboard({web, other, file}, QStringLiteral("https://example.com/ignored"));
        QCOMPARE(AppModel::urlsFromPasteboard(both.get()), (QList<QUrl>{file, web}));

        // Addresses of no use: the plain text is read.
        auto unusable = pasteboard({other}, QStringLiteral("vedi https://example.com/t"));
        QCOMPARE(AppModel::urlsFromPasteboard(unusable.get()), QList<QUrl>{QUrl(QStringLiteral("https://example.com/t"))});
        auto textOnly = pasteboard({}, QStringLiteral("https://example.com/t https://example.com/t"));
        QCOMPARE(AppModel::urlsFromPasteboard(textOnly.get()), QList<QUrl>{QUrl(QStringLiteral("https://example.com/t"))});
        auto empty = pasteboard({}, std::nullopt);
        QVERIFY(AppModel::urlsFromPasteboard(empty.get()).isEmpty());
        QVERIFY(AppModel::urlsFromPasteboard(nullptr).isEmpty());
    }

    // --- Receiving addresses -------------------------------------------------------

    void handleURLs_data()
    {
        // A row says what goes in, how the setting and the gate stand, and the one place where the
        // addresses should end up: sheet, browser or queue.
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<bool>("analyzeFirst");
        QTest::addColumn<bool>("gateClosed");
        QTest::addColumn<QString>("sheetText"); // null: no sheet
        QTest::addColumn<QString>("browser");   // null: none opened
        QTest::addColumn<QStringList>("items"); // source addresses, top first
        QTest::addColumn<int>("checks");

        const QString a = QStringLiteral("https://example.com/a");
        const QString b = QStringLiteral("https://example.com/b");
        const QString browseB = QStringLiteral("mivelo://browse?url=") + encoded(b);

        // A closed gate stops everything, the component check included, hence 0 checks here and 1
        // in the rows where it is open.
        QTest::addRow("update gate closed") << QStringList{a} << true << true << QString() << QString()
                                            << QStringList() << 0;
        QTest::addRow("gate closed, several") << QStringList{a, b} << false << true << QString() << QString()
                                              << QStringList() << 0;
        QTest::addRow("one address: the sheet opens") << QStringList{a} << true << false << a << QString()
                                                      << QStringList() << 1;
        QTest::addRow("one download link: the sheet opens on its target")
            << QStringList{QStringLiteral("mivelo://download?url=") + encoded(a)} << true << false << a << QString()
            << QStringList() << 1;
        QTest::addRow("one address without analysis first") << QStringList{a} << false << false << QString()
                                                            << QString() << QStringList{a} << 1;
        // Several addresses bypass the sheet even with analysis first turned on. The ftp one is
        // dropped, then a and b are added in turn, each on top, which leaves b, a.
        QTest::addRow("several addresses are queued, last on top")
            << QStringList{a, QStringLiteral("ftp://example.com/x"), b} << true << false << QString() << QString()
            << QStringList{b, a} << 1;
        // A repeat still counts when choosing between sheet and queue: one distinct address is
        // left, yet it is queued and the sheet stays closed.
        QTest::addRow("only the first of two equal addresses is queued")
            << QStringList{a, a} << true << false << QString() << QString() << QStringList{a} << 1;
        // A browse link takes over the whole batch wherever it stands: a and b are neither queued
        // nor shown in the sheet.
        QTest::addRow("browse link opens only the browser")
            << QStringList{a, browseB, b} << true << false << QString() << b << QStringList() << 1;
        // With the targetless browse link skipped, one address is left, so the batch is treated as
        // a single address and opens the sheet.
        QTest::addRow("browse link without target is passed over")
            << QStringList{QStringLiteral("mivelo://browse"), a} << true << false << a << QString() << QStringList()
            << 1;
        // QUrl lowers the host, so a check based on it would take this for a browse link. The
        // expected result needs the host compared as written.
        QTest::addRow("browse host in capitals is a download link")
            << QStringList{QStringLiteral("mivelo://BROWSE?url=") + encoded(b)} << true << false << b << QString()
            << QStringList() << 1;
        // The check runs before the addresses are looked at, so it counts even when nothing usable
        // comes out, and for an empty list too.
        QTest::addRow("nothing usable") << QStringList{QStringLiteral("ftp://x.org/a"), QStringLiteral("parole")}
                                        << true << false << QString() << QString() << QStringList() << 1;
        QTest::addRow("empty list") << QStringList() << true << false << QString() << QString() << QStringList() << 1;
    }

    void handleURLs()
    {
        QFETCH(QStringList, addresses);
        QFETCH(bool, analyzeFirst);
        QFETCH(bool, gateClosed);
        QFETCH(QString, sheetText);
        QFETCH(QString, browser);
        QFETCH(QStringList, items);
        QFETCH(int, checks);

        setAnalyzeFirst(analyzeFirst);
        if (gateClosed)
            closeGate();
        // Starts from a sheet that has been opened and closed, so text left over from "earlier"
        // would show up in rows that expect no sheet.
        model().addresses().openSheet(QStringLiteral("earlier"));
        model().addresses().closeSheet();

        model().addresses().handleURLs(addresses);

        QCOMPARE(model().addSheetText(), sheetText.isNull() ? std::nullopt : std::optional<QString>(sheetText));
        if (!sheetText.isNull())
            QCOMPARE(model().replacingItemID(), std::nullopt);
        QCOMPARE(m_windows->browsers.size(), browser.isNull() ? 0 : 1);
        if (!browser.isNull()) {
            QCOMPARE(m_windows->browsers.constFirst().first, std::optional<QUrl>(QUrl(browser)));
            QVERIFY(m_windows->browsers.constFirst().second);
        }
        QCOMPARE(sourceTexts(), items);
        for (const DownloadItem *item : downloads().items()) {
            // Items queued from a bare address have no candidate yet, which is why they begin in
            // the analyzing state.
            QCOMPARE(item->candidate(), std::nullopt);
            QVERIFY(item->state().is(DownloadState::analyzing));
        }
        QCOMPARE(m_check->runs, checks);
        // No download was there before: nothing is asked.
        QVERIFY(m_dialog->questions.isEmpty());
    }

    void duplicateQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("added");
        QTest::addColumn<bool>("revealed");
        QTest::addRow("download again") << 0 << true << false;
        QTest::addRow("show in the folder") << 1 << false << true;
        QTest::addRow("cancel") << 2 << false << false;
        // There are three choices, 0 to 2. The answer 7 is handled like 2, so an unexpected number
        // neither downloads nor reveals anything.
        QTest::addRow("an answer out of range counts as the last") << 7 << false << false;
    }

    void duplicateQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, added);
        QFETCH(bool, revealed);
        DownloadItem *done = completedDownload(QStringLiteral("clip"));
        QVERIFY(done);
        // The title contains markup, and the question has to carry it unchanged in its message.
        done->setTitle(QStringLiteral("Il <b>concerto</b>"));
        setAnalyzeFirst(true);
        // The address that completedDownload("clip") gave its item, so the model should recognize
        // it. The second address is new and must be queued whatever the answer to the first.
        const QString again = QStringLiteral("https://video.example.test/media/clip");
        const QString fresh = QStringLiteral("https://example.com/new");
        m_dialog->answers = {answer};

        model().addresses().handleURLs({again, fresh});

        QCOMPARE(m_dialog->questions.size(), 1);
        const ScriptedChoiceDialog::Question question = m_dialog->questions.constFirst();
        QCOMPARE(question.title, QStringLiteral("Hai già scaricato questo video."));
        QCOMPARE(question.message, QStringLiteral("Il <b>concerto</b>"));
        // The order of the choices gives the answers their meaning: 0 downloads again, 1 shows the
        // folder, 2 cancels.
        QCOMPARE(question.choices,
                 (QList<ChoiceDialog::Choice>{{QStringLiteral("Scarica di nuovo"), ChoiceDialog::Choice::Style::prominent},
                                              {QStringLiteral("Mostra nella cartella"), ChoiceDialog::Choice::Style::secondary},
                                              {QStringLiteral("Annulla"), ChoiceDialog::Choice::Style::secondary}}));
        // The last address of the batch ends up on top.
        QStringList expected{fresh};
        if (added)
            expected.append(again);
        // Answer 0 gives fresh, again and the old item; the other answers give fresh and the old
        // item. The old item has the same address as again, so the texts alone cannot tell these
        // apart, and the count below is needed as well.
        QCOMPARE(sourceTexts().mid(0, expected.size()), expected);
        QCOMPARE(downloads().items().size(), expected.size() + 1);
        QCOMPARE(m_files->revealed.size(), revealed ? 1 : 0);
        if (revealed)
            QCOMPARE(m_files->revealed.constFirst(), QList<QUrl>{*done->fileURL()});
    }

    void everyQuestionComesBeforeTheItems()
    {
        DownloadItem *first = completedDownload(QStringLiteral("one"));
        DownloadItem *second = completedDownload(QStringLiteral("two"));
        QVERIFY(first && second);
        const qsizetype before = downloads().items().size();
        // Both questions are answered with "download again", so both addresses are added in the
        // end.
        m_dialog->answers = {0, 0};
        model().addresses().handleURLs({QStringLiteral("https://video.example.test/media/one"),
                            QStringLiteral("https://video.example.test/media/two")});
        QCOMPARE(m_dialog->questions.size(), 2);
        QCOMPARE(m_dialog->questions.at(0).message, QStringLiteral("one"));
        QCOMPARE(m_dialog->questions.at(1).message, QStringLiteral("two"));
        // The list holds 2 items at the second question. It would hold 3 if the first address had
        // been queued right after its answer.
        QCOMPARE(m_dialog->questions.at(1).itemCount, before);
        QCOMPARE(downloads().items().size(), before + 2);
    }

    void missingFileAsksNothing()
    {
        DownloadItem *done = completedDownload(QStringLiteral("clip"));
        QVERIFY(done);
        // The item stays in the list as completed, but its file is gone. confirmDuplicate() then
        // returns true without asking, so the download may go ahead.
        QVERIFY(QFile::remove(done->fileURL()->toLocalFile()));
        QVERIFY(model().addresses().confirmDuplicate(QUrl(QStringLiteral("https://video.example.test/media/clip"))));
        QVERIFY(m_dialog->questions.isEmpty());
    }

    void handleText()
    {
        setAnalyzeFirst(true);
        // Text without any address still goes to the sheet as it is.
        model().addresses().handleText(QStringLiteral("solo parole"));
        QCOMPARE(model().addSheetText(), std::optional<QString>(QStringLiteral("solo parole")));
        QCOMPARE(model().replacingItemID(), std::nullopt);

        model().addresses().closeSheet();
        // Two addresses in the text follow the same path as a batch of links: they are queued, the
        // last on top, and the sheet stays closed.
        model().addresses().handleText(QStringLiteral("https://example.com/a e https://example.com/b"));
        QCOMPARE(model().addSheetText(), std::nullopt);
        QCOMPARE(sourceTexts(), (QStringList{QStringLiteral("https://example.com/b"), QStringLiteral("https://example.com/a")}));
    }

    void paste()
    {
        setAnalyzeFirst(true);
        // The address list wins over the text, so "altro" must not reach the sheet.
        auto addresses = pasteboard({QUrl(QStringLiteral("https://example.com/a"))}, QStringLiteral("altro"));
        model().addresses().paste(addresses.get());
        QCOMPARE(model().addSheetText(), std::optional<QString>(QStringLiteral("https://example.com/a")));

        model().addresses().closeSheet();
        auto words = pasteboard({}, QStringLiteral("un titolo"));
        model().addresses().paste(words.get());
        QCOMPARE(model().addSheetText(), std::optional<QString>(QStringLiteral("un titolo")));

        model().addresses().closeSheet();
        auto text = pasteboard({}, QStringLiteral("https://example.com/a https://example.com/b"));
        model().addresses().paste(text.get());
        QCOMPARE(downloads().items().size(), 2);

        auto empty = pasteboard({}, std::nullopt);
        // Empty contents and a null pointer each cause one beep, which makes two, and neither
        // opens the sheet.
        model().addresses().paste(empty.get());
        model().addresses().paste(nullptr);
        QCOMPARE(m_windows->beeps, 2);
        QCOMPARE(model().addSheetText(), std::nullopt);
    }

    void newDownload()
    {
        auto text = pasteboard({}, QStringLiteral("prima https://example.com/a poi https://example.com/b"));
        // Unlike paste(), which queues two addresses, this puts the first one in the sheet and
        // leaves the other out.
        model().addresses().newDownload(text.get());
        QCOMPARE(model().addSheetText(), std::optional<QString>(QStringLiteral("https://example.com/a")));
        QCOMPARE(m_check->runs, 1);

        // The sheet is open: nothing happens, not even the check.
        auto other = pasteboard({}, QStringLiteral("https://example.com/c"));
        model().addresses().newDownload(other.get());
        QCOMPARE(model().addSheetText(), std::optional<QString>(QStringLiteral("https://example.com/a")));
        QCOMPARE(m_check->runs, 1);

        model().addresses().closeSheet();
        model().addresses().newDownload(nullptr);
        // An optional holding an empty string means a sheet that is open and blank; nullopt would
        // mean no sheet.
        QCOMPARE(model().addSheetText(), std::optional<QString>(QString()));
        QCOMPARE(m_check->runs, 2);
    }

    // --- Browser and list ----------------------------------------------------------

    void browserPickWithAnalysisFirst()
    {
        setAnalyzeFirst(true);
        // Starts on another filter so that the switch to all, where the download can be seen,
        // shows up as a change.
        model().setSidebarSelection(SidebarFilter::failed);
        MediaCandidate candidate = Queue::candidate(QStringLiteral("clip"));
        QSignalSpy pickChanged(m_model.get(), &AppModel::browserPickChanged);

        model().downloadFromBrowser(candidate, QStringLiteral("137"), QStringLiteral("Pagina"));
        QCOMPARE(model().sidebarSelection(), SidebarFilter::all);
        // The sheet gets the address of the candidate's page, while the candidate, the format and
        // the page title travel in the browser pick.
        QCOMPARE(model().addSheetText(), std::optional<QString>(AppModel::fullText(candidate.pageURL)));
        QVERIFY(model().browserPick());
        QCOMPARE(model().browserPick()->formatID, std::optional<QString>(QStringLiteral("137")));
        QVERIFY(m_windows->mainWindowRequested());
        QCOMPARE(m_windows->mainWindowShown, 1);
        QCOMPARE(pickChanged.size(), 1);

        // Same video and format, another page title: stored without a notification.
        model().downloadFromBrowser(candidate, QStringLiteral("137"), QStringLiteral("Altra"));
        QCOMPARE(pickChanged.size(), 1);
        QCOMPARE(model().browserPick()->pageTitle, std::optional<QString>(QStringLiteral("Altra")));

        // Another video while the sheet is open: the pick changes, the text stays.
        MediaCandidate other = Queue::candidate(QStringLiteral("other"));
        // With no format given, the other video alone has to count as a change of pick.
        model().downloadFromBrowser(other, std::nullopt, std::nullopt);
        QCOMPARE(pickChanged.size(), 2);
        QCOMPARE(model().browserPick()->candidate.id, other.id);
        QCOMPARE(model().addSheetText(), std::optional<QString>(AppModel::fullText(candidate.pageURL)));
        QVERIFY(downloads().items().isEmpty());
    }

    void browserPickQueuedDirectly()
    {
        setAnalyzeFirst(false);
        closeGate(); // not consulted on this path
        model().setSidebarSelection(SidebarFilter::completed);
        const MediaCandidate candidate = Queue::candidate(QStringLiteral("clip"));
        model().downloadFromBrowser(candidate, QStringLiteral("22"), QStringLiteral("Pagina"));
        QCOMPARE(downloads().items().size(), 1);
        const DownloadItem *item = downloads().items().constFirst();
        // Here the item keeps the candidate and format picked in the browser, unlike items queued
        // from a bare address, which have no candidate.
        QCOMPARE(item->candidate()->id, candidate.id);
        QCOMPARE(item->options().formatID, std::optional<QString>(QStringLiteral("22")));
        QCOMPARE(model().revealedDownload(), std::optional<QUuid>(item->id()));
        QCOMPARE(model().sidebarSelection(), SidebarFilter::all);
        QCOMPARE(model().addSheetText(), std::nullopt);
        // The pick exists for the sheet. With no sheet opened, none may stay behind for the next
        // one to find.
        QCOMPARE(model().browserPick(), std::nullopt);
        QCOMPARE(m_windows->mainWindowShown, 1);
    }

    void openAddSheet()
    {
        const QUrl page(QStringLiteral("https://example.com/pagina"));
        closeGate();
        model().openAddSheet(page);
        QCOMPARE(model().addSheetText(), std::nullopt);
        QCOMPARE(m_windows->mainWindowShown, 0);

        // Clearing the requirement opens the gate again, so the same call that was just refused
        // now goes through.
        m_gate->setRequired(std::nullopt);
        model().setSidebarSelection(SidebarFilter::active);
        model().openAddSheet(page);
        QCOMPARE(model().addSheetText(), std::optional<QString>(page.toString()));
        QCOMPARE(model().replacingItemID(), std::nullopt);
        QCOMPARE(model().sidebarSelection(), SidebarFilter::all);
        QVERIFY(m_windows->mainWindowRequested());
        QCOMPARE(m_windows->mainWindowShown, 1);

        // A sheet in use (here: a download again of another page) keeps what
        // it shows; the browser's page waits for it, and opens it next.
        DownloadItem *done = completedDownload(QStringLiteral("x"));
        QVERIFY(done);
        const QString again = AppModel::fullText(done->sourceURL());
        const QUrl other(QStringLiteral("https://example.org/altra"));
        model().addresses().closeSheet();
        // Sets both the sheet text and the item to be replaced. A new page must disturb neither,
        // or the download would replace the wrong item.
        model().downloadAgain({done});
        model().openAddSheet(other);
        QCOMPARE(model().addSheetText(), std::optional<QString>(again));
        QCOMPARE(model().replacingItemID(), std::optional<QUuid>(done->id()));
        QCOMPARE(model().addresses().waitingAddresses(), QStringList{other.toString()});
        model().addresses().closeSheet();
        // Polled because the waiting page need not be in the sheet by the time closeSheet()
        // returns.
        QTRY_COMPARE(model().addSheetText(), std::optional<QString>(other.toString()));
        // The waiting page opens as a plain new download and must not inherit the item that the
        // previous sheet was to replace.
        QCOMPARE(model().replacingItemID(), std::nullopt);
        QVERIFY(model().addresses().waitingAddresses().isEmpty());
    }

    void downloadAgainOneItem()
    {
        DownloadItem *done = completedDownload(QStringLiteral("clip"));
        QVERIFY(done);
        closeGate();
        // A closed gate stops a repeated download as well: no sheet opens.
        model().downloadAgain({done});
        QCOMPARE(model().addSheetText(), std::nullopt);

        m_gate->setRequired(std::nullopt);
        model().downloadAgain({done});
        QCOMPARE(model().addSheetText(), std::optional<QString>(AppModel::fullText(done->sourceURL())));
        QCOMPARE(model().replacingItemID(), std::optional<QUuid>(done->id()));
        // The sheet dismissed without queueing: the old item stays.
        model().addresses().closeSheet();
        QCOMPARE(model().replacingItemID(), std::nullopt);
        QVERIFY(done->state().is(DownloadState::completed));
    }

    void downloadAgainSeveralItems()
    {
        DownloadItem *first = completedDownload(QStringLiteral("one"));
        DownloadItem *second = completedDownload(QStringLiteral("two"));
        QVERIFY(first && second);
        // Has to come before the restart: the checks below need items that have not completed a
        // second time by then.
        q->hold(QStringLiteral("all"));
        // With several items there is no sheet to confirm: the same items leave the completed
        // state at once.
        model().downloadAgain({first, second});
        QVERIFY(!first->state().is(DownloadState::completed));
        QVERIFY(!second->state().is(DownloadState::completed));
        QCOMPARE(model().addSheetText(), std::nullopt);
    }

    void reveal()
    {
        model().setSidebarSelection(SidebarFilter::failed);
        // This id belongs to no download. The model stores it all the same, so the lookup is left
        // to whoever reads the field.
        const QUuid id = QUuid::createUuid();
        QSignalSpy revealed(m_model.get(), &AppModel::revealedDownloadChanged);
        model().reveal(id);
        QCOMPARE(model().revealedDownload(), std::optional<QUuid>(id));
        QCOMPARE(model().sidebarSelection(), SidebarFilter::all);
        QCOMPARE(m_windows->mainWindowShown, 1);
        // Revealing the same id again sends no second notification; the spy's count of 1 covers
        // both calls.
        model().reveal(id);
        QCOMPARE(revealed.size(), 1);
    }

    // --- Observable fields ------------------------------------------------------------

    void fieldsNotifyOnlyOnChange()
    {
        QSignalSpy sidebar(m_model.get(), &AppModel::sidebarSelectionChanged);
        QSignalSpy sheet(m_model.get(), &AppModel::addSheetTextChanged);
        QSignalSpy files(m_model.get(), &AppModel::mediaInfoRequestsChanged);
        QSignalSpy drop(m_model.get(), &AppModel::isDropTargetedChanged);

        // The model starts on all, so this changes nothing. The first switch to active counts and
        // its repeat does not, which gives 1.
        model().setSidebarSelection(SidebarFilter::all);
        model().setSidebarSelection(SidebarFilter::active);
        model().setSidebarSelection(SidebarFilter::active);
        // Closing a sheet that is not open is silent. Opening with "a" counts once, and opening
        // again with the same text adds nothing.
        model().addresses().closeSheet();
        model().addresses().openSheet(QStringLiteral("a"));
        model().addresses().openSheet(QStringLiteral("a"));
        const QList<QUrl> list{QUrl::fromLocalFile(QStringLiteral("/a.mp4"))};
        // Setting the list counts, the equal list does not, and clearing it counts again, which
        // gives 2.
        model().setMediaInfoRequests(list);
        model().setMediaInfoRequests(list);
        model().setMediaInfoRequests({});
        model().setDropTargeted(false);
        model().setDropTargeted(true);
        model().setDropTargeted(true);

        QCOMPARE(sidebar.size(), 1);
        QCOMPARE(sheet.size(), 1);
        QCOMPARE(files.size(), 2);
        QCOMPARE(drop.size(), 1);
    }

    void absentSheetTextClearsTheReplacedItem()
    {
        DownloadItem *done = completedDownload(QStringLiteral("clip"));
        QVERIFY(done);
        model().downloadAgain({done});
        QCOMPARE(model().replacingItemID(), std::optional<QUuid>(done->id()));
        QSignalSpy sheet(m_model.get(), &AppModel::addSheetTextChanged);
        // Closing removes the text and the replaced item together, with one notification for the
        // text.
        model().addresses().closeSheet();
        QCOMPARE(model().replacingItemID(), std::nullopt);
        QCOMPARE(sheet.size(), 1);
        // An unchanged absent text notifies nobody.
        model().addresses().closeSheet();
        QCOMPARE(model().replacingItemID(), std::nullopt);
        QCOMPARE(sheet.size(), 1);
    }

    void sidebarFilterLabels()
    {
        // Fixes the order as well as the set of cases; the raw value lookup below distinguishes
        // capitals.
        QCOMPARE(allCases<SidebarFilter>(), (QList<SidebarFilter>{SidebarFilter::all, SidebarFilter::active,
                                                                  SidebarFilter::completed, SidebarFilter::failed}));
        QCOMPARE(label(SidebarFilter::all), QStringLiteral("Tutti"));
        QCOMPARE(label(SidebarFilter::active), QStringLiteral("In corso"));
        QCOMPARE(label(SidebarFilter::completed), QStringLiteral("Completati"));
        QCOMPARE(label(SidebarFilter::failed), QStringLiteral("Non riusciti"));
        QCOMPARE(fromRawValue<SidebarFilter>(QStringLiteral("failed")), std::optional(SidebarFilter::failed));
        QCOMPARE(fromRawValue<SidebarFilter>(QStringLiteral("Failed")), std::nullopt);
    }

    // --- Start-up ------------------------------------------------------------------------

    void bootstrapRunsOnceInOrder()
    {
        // A short interval, so that the repeated checks happen within the time of the test.
        model().setUpdateCheckInterval(30ms);
        QSignalSpy bootstrapped(m_model.get(), &AppModel::bootstrappedChanged);

        // Runs up to the wait inside refresh() and returns the unfinished task. bootstrapped() is
        // already true at this point, which is what turns the second call away.
        QCoro::Task<void> first = model().bootstrap();
        QVERIFY(model().bootstrapped());
        // The second call, while the first waits for the tools, returns at once.
        QCoro::Task<void> second = model().bootstrap();
        TestSupport::await(std::move(second));
        QCOMPARE(m_log, QStringList{QStringLiteral("refresh")});

        // Has to come before the first task is awaited, since nothing else would end its wait.
        m_upkeep->release();
        TestSupport::await(std::move(first));
        // Downloads are scheduled once the tools have been detected and before the launch
        // preparation and the first update check.
        QCOMPARE(m_log, (QStringList{QStringLiteral("refresh"), QStringLiteral("refresh done"),
                                     QStringLiteral("schedule"), QStringLiteral("prepareAtLaunch"),
                                     QStringLiteral("autoUpdateIfDue")}));

        // Then the update check repeats on its own.
        QTRY_VERIFY(m_log.count(QStringLiteral("autoUpdateIfDue")) >= 3);
        TestSupport::await(model().bootstrap());
        QCOMPARE(m_log.count(QStringLiteral("refresh")), 1);
        QCOMPARE(m_log.count(QStringLiteral("prepareAtLaunch")), 1);
        QCOMPARE(bootstrapped.size(), 1);

        // The checks end with the model.
        m_model.reset();
        // The wait below covers five intervals of 30 ms, so a timer that outlived the model would
        // lengthen the log.
        const qsizetype checks = m_log.size();
        QTest::qWait(150);
        QCOMPARE(m_log.size(), checks);
    }

    void bootstrapStartsRestoredDownloads()
    {
        // A queue restored from a saved list starts nothing before bootstrap.
        q->manager->addURL(QUrl(QStringLiteral("https://example.com/a")));
        // Saved before the manager is dropped, so that the one built by make() finds the item and
        // restores it.
        q->manager->save();
        q->manager.reset();
        m_model.reset();
        // Made without the hooks of init(), so scheduling is not written to m_log here; the
        // fixture's badges list is read instead.
        q->make();
        DownloadItem *restored = q->manager->items().constFirst();
        QVERIFY(restored->state().is(DownloadState::analyzing));
        m_model = makeModel();
        // Released ahead of time: the flag lets refresh() run straight through, so bootstrap() can
        // be awaited in one go.
        m_upkeep->release();
        // The item says analyzing, but no task is behind it yet; the state alone does not show
        // that work is running.
        QVERIFY(!q->manager->hasTask(restored));
        QVERIFY(q->badges.isEmpty());
        TestSupport::await(model().bootstrap());
        QCOMPARE(q->badges.size(), 1);
        // The analysis may already be over by now, so either a running task or a state past
        // analyzing shows that the item was started.
        QVERIFY(q->manager->hasTask(restored) || !restored->state().is(DownloadState::analyzing));
    }
};

// The moc file included after this supplies the meta-object code for the Q_OBJECT classes, which
// are declared in a source file and not in a header.
MIVELO_TEST_MAIN(TestAppModel)
#include "tst_AppModel.moc"
