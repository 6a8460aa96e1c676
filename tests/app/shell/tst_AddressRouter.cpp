#include "app/add_sheet/AddSheetFixture.h"
#include "app/shell/AddSheetState.h"
#include "app/shell/AddressRouter.h"
#include "app/shell/ShortcutActions.h"
#include "base/HandOff.h"
#include "model/DownloadItem.h"
#include "platform/InstanceRequest.h"
#include "queue/ScriptedDialog.h"
#include "support/TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <concepts>

#include <unistd.h>

using namespace AddSheetTest;

namespace {

const QString first = QStringLiteral("https://video.example.test/first");
const QString second = QStringLiteral("https://video.example.test/second?a=1&b=2");
const QString third = QStringLiteral("http://127.0.0.1:8000/third.mp4");
const QString words = QStringLiteral("il video di ieri");

QString handOff(const QString &page)
{
    return *HandOff::url(HandOff::Host::download, page);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A field anyone may write, to show that the checks below can tell.
struct SheetFieldStandIn
{
    void setText(const QString &) {}
};

// Whether code outside the router can make or write the sheet's state, or
// write the text of a sheet: the compiler holds the rule that only the
// router does.
template<typename State>
constexpr bool stateIsMadeOutside = requires { State(); };
template<typename State>
constexpr bool stateIsOpenedOutside = requires(State &state, const QString &text) { state.open(text); };
template<typename State>
constexpr bool stateIsClosedOutside = requires(State &state) { state.close(); };
template<typename State>
constexpr bool textIsWrittenOutside = requires(State &state, const QString &text) { state.setText(text); };
template<typename State>
constexpr bool pickIsWrittenOutside = requires(State &state) { state.setBrowserPick(std::nullopt); };
template<typename State>
constexpr bool itemIsWrittenOutside = requires(State &state) { state.setReplacingItemID(std::nullopt); };
template<typename State>
constexpr bool workIsWrittenOutside = requires(State &state) { state.setAtWork(true); };
// What the sheet's model and the application model hand out of the
// sheet's state is for reading only, and the user's typing reaches the
// state through the router.
template<typename Sheet>
constexpr bool sheetShowsTheTextToRead = requires(Sheet &sheet) {
    { sheet.text() } -> std::same_as<const QString &>;
};
template<typename Model>
constexpr bool modelShowsTheSheetToRead = requires(Model &model) {
    { model.addSheet() } -> std::same_as<const AddSheetState &>;
};
template<typename Router>
constexpr bool typingGoesThroughTheRouter = requires(Router &router, const QString &text) { router.editSheet(text); };

// A sheet and a model that hand their state out to be written.
struct WritableSheetStandIn
{
    QString &text();
    AddSheetState &addSheet();
};

static_assert(textIsWrittenOutside<SheetFieldStandIn>);
static_assert(!stateIsMadeOutside<AddSheetState>);
static_assert(!stateIsOpenedOutside<AddSheetState>);
static_assert(!stateIsClosedOutside<AddSheetState>);
static_assert(!textIsWrittenOutside<AddSheetState>);
static_assert(!pickIsWrittenOutside<AddSheetState>);
static_assert(!itemIsWrittenOutside<AddSheetState>);
static_assert(!workIsWrittenOutside<AddSheetState>);
static_assert(!sheetShowsTheTextToRead<WritableSheetStandIn>);
static_assert(!modelShowsTheSheetToRead<WritableSheetStandIn>);
static_assert(sheetShowsTheTextToRead<AddURLSheet>);
static_assert(modelShowsTheSheetToRead<AppModel>);
static_assert(typingGoesThroughTheRouter<AddressRouter>);

} // namespace

class TestAddressRouter : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Model> m;
    std::unique_ptr<QTemporaryDir> m_folder;

    QString storePath() const { return m_folder->filePath(QString::fromLatin1(AddressRouter::storeName)); }

    // A model of the fixture's queue that keeps its waiting addresses in
    // the test's store, as the application's does in its support folder.
    std::unique_ptr<AppModel> storingModel()
    {
        AppModel::Collaborators collaborators = AppTest::collaborators(m->q, m->upkeep, m->gate, m->windows);
        collaborators.waitingStore = storePath();
        return std::make_unique<AppModel>(collaborators);
    }

private slots:
    void init()
    {
        m = std::make_unique<Model>();
        m_folder = std::make_unique<QTemporaryDir>();
        m->q.defaults->setBoolean(SettingsKey::analyzeBeforeDownload, true);
    }

    void cleanup()
    {
        m.reset();
        m_folder.reset();
    }

    // An address handed over while the add sheet is open fills the sheet
    // when the user has put nothing in it yet, and is analysed there; a
    // sheet with something in it keeps it, and the address waits.
    void aBlankSheetTakesTheAddressAtOnce_data()
    {
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("fills");
        QTest::newRow("new download, nothing typed") << QString() << QString() << true;
        QTest::newRow("new download, spaces typed") << QString() << QStringLiteral("   ") << true;
        QTest::newRow("new download, an address typed") << QString() << third << false;
        QTest::newRow("new download, words typed") << QString() << QStringLiteral("il video di ieri") << false;
        // The sheet opened on this very address and the user cleared it.
        QTest::newRow("opened on it, cleared") << first << QString() << true;
        QTest::newRow("opened on another, kept") << third << third << false;
    }

    void aBlankSheetTakesTheAddressAtOnce()
    {
        QFETCH(QString, opening);
        QFETCH(QString, typed);
        QFETCH(bool, fills);
        m->analysis.delay = std::chrono::hours(1);
        if (opening.isEmpty())
            m->model->addresses().newDownload(nullptr);
        else
            m->model->addresses().handleURLs({opening});
        QCOMPARE(m->model->addSheetText(), std::optional<QString>(opening));
        auto sheet = m->sheet(opening);
        m->type(typed);

        m->model->addresses().handleURLs({handOff(first)});
        if (fills) {
            QCOMPARE(sheet->text(), first);
            QCOMPARE(m->model->addSheetText(), std::optional<QString>(first));
            QVERIFY(m->model->addresses().waitingAddresses().isEmpty());
            QCOMPARE(sheet->phase().kind, AddURLSheet::Phase::Kind::analyzing);
            QCOMPARE(m->analysis.calls.size(), 1);
            QCOMPARE(m->analysis.calls.constFirst().url, QUrl(first));
            QVERIFY(!m->model->isAddSheetBlank());
        } else {
            QCOMPARE(sheet->text(), typed);
            QCOMPARE(m->model->addSheetText(), std::optional<QString>(opening));
            QCOMPARE(m->model->addresses().waitingAddresses(), QStringList{first});
            QVERIFY(m->analysis.calls.isEmpty());
        }
    }

    // A sheet that analysed, or shows a video picked in the browser, is not
    // blank, though its field may be empty.
    void aSheetAtWorkIsNotBlank()
    {
        m->analysis.delay = std::chrono::hours(1);
        m->model->addresses().newDownload(nullptr);
        auto sheet = m->sheet();
        QVERIFY(m->model->isAddSheetBlank());
        m->type(third);
        sheet->startAnalysis(false);
        m->type(QString());
        QVERIFY(!m->model->isAddSheetBlank());
        m->model->addresses().handleURLs({first});
        QCOMPARE(m->model->addresses().waitingAddresses(), QStringList{first});
        QVERIFY(sheet->text().isEmpty());
        // The sheet went: the blank state goes with it.
        m->model->addresses().closeSheet();
        QVERIFY(!m->model->isAddSheetBlank());
    }

    // The sheet shows the state the router keeps: the user's typing goes
    // through the router (the compiler refuses any other writer, above),
    // and there is nothing to type into while no sheet is open.
    void onlyTheRouterWritesTheSheet()
    {
        m->analysis.delay = std::chrono::hours(1);
        m->model->addresses().editSheet(third);
        QCOMPARE(m->model->addSheet().text(), QString());
        QVERIFY(!m->model->addSheetText());

        m->model->addresses().handleURLs({first});
        auto sheet = m->sheet(first);
        QSignalSpy changed(sheet.get(), &AddURLSheet::textChanged);
        m->type(third);
        QCOMPARE(sheet->text(), third);
        QCOMPARE(m->model->addSheet().text(), third);
        QCOMPARE(changed.count(), 1);
        // What the sheet was opened on stays what it was.
        QCOMPARE(m->model->addSheetText(), std::optional<QString>(first));
        m->model->addresses().closeSheet();
        QCOMPARE(sheet->text(), QString());
        QCOMPARE(changed.count(), 2);
    }

    // What waits for the sheet (and the address the open sheet was opened
    // on) is on disk at once: whether the application then ends normally or
    // is killed, the next start has it, and the sheet opens on it again.
    void waitingAddressesComeBackAtTheNextStart_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("quit") << false;
        QTest::newRow("killed") << true;
    }

    void waitingAddressesComeBackAtTheNextStart()
    {
        QFETCH(bool, killed);
        std::unique_ptr<AppModel> running = storingModel();
        running->addresses().handleURLs({handOff(first)});
        QCOMPARE(running->addSheetText(), std::optional<QString>(first));
        running->addresses().handleURLs({second});
        running->addresses().handleURLs({handOff(third)});
        QCOMPARE(running->addresses().waitingAddresses(), (QStringList{second, third}));
        // A kill runs no code of the application: the next start reads
        // what is on disk while this model is still alive.
        if (!killed)
            running.reset();

        std::unique_ptr<AppModel> next = storingModel();
        QCOMPARE(next->addresses().waitingAddresses(), (QStringList{first, second, third}));
        QVERIFY(!next->addSheetText());
        running.reset();
        next->addresses().resume();
        QCOMPARE(next->addSheetText(), std::optional<QString>(first));
        QCOMPARE(next->addresses().waitingAddresses(), (QStringList{second, third}));

        // Each one the user deals with leaves the store; the last takes it.
        next->addresses().closeSheet();
        QTRY_COMPARE(next->addSheetText(), std::optional<QString>(second));
        QCOMPARE(AddressRouter::readStore(storePath()), (QStringList{second, third}));
        next->addresses().closeSheet();
        QTRY_COMPARE(next->addSheetText(), std::optional<QString>(third));
        next->addresses().closeSheet();
        QVERIFY(!QFileInfo::exists(storePath()));
        QVERIFY(next->addresses().waitingAddresses().isEmpty());
    }

    void theStoreIsTheUsersOnly()
    {
        std::unique_ptr<AppModel> model = storingModel();
        model->addresses().handleURLs({QStringLiteral("https://utente:segreto@video.example.test/v")});
        QVERIFY(QFileInfo::exists(storePath()));
        const QFileDevice::Permissions permissions = QFile::permissions(storePath());
        QVERIFY(permissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(permissions & others, QFileDevice::Permissions());
    }

    // A store changed by hand gives back only what a request could hand
    // over; one that does not read at all is kept aside, not written over.
    void aStoreOfAnotherHand_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<bool>("keptAside");
        QTest::newRow("not JSON") << QByteArray("[\"https://video.example.test/first\"") << QStringList() << true;
        QTest::newRow("an object") << QByteArray("{\"url\": \"https://video.example.test/first\"}") << QStringList()
                                   << true;
        const QString tooLong = QStringLiteral("https://video.example.test/?q=") + QString(20'000, u'a');
        const QString link = handOff(second);
        const QByteArray mixed = QJsonDocument(QJsonArray{first, 5, QJsonValue(), QStringLiteral("javascript:alert(1)"),
                                                          QStringLiteral("file:///etc/passwd"), first,
                                                          QStringLiteral("https://video.example.test/a\nb"), link,
                                                          tooLong, QStringLiteral("--exec=rm")})
                                     .toJson();
        QTest::newRow("mixed") << mixed << QStringList{first, link} << false;
        // A waiting text is an object of its own; an address that reads
        // otherwise than it is written (bidirectional controls) is left out.
        const QByteArray texts =
            QJsonDocument(QJsonArray{QStringLiteral("https://video.example.test/\u202Egpj.exe"), first,
                                     QJsonObject{{QStringLiteral("text"), words}},
                                     QJsonObject{{QStringLiteral("text"), 5}},
                                     QJsonObject{{QStringLiteral("text"), QStringLiteral("a\u2066b")}},
                                     QJsonObject{{QStringLiteral("text"), QStringLiteral("   ")}},
                                     QStringLiteral("https://video.example.test/\u2067x"), second})
                .toJson();
        QTest::newRow("texts and bidirectional controls") << texts << QStringList{first, words, second} << false;
    }

    void aStoreOfAnotherHand()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QStringList, addresses);
        QFETCH(bool, keptAside);
        QFile file(storePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();

        QCOMPARE(AddressRouter::readStore(storePath()), addresses);
        std::unique_ptr<AppModel> model = storingModel();
        QCOMPARE(model->addresses().waitingAddresses(), addresses);
        const QString aside = storePath() + QStringLiteral(".unreadable");
        QCOMPARE(QFileInfo::exists(aside), keptAside);
        if (keptAside)
            QCOMPARE(readAll(aside), contents);
    }

    // Every door to the sheet takes the same road as an address handed
    // over: a sheet with a page in it keeps it, the newcomer waits on disk
    // and comes up once the sheet has closed. A video picked in the browser
    // is the user's choice of the moment: the sheet shows it, and the page
    // it showed waits instead. Nothing is lost after "Annulla".
    void everyDoorKeepsAFilledSheet_data()
    {
        QTest::addColumn<QString>("door");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("shown");   // the sheet's field after the door
        QTest::addColumn<QString>("waiting"); // what waits for the sheet
        QTest::newRow("choose") << QStringLiteral("choose") << handOff(second) << first << second;
        QTest::newRow("text without an address") << QStringLiteral("text") << words << first << words;
        QTest::newRow("text with an address") << QStringLiteral("text") << (QStringLiteral("vedi ") + second) << first
                                              << second;
        QTest::newRow("paste, text without an address") << QStringLiteral("paste") << words << first << words;
        QTest::newRow("download again") << QStringLiteral("download again") << QStringLiteral("ancora") << first
                                        << QStringLiteral("https://video.example.test/watch/ancora");
        const QString picked = QStringLiteral("https://video.example.test/watch/scelto");
        QTest::newRow("browser pick") << QStringLiteral("pick") << QStringLiteral("scelto") << picked << first;
    }

    void everyDoorKeepsAFilledSheet()
    {
        QFETCH(QString, door);
        QFETCH(QString, given);
        QFETCH(QString, shown);
        QFETCH(QString, waiting);
        m->analysis.delay = std::chrono::hours(1);
        std::unique_ptr<AppModel> model = storingModel();
        model->addresses().handleURLs({first});
        AddURLSheet sheet(*model, *m->q.defaults, m->analysis.services(&m->folders, &m->files));
        QVERIFY(!model->isAddSheetBlank());

        std::optional<QUuid> replaced;
        if (door == QLatin1String("choose")) {
            QCOMPARE(ShortcutActions(*model).chooseDownload(given), ShortcutActions::Result{});
        } else if (door == QLatin1String("text")) {
            model->addresses().handleText(given);
        } else if (door == QLatin1String("paste")) {
            QMimeData pasteboard;
            pasteboard.setText(given);
            model->addresses().paste(&pasteboard);
        } else if (door == QLatin1String("download again")) {
            DownloadItem *item = m->q.add(given);
            replaced = item->id();
            model->downloadAgain({item});
        } else {
            model->downloadFromBrowser(QueueTest::Queue::candidate(given), QStringLiteral("137"), std::nullopt);
        }
        QCOMPARE(sheet.text(), shown);
        QCOMPARE(model->addSheetText(), std::optional<QString>(first));
        QCOMPARE(model->addresses().waitingAddresses(), QStringList{waiting});
        // On disk at once, behind the page the sheet shows when it came
        // from outside.
        QCOMPARE(AddressRouter::readStore(storePath()),
                 shown == first ? (QStringList{first, waiting}) : QStringList{waiting});
        QCOMPARE(model->replacingItemID(), std::nullopt);

        // The user cancels the sheet: the one that waited opens it (with
        // the item it replaces, for a download again).
        model->addresses().closeSheet();
        QTRY_VERIFY(model->addresses().waitingAddresses().isEmpty());
        QCOMPARE(model->addSheetText(), std::optional<QString>(waiting));
        QCOMPARE(model->replacingItemID(), replaced);
        QCOMPARE(AddressRouter::readStore(storePath()), QStringList{waiting});
    }

    // A video picked in the browser over a sheet at work: a page the sheet
    // showed waits with the item it was to replace, and the pick replaces
    // nothing; a pick of the very page the sheet shows keeps nothing aside.
    void aPickTakesTheSheet_data()
    {
        QTest::addColumn<bool>("samePage");
        QTest::newRow("a page downloaded again") << false;
        QTest::newRow("the page the sheet shows") << true;
    }

    void aPickTakesTheSheet()
    {
        QFETCH(bool, samePage);
        m->analysis.delay = std::chrono::hours(1);
        std::unique_ptr<AppModel> model = storingModel();
        DownloadItem *old = m->q.add(QStringLiteral("vecchio"));
        const QString page = old->sourceURL().text();
        model->downloadAgain({old});
        AddURLSheet sheet(*model, *m->q.defaults, m->analysis.services(&m->folders, &m->files));
        QCOMPARE(model->replacingItemID(), std::optional<QUuid>(old->id()));

        const MediaCandidate picked = QueueTest::Queue::candidate(samePage ? QStringLiteral("vecchio") : QStringLiteral("nuovo"));
        model->downloadFromBrowser(picked, std::nullopt, std::nullopt);
        QCOMPARE(sheet.text(), AppModel::fullText(picked.pageURL));
        if (samePage) {
            QVERIFY(model->addresses().waitingAddresses().isEmpty());
            QCOMPARE(model->replacingItemID(), std::optional<QUuid>(old->id()));
            QCOMPARE(AddressRouter::readStore(storePath()), QStringList{page});
            return;
        }
        QCOMPARE(model->addresses().waitingAddresses(), QStringList{page});
        QCOMPARE(model->replacingItemID(), std::nullopt);
        QCOMPARE(AddressRouter::readStore(storePath()), QStringList{page});
        model->addresses().closeSheet();
        QTRY_COMPARE(model->addSheetText(), std::optional<QString>(page));
        QCOMPARE(model->replacingItemID(), std::optional<QUuid>(old->id()));
    }

    // The store has room for storeReadLimit entries of at most
    // storeByteLimit bytes together. A newcomer beyond either is refused
    // and the user told; what the store holds stays as it is, and the next
    // start reads all of it back, the sheet's own page first.
    void aFullStoreRefusesTheNext_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("short addresses: the count is the bound") << 40;
        QTest::newRow("long addresses: the size is the bound") << int(InstanceRequest::maximumTextLength) - 400;
    }

    void aFullStoreRefusesTheNext()
    {
        QFETCH(int, length);
        const auto page = [length](int n) {
            const QString head = QStringLiteral("https://video.example.test/%1?q=").arg(n);
            return head + QString(length - head.size(), u'a');
        };
        QueueTest::ScriptedDialog dialog;
        AppModel::Collaborators collaborators = AppTest::collaborators(m->q, m->upkeep, m->gate, m->windows, dialog);
        collaborators.waitingStore = storePath();
        auto model = std::make_unique<AppModel>(collaborators);
        model->addresses().handleURLs({page(0)});
        QCOMPARE(model->addSheetText(), std::optional<QString>(page(0)));

        int n = 1;
        for (; n <= AddressRouter::storeReadLimit + 1; ++n) {
            const qsizetype before = model->addresses().waitingAddresses().size();
            model->addresses().handleURLs({page(n)});
            if (model->addresses().waitingAddresses().size() == before)
                break;
        }
        QVERIFY2(n <= AddressRouter::storeReadLimit, "the store took every newcomer");
        const QStringList kept = QStringList{page(0)} + model->addresses().waitingAddresses();
        QCOMPARE(kept.size(), n);
        const QByteArray stored = readAll(storePath());
        QVERIFY(stored.size() <= AddressRouter::storeByteLimit);
        // The one refused would not have fitted.
        if (kept.size() < AddressRouter::storeReadLimit)
            QVERIFY(stored.size() + length + 3 > AddressRouter::storeByteLimit);
        QCOMPARE(AddressRouter::readStore(storePath()), kept);
        // The user at the window is told why.
        QTRY_COMPARE(dialog.questions.size(), 1);
        QCOMPARE(dialog.questions.constFirst().message, AddressRouter::fullStoreMessage());

        // A request is answered with the same reason; nothing changes.
        const AddressRouter::Receipt receipt = model->addresses().receiveAddresses({page(n + 1)});
        QVERIFY(!receipt.ok);
        QCOMPARE(receipt.refusal, AddressRouter::fullStoreMessage());
        QCOMPARE(readAll(storePath()), stored);

        // A kill: the next start has every one of them.
        std::unique_ptr<AppModel> next = storingModel();
        QCOMPARE(next->addresses().waitingAddresses(), kept);
        QVERIFY(!QFileInfo::exists(storePath() + QStringLiteral(".unreadable")));
    }

    // A store of exactly storeByteLimit bytes reads back whole; one byte more
    // is not a store of this application.
    void aStoreAtTheByteBoundReadsBackWhole_data()
    {
        QTest::addColumn<int>("excess");
        QTest::addColumn<bool>("read");
        QTest::newRow("at the bound") << 0 << true;
        QTest::newRow("one byte over") << 1 << false;
    }

    void aStoreAtTheByteBoundReadsBackWhole()
    {
        QFETCH(int, excess);
        QFETCH(bool, read);
        const int length = 16'000;
        QStringList pages;
        QJsonArray written;
        // "[", each address in quotes with a comma between them, "]".
        qint64 size = 2;
        const auto add = [&](const QString &page) {
            size += page.size() + 2 + (pages.isEmpty() ? 0 : 1);
            pages.append(page);
            written.append(page);
        };
        for (int n = 0; size + length + 3 <= AddressRouter::storeByteLimit; ++n) {
            const QString head = QStringLiteral("https://video.example.test/%1?q=").arg(n);
            add(head + QString(length - head.size(), u'a'));
        }
        // The last one fills the file to the byte.
        const qint64 room = AddressRouter::storeByteLimit - size - 3 + excess;
        const QString head = QStringLiteral("https://video.example.test/last?q=");
        add(head + QString(room - head.size(), u'b'));
        const QByteArray contents = QJsonDocument(written).toJson(QJsonDocument::Compact);
        QCOMPARE(contents.size(), AddressRouter::storeByteLimit + excess);
        QFile file(storePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();

        QCOMPARE(AddressRouter::readStore(storePath()), read ? pages : QStringList());
    }

    // A store grown far beyond what waits in practice gives back only its
    // newest entries.
    void aLargeStoreReadsItsNewestEntries()
    {
        constexpr int entries = 150'000;
        const auto page = [](int n) { return QStringLiteral("http://a.test/%1").arg(n); };
        QJsonArray written;
        for (int n = 0; n < entries; ++n)
            written.append(page(n));
        const QByteArray contents = QJsonDocument(written).toJson(QJsonDocument::Compact);
        QVERIFY(contents.size() <= 4 * 1024 * 1024);
        QFile file(storePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();

        std::unique_ptr<AppModel> model = storingModel();
        const QStringList &waiting = model->addresses().waitingAddresses();
        QCOMPARE(waiting.size(), AddressRouter::storeReadLimit);
        QCOMPARE(waiting.constFirst(), page(entries - int(AddressRouter::storeReadLimit)));
        QCOMPARE(waiting.constLast(), page(entries - 1));
        // The sheet opens on the first; the same page again is known among
        // the others, and the store, full, takes no new one.
        model->addresses().resume();
        QCOMPARE(model->addSheetText(), std::optional<QString>(page(entries - int(AddressRouter::storeReadLimit))));
        model->addresses().handleURLs({page(entries - 1)});
        QCOMPARE(waiting.size(), AddressRouter::storeReadLimit - 1);
        model->addresses().handleURLs({first});
        QCOMPARE(waiting.size(), AddressRouter::storeReadLimit - 1);
        QCOMPARE(AddressRouter::readStore(storePath()).size(), AddressRouter::storeReadLimit);
        QCOMPARE(AddressRouter::readStore(storePath()).constLast(), page(entries - 1));
    }

    // A symbolic link in the store's place is neither read nor written
    // through: what it points to keeps its contents and its mode.
    void aLinkedStoreIsRefused()
    {
        const QString target = m_folder->filePath(QStringLiteral("elsewhere.json"));
        const QByteArray contents = QJsonDocument(QJsonArray{third}).toJson();
        {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        const QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
            | QFileDevice::ReadOther;
        QVERIFY(QFile::setPermissions(target, mode));
        const auto link = [&] {
            QFile::remove(storePath());
            return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(storePath()).constData()) == 0;
        };
        QVERIFY(link());
        QCOMPARE(AddressRouter::readStore(storePath()), QStringList());

        // Met at the start: put aside, and the store is a file of its own.
        std::unique_ptr<AppModel> model = storingModel();
        QVERIFY(model->addresses().waitingAddresses().isEmpty());
        model->addresses().handleURLs({first});
        QVERIFY(!QFileInfo(storePath()).isSymLink());
        QCOMPARE(AddressRouter::readStore(storePath()), QStringList{first});

        // Put in place while running: nothing is saved through it.
        QVERIFY(link());
        model->addresses().handleURLs({second});
        QCOMPARE(model->addresses().waitingAddresses(), QStringList{second});
        QVERIFY(QFileInfo(storePath()).isSymLink());
        QCOMPARE(readAll(target), contents);
        QCOMPARE(QFile::permissions(target) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), mode);
    }

    // Nothing comes up while a required update is pending; once it has gone,
    // the sheet opens on the first that waited.
    void aRequiredUpdateHoldsTheWaitingAddresses()
    {
        {
            std::unique_ptr<AppModel> model = storingModel();
            model->addresses().handleURLs({first});
            model->addresses().handleURLs({second});
        }
        UpdateGate::Required required;
        required.minimumBuild = 999;
        m->gate.setRequired(required);
        std::unique_ptr<AppModel> model = storingModel();
        model->addresses().resume();
        QVERIFY(!model->addSheetText());
        QCOMPARE(model->addresses().waitingAddresses(), (QStringList{first, second}));
        m->gate.setRequired(std::nullopt);
        QCOMPARE(model->addSheetText(), std::optional<QString>(first));
        QCOMPARE(model->addresses().waitingAddresses(), QStringList{second});
    }

    // The open sheet tells how many addresses wait for it.
    void theSheetTellsWhatWaits()
    {
        m->model->addresses().handleURLs({first});
        auto sheet = m->sheet(first);
        QVERIFY(sheet->waitingText().isEmpty());
        QSignalSpy changed(sheet.get(), &AddURLSheet::waitingChanged);
        m->model->addresses().handleURLs({second});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(sheet->waitingText(), QStringLiteral("1 indirizzo in attesa: si apre quando chiudi questa finestra."));
        m->model->addresses().handleURLs({third});
        QCOMPARE(sheet->waitingText(),
                 QStringLiteral("2 indirizzi in attesa: si aprono uno alla volta quando chiudi questa finestra."));
        // The same address again waits once.
        m->model->addresses().handleURLs({handOff(third)});
        QCOMPARE(changed.count(), 2);
    }
};

MIVELO_TEST_MAIN(TestAddressRouter)
#include "tst_AddressRouter.moc"
