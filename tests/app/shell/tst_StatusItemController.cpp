// test-options: dbus
#include "app/main_window/DownloadListFixture.h"
#include "app/shell/StatusItemController.h"
#include "app/shell/StatusMenu.h"
#include "app/updates/UpdateGate.h"
#include "base/TextHelpers.h"
#include "platform/DBusMenuLayoutItem.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/TestMain.h"

#include <QDBusMessage>
#include <QImage>
#include <QDBusReply>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using TestSupport::FakeStatusNotifierWatcher;

namespace {

// Pads the number to twelve decimal digits, so 1 gives 00000000-0000-4000-8000-000000000001. It
// has to agree with the ids ListTest::record assigns, since the tests use the item looked up by
// this id without a null check.
QUuid idOf(int number)
{
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(number, 12, 10, QLatin1Char('0')));
}

// The menu as a tray host reads it: GetLayout over the bus.
QList<DBusMenuLayoutItem> layoutOf(const FakeStatusNotifierWatcher &watcher, const QString &service)
{
    // Parent 0 is the root, depth -1 asks for all levels and the empty list asks for all
    // properties.
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
                                                       QStringLiteral("GetLayout"));
    call << 0 << -1 << QStringList();
    // The menu being asked lives in this same process, so the call must keep the event loop
    // running while it waits. A plain blocking call would stop the menu from answering and end in
    // the 5000 ms timeout.
    const QDBusMessage reply = watcher.connection().call(call, QDBus::BlockWithGui, 5000);
    // A failed call and an empty menu both give an empty list, so callers compare the size or
    // labels before they index. The first of the two reply values is the layout revision; the
    // layout itself is the second.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return {};
    DBusMenuLayoutItem root;
    qvariant_cast<QDBusArgument>(reply.arguments().at(1)) >> root;
    return root.children;
}

// The picture a host shows beside an entry ("icon-data", PNG bytes).
QImage pictureOf(const DBusMenuLayoutItem &item)
{
    // Missing or unreadable data gives a null image. Its pixels read as black, which is close to
    // none of the colours looked for, so a polling check goes on trying.
    return QImage::fromData(item.properties.value(QStringLiteral("icon-data")).toByteArray(), "PNG");
}

// Separators get a "---" of their own instead of being skipped, so an index into the labels is
// also the index into the layout.
QStringList labelsOf(const QList<DBusMenuLayoutItem> &items)
{
    QStringList labels;
    for (const DBusMenuLayoutItem &item : items) {
        if (item.properties.value(QStringLiteral("type")).toString() == QLatin1String("separator"))
            labels << QStringLiteral("---");
        else
            labels << item.properties.value(QStringLiteral("label")).toString();
    }
    return labels;
}

// Id 0 with "opened" or "closed" concerns the whole menu, while "clicked" takes an entry's id.
// True means only that the call was answered; the command may run later, so callers poll for its
// effect.
bool sendMenuEvent(const FakeStatusNotifierWatcher &watcher, const QString &service, int id, const QString &event)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
                                                       QStringLiteral("Event"));
    // The types form the signature the Event method expects: int, string, variant and unsigned
    // timestamp. Without the variant wrapper or the "u" suffix the call would not match it.
    call << id << event << QVariant::fromValue(QDBusVariant(QString())) << 0u;
    return watcher.connection().call(call, QDBus::BlockWithGui, 5000).type() == QDBusMessage::ReplyMessage;
}

// Announces that the root menu is about to be shown, which gives the controller the chance to
// rebuild it. The reply's own value is ignored, and callers read the layout again in either case.
bool aboutToShow(const FakeStatusNotifierWatcher &watcher, const QString &service)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
                                                       QStringLiteral("AboutToShow"));
    call << 0;
    return watcher.connection().call(call, QDBus::BlockWithGui, 5000).type() == QDBusMessage::ReplyMessage;
}

} // namespace

// Covers the tray item in two ways. Some tests put a StatusItemController on the bus with a fake
// watcher and read its menu as a host would, which involves polling. The others call StatusMenu or
// the controller's drop methods directly and need no bus traffic, so they can compare at once.
class TestStatusItemController : public QObject
{
    Q_OBJECT

    // Eight downloads: seven active, one completed.
    QList<DownloadItem::Record> records() const
    {
        QList<DownloadItem::Record> list;
        list << ListTest::record(1, QStringLiteral("Primo video"), QStringLiteral("https://example.org/1"), DownloadState::queued);
        // More queued items than the menu has rows for, so that the line counting the remaining
        // ones appears.
        for (int n = 2; n <= 7; ++n)
            list << ListTest::record(n, QStringLiteral("Video %1").arg(n), QStringLiteral("https://example.org/%1").arg(n),
                                     DownloadState::queued);
        list << ListTest::record(8, QStringLiteral("Finito"), QStringLiteral("https://example.org/8"), DownloadState::completed);
        list << ListTest::record(9, QStringLiteral("Video 9"), QStringLiteral("https://example.org/9"), DownloadState::paused);
        return list;
    }

private slots:
    void initTestCase()
    {
        qputenv("QT_LOGGING_RULES", "qt.dbus.integration=false");
    }

    // The setting adds and removes the item; the host reads the menu.
    void trayItemAndMenu()
    {
        FakeStatusNotifierWatcher watcher;
        QVERIFY(watcher.start());
        QueueTest::Queue q;
        DownloadManager &downloads = ListTest::restore(q, records());
        // Restored running items come back queued; put one downloading at 42.5 %.
        for (int n = 2; n <= 7; ++n)
            ListTest::setState(downloads, n, DownloadState::queued);
        ListTest::setState(downloads, 9, DownloadState::paused);
        ListTest::setState(downloads, 1, DownloadState::downloading);
        // Chosen to show the rounding: 42.5 % has to appear as "42 %", cut off and not rounded up.
        downloads.item(idOf(1))->setFraction(0.425);
        UpdateGate gate;
        StatusNotifierItem item(QStringLiteral("mivelo"), QStringLiteral("Mivelo"));
        // The last argument decides whether "Controlla aggiornamenti…" is offered. False leaves it
        // out of the exact list compared below; noHost passes true and expects to find it.
        StatusItemController controller(item, *q.defaults, downloads, gate, [] { return false; });
        // Short enough for several refreshes to fit into the time a QTRY check keeps polling.
        controller.setRefreshInterval(50ms);
        QStringList ran;
        StatusItemController::Actions actions;
        actions.showActiveDownloads = [&] { ran << QStringLiteral("active"); };
        actions.quit = [&] { ran << QStringLiteral("quit"); };
        actions.showSettings = [&] { ran << QStringLiteral("settings"); };
        actions.showDropShelf = [&] { ran << QStringLiteral("shelf"); };
        actions.pauseAll = [&] { ran << QStringLiteral("pause"); };
        actions.resumeAll = [&] { ran << QStringLiteral("resume"); };
        controller.setActions(actions);

        // Set before start, so that the controller begins switched off and the later change has to
        // reach it while it is running.
        q.defaults->setBoolean(SettingsKey::showMenuBarExtra, false);
        controller.start();
        // Something that must not happen can't be polled for, so the test gives a wrong
        // registration 100 ms to show up.
        QTest::qWait(100);
        QVERIFY(watcher.registeredItems().isEmpty());
        QVERIFY(!controller.isItemShown());

        q.defaults->setBoolean(SettingsKey::showMenuBarExtra, true);
        // Registration with the watcher and the controller's own view of it are polled separately,
        // as the second may follow the first with a delay.
        QTRY_COMPARE(watcher.registeredItems(), QStringList{item.serviceName()});
        QTRY_VERIFY(controller.isItemShown());

        // The host opens the menu: it is rebuilt, then read.
        QVERIFY(aboutToShow(watcher, item.serviceName()));
        QVERIFY(sendMenuEvent(watcher, item.serviceName(), 0, QStringLiteral("opened")));
        QList<DBusMenuLayoutItem> layout = layoutOf(watcher, item.serviceName());
        QStringList labels = labelsOf(layout);
        // Header, six rows, the line for the remaining ones, a separator, then seven commands with
        // the second separator, and quitting: 18 entries, with indexes 0 to 17.
        QCOMPARE(labels.size(), 1 + 6 + 1 + 1 + 8 + 1);
        QCOMPARE(labels.first(), QStringLiteral("Download in corso"));
        QCOMPARE(layout.first().properties.value(QStringLiteral("enabled")), QVariant(false));
        QCOMPARE(labels.at(1), QStringLiteral("Primo video — 42 %"));
        QCOMPARE(labels.at(2), QStringLiteral("Video 2 — In coda"));
        // Eight downloads count as active, the paused one included and the completed one not; six
        // have rows, which leaves two.
        QCOMPARE(labels.at(7), QStringLiteral("e altri 2…"));
        QCOMPARE(labels.mid(8), QStringList({"---", "Nuovo download…", "Trascina un link o un video…", "Apri Mivelo",
                                             "Metti in pausa tutti i download", "Riprendi tutti i download",
                                             "Informazioni su Mivelo", "Impostazioni…", "---", "Esci da Mivelo"}));

        // While it is open the rows follow the downloads.
        downloads.item(idOf(1))->setFraction(0.5);
        // Each polling round reads the layout again over the bus, so a refresh is seen as soon as
        // the host could see it. No AboutToShow is sent in between: the open menu has to update by
        // itself.
        QTRY_COMPARE(labelsOf(layoutOf(watcher, item.serviceName())).at(1), QStringLiteral("Primo video — 50 %"));
        QVERIFY(controller.isRefreshing());

        // Commands: a row, the drop shelf, pause and resume all,
        // "Impostazioni…", "Esci da Mivelo".
        for (const int index : {1, 10, 12, 13, 15, 17})
            QVERIFY(sendMenuEvent(watcher, item.serviceName(), layout.at(index).id, QStringLiteral("clicked")));
        // Compares the order as well, so each click has to run exactly its own action, once and in
        // turn.
        QTRY_COMPARE(ran, QStringList({"active", "shelf", "pause", "resume", "settings", "quit"}));
        // The header is no command.
        QVERIFY(sendMenuEvent(watcher, item.serviceName(), layout.first().id, QStringLiteral("clicked")));
        // Leaves time for a wrongly accepted click to run something before the count is compared
        // with the six commands above.
        QTest::qWait(50);
        QCOMPARE(ran.size(), 6);

        QVERIFY(sendMenuEvent(watcher, item.serviceName(), 0, QStringLiteral("closed")));
        // Refreshing belongs to the open menu and has to stop with it, or the timer would go on
        // rebuilding a menu nobody sees.
        QTRY_VERIFY(!controller.isRefreshing());

        // A required update: only the update and quitting.
        UpdateGate::Required required;
        // The title is made of these two values: 2.1 and 57 give "Aggiorna a Mivelo 2.1 (57)…".
        required.latestVersion = QStringLiteral("2.1");
        required.latestBuild = 57;
        gate.setRequired(required);
        // The menu is closed and no longer refreshing, so the rebuild is asked for before the
        // layout is read.
        QVERIFY(aboutToShow(watcher, item.serviceName()));
        QCOMPARE(labelsOf(layoutOf(watcher, item.serviceName())),
                 QStringList({"Aggiornamento obbligatorio", "Aggiorna a Mivelo 2.1 (57)…", "---", "Esci da Mivelo"}));

        // Switched off: the item leaves the tray.
        q.defaults->setBoolean(SettingsKey::showMenuBarExtra, false);
        QTRY_VERIFY(watcher.registeredItems().isEmpty());
        QVERIFY(!controller.isItemShown());
    }

    // Each row carries, as far as the menu protocol does, the download's
    // thumbnail with its progress bar (icon-data) and its status (label);
    // both follow the download while the menu is open.
    void rowsCarryTheThumbnailAndTheProgress()
    {
        FakeStatusNotifierWatcher watcher;
        QVERIFY(watcher.start());
        QueueTest::Queue q;
        const QString thumbnail = q.path(QStringLiteral("rosso.png"));
        // One flat colour, so scaling or cropping to the row's size can't change what a sampled
        // pixel shows.
        QImage red(320, 180, QImage::Format_RGB32);
        red.fill(QColor(220, 20, 30));
        QVERIFY(red.save(thumbnail));
        QList<DownloadItem::Record> list{
            ListTest::record(1, QStringLiteral("Con miniatura"), QStringLiteral("https://example.org/1"), DownloadState::queued),
            ListTest::record(2, QStringLiteral("Senza miniatura"), QStringLiteral("https://example.org/2"), DownloadState::queued)};
        // A local file, so the picture loads without a network. The second record gets none and
        // has to show the placeholder.
        list[0].thumbnailURL = QUrl::fromLocalFile(thumbnail);
        DownloadManager &downloads = ListTest::restore(q, list);
        ListTest::setState(downloads, 1, DownloadState::downloading);
        downloads.item(idOf(1))->setFraction(0.25);
        ListTest::setState(downloads, 2, DownloadState::converting);
        downloads.item(idOf(2))->setFraction(0.8);
        UpdateGate gate;
        StatusNotifierItem item(QStringLiteral("mivelo"), QStringLiteral("Mivelo"));
        StatusItemController controller(item, *q.defaults, downloads, gate, [] { return false; });
        controller.setRefreshInterval(50ms);
        controller.start();
        QTRY_VERIFY(controller.isItemShown());
        QVERIFY(aboutToShow(watcher, item.serviceName()));
        QVERIFY(sendMenuEvent(watcher, item.serviceName(), 0, QStringLiteral("opened")));

        // Reads the layout anew on each call, which the polling checks rely on. Index 0 is the
        // header, so 1 and 2 are the two downloads; value() gives an empty item instead of failing
        // when the read returned nothing.
        const auto row = [&](int index) { return layoutOf(watcher, item.serviceName()).value(index); };
        const QSize size = StatusMenu::rowPictureSize;
        // The bar lies along the bottom edge, and this is the pixel row through its middle, away
        // from its upper border.
        const int bar = size.height() - StatusMenu::progressBarHeight / 2;
        // Allows a difference of up to 23 in each channel for scaling and smoothing: a wanted red
        // of 220 accepts 197 to 243. The colours compared here lie further apart than that in at
        // least one channel.
        const auto near = [](QColor seen, QColor wanted) {
            return std::abs(seen.red() - wanted.red()) < 24 && std::abs(seen.green() - wanted.green()) < 24
                && std::abs(seen.blue() - wanted.blue()) < 24;
        };
        // The thumbnail arrives and fills the picture; a quarter of the bar is green.
        QTRY_VERIFY(near(pictureOf(row(1)).pixelColor(size.width() / 2, size.height() / 3), QColor(220, 20, 30)));
        QImage picture = pictureOf(row(1));
        QCOMPARE(picture.size(), size);
        // An eighth of the width is 12.5 %, inside the filled 25 %, and the middle at 50 % is
        // outside it. The two samples together bound the length of the bar.
        QVERIFY(near(picture.pixelColor(size.width() / 8, bar), QColor(0x50, 0xfa, 0x7b)));
        QVERIFY(!near(picture.pixelColor(size.width() / 2, bar), QColor(0x50, 0xfa, 0x7b)));
        QCOMPARE(row(1).properties.value(QStringLiteral("label")).toString(), QStringLiteral("Con miniatura — 25 %"));
        // Without a thumbnail: the placeholder, with the orange bar of a conversion.
        picture = pictureOf(row(2));
        QVERIFY(near(picture.pixelColor(size.width() / 2, size.height() / 3), QColor(0x44, 0x47, 0x5a)));
        // Three quarters is inside the filled 80 %. Four pixels from the right edge is beyond it
        // in any picture wider than 20 pixels, so a bar drawn full would be noticed.
        QVERIFY(near(picture.pixelColor(size.width() * 3 / 4, bar), QColor(0xff, 0xb8, 0x6c)));
        QVERIFY(!near(picture.pixelColor(size.width() - 4, bar), QColor(0xff, 0xb8, 0x6c)));
        QCOMPARE(row(2).properties.value(QStringLiteral("label")).toString(),
                 QStringLiteral("Senza miniatura — Conversione per i lettori più comuni… 80 %"));

        // The bar and the label move on while the menu is open.
        downloads.item(idOf(1))->setFraction(0.9);
        // At 75 % of the width the bar was still unfilled when the download stood at 25 %, so
        // green here proves that the picture was drawn again.
        QTRY_VERIFY(near(pictureOf(row(1)).pixelColor(size.width() * 3 / 4, bar), QColor(0x50, 0xfa, 0x7b)));
        QCOMPARE(row(1).properties.value(QStringLiteral("label")).toString(), QStringLiteral("Con miniatura — 90 %"));
        QVERIFY(sendMenuEvent(watcher, item.serviceName(), 0, QStringLiteral("closed")));
    }

    // Without a tray host the item counts as off.
    void noHost()
    {
        QueueTest::Queue q;
        DownloadManager &downloads = ListTest::restore(q, {});
        UpdateGate gate;
        StatusNotifierItem item(QStringLiteral("mivelo"), QStringLiteral("Mivelo"));
        StatusItemController controller(item, *q.defaults, downloads, gate, [] { return true; });
        // Started with no watcher on the bus and the setting left as the queue fixture provides
        // it. That has to count as switched on, or the item would never register further down.
        controller.start();
        QTest::qWait(100);
        QVERIFY(!controller.isItemShown());

        // A tray that starts later gets the item.
        FakeStatusNotifierWatcher watcher;
        // The controller isn't started a second time, so it has to notice the watcher's arrival by
        // itself and register then.
        QVERIFY(watcher.start());
        QTRY_COMPARE(watcher.registeredItems(), QStringList{item.serviceName()});
        QTRY_VERIFY(controller.isItemShown());
        QVERIFY(aboutToShow(watcher, item.serviceName()));
        QStringList labels = labelsOf(layoutOf(watcher, item.serviceName()));
        // With no downloads the header changes its text and the separator follows directly, with
        // neither rows nor a line for remaining ones.
        QCOMPARE(labels.first(), QStringLiteral("Nessun download in corso"));
        QCOMPARE(labels.at(1), QStringLiteral("---"));
        QVERIFY(labels.contains(QStringLiteral("Controlla aggiornamenti…")));
    }

    void statusLines_data()
    {
        // Holds the state as a plain int, which statusLines casts back to DownloadState::Case.
        QTest::addColumn<int>("state");
        QTest::addColumn<double>("fraction"); // < 0: none
        QTest::addColumn<double>("speed");    // 0: none
        QTest::addColumn<double>("eta");      // 0: none
        QTest::addColumn<QString>("detail");  // "-": none
        QTest::addColumn<QString>("line");
        QTest::newRow("analysing") << int(DownloadState::analyzing) << -1.0 << 0.0 << 0.0 << "-" << "Analisi…";
        QTest::newRow("analysing with detail") << int(DownloadState::analyzing) << -1.0 << 0.0 << 0.0 << "Pagina" << "Pagina";
        QTest::newRow("queued") << int(DownloadState::queued) << -1.0 << 0.0 << 0.0 << "-" << "In coda";
        QTest::newRow("downloading") << int(DownloadState::downloading) << 0.425 << 0.0 << 0.0 << "-" << "42 %";
        QTest::newRow("downloading without fraction") << int(DownloadState::downloading) << -1.0 << 0.0 << 0.0 << "-"
                                                        << "Download…";
        // Percentages are cut off, so 0.999 stays at "99 %" and a download still running never
        // claims to be complete.
        QTest::newRow("downloading with eta") << int(DownloadState::downloading) << 0.999 << 0.0 << 5.0 << "-"
                                              << "99 % · mancano 5 s";
        // The fraction is 1.0 but must not appear: this state shows its text alone, unlike
        // converting and paused, which add a percentage when there is one.
        QTest::newRow("post-processing") << int(DownloadState::postprocessing) << 1.0 << 0.0 << 0.0 << "-" << "Elaborazione…";
        QTest::newRow("converting") << int(DownloadState::converting) << -1.0 << 0.0 << 0.0 << "-"
                                    << "Conversione per i lettori più comuni…";
        QTest::newRow("converting at half") << int(DownloadState::converting) << 0.5 << 0.0 << 0.0 << "-"
                                            << "Conversione per i lettori più comuni… 50 %";
        QTest::newRow("paused") << int(DownloadState::paused) << -1.0 << 0.0 << 0.0 << "-" << "In pausa";
        QTest::newRow("paused at 30") << int(DownloadState::paused) << 0.3 << 0.0 << 0.0 << "-" << "In pausa · 30 %";
        // A completed item has nothing left to report, so its line is empty even though it has a
        // fraction.
        QTest::newRow("completed") << int(DownloadState::completed) << 1.0 << 0.0 << 0.0 << "-" << "";
    }
    void statusLines()
    {
        QFETCH(int, state);
        QFETCH(double, fraction);
        QFETCH(double, speed);
        QFETCH(double, eta);
        QFETCH(QString, detail);
        QFETCH(QString, line);
        DownloadItem item(QUrl(QStringLiteral("https://example.org/v")), std::nullopt, DownloadOptions{},
                          DownloadState(DownloadState::Case(state)));
        // Each value is set only when the row has one. Otherwise the item keeps its unset value,
        // which differs from a fraction of 0, since that is a real progress.
        if (fraction >= 0)
            item.setFraction(fraction);
        if (speed > 0)
            item.setBytesPerSecond(speed);
        if (eta > 0)
            item.setEtaSeconds(eta);
        if (detail != QLatin1String("-"))
            item.setStatusDetail(detail);
        QCOMPARE(StatusMenu::statusLine(item), line);
    }

    // The speed sits between the percentage and the remaining time.
    void statusLineWithSpeed()
    {
        DownloadItem item(QUrl(QStringLiteral("https://example.org/v")), std::nullopt, DownloadOptions{},
                          DownloadState(DownloadState::downloading));
        item.setFraction(0.425);
        item.setBytesPerSecond(1'500'000);
        item.setEtaSeconds(90);
        // Splitting at the separator checks the order and the number of parts, and the size is
        // compared first so that the indexes below exist.
        const QStringList parts = StatusMenu::statusLine(item).split(QStringLiteral(" · "));
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts.at(0), QStringLiteral("42 %"));
        // Speed and remaining time are compared with the shared formatters, so this test fixes
        // their place in the line and not their wording.
        QCOMPARE(parts.at(1), formatSpeed(1'500'000));
        QCOMPARE(parts.at(2), QStringLiteral("mancano ") + *formatETA(90));
    }

    // Thirteen active downloads: six rows and "e altri 7…".
    void moreRows()
    {
        QList<DownloadItem *> items;
        // Owns the items, while the other list only borrows them. The vector may move its pointers
        // as it grows, but the items stay where they are, so the borrowed addresses remain valid.
        std::vector<std::unique_ptr<DownloadItem>> owned;
        for (int n = 0; n < 13; ++n) {
            owned.push_back(std::make_unique<DownloadItem>(QUrl(QStringLiteral("https://example.org/%1").arg(n)), std::nullopt,
                                                           DownloadOptions{}, DownloadState(DownloadState::queued)));
            items << owned.back().get();
        }
        // Built directly, without a controller; the empty second argument means that no update is
        // required.
        const QList<StatusMenu::Entry> menu = StatusMenu::build(items, std::nullopt, false);
        const auto rows = std::count_if(menu.begin(), menu.end(),
                                        [](const StatusMenu::Entry &e) { return e.kind == StatusMenu::Entry::Kind::row; });
        QCOMPARE(rows, 6);
        // Index 0 is the header and 1 to 6 are the rows, so the line for the remaining ones is at
        // 7, and 13 - 6 gives its number.
        QCOMPARE(menu.at(7).title, QStringLiteral("e altri 7…"));
        QCOMPARE(menu.at(7).command, StatusMenu::Command::showActive);
    }

    // Pausing is offered while something runs, resuming while something is paused.
    void pauseAndResumeEntries_data()
    {
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<bool>("pause");
        QTest::addColumn<bool>("resume");
        QTest::newRow("nothing") << QList<int>() << false << false;
        QTest::newRow("one downloading") << QList<int>{int(DownloadState::downloading)} << true << false;
        QTest::newRow("one analysing") << QList<int>{int(DownloadState::analyzing)} << true << false;
        QTest::newRow("one paused") << QList<int>{int(DownloadState::paused)} << false << true;
        // A waiting download counts as something to pause, so both entries are offered here at the
        // same time.
        QTest::newRow("queued and paused") << QList<int>{int(DownloadState::queued), int(DownloadState::paused)} << true
                                           << true;
        // Finished and failed downloads can be neither paused nor resumed, so a list full of them
        // offers as little as an empty one.
        QTest::newRow("only finished ones") << QList<int>{int(DownloadState::completed), int(DownloadState::failed)}
                                            << false << false;
    }

    void pauseAndResumeEntries()
    {
        QFETCH(QList<int>, states);
        QFETCH(bool, pause);
        QFETCH(bool, resume);
        std::vector<std::unique_ptr<DownloadItem>> owned;
        QList<DownloadItem *> items;
        for (const int state : states) {
            DownloadState value(static_cast<DownloadState::Case>(state));
            // A failure carries a message, so it is made with failure() instead of being left as
            // the bare case from the cast.
            if (value.is(DownloadState::failed))
                value = DownloadState::failure(QStringLiteral("x"));
            // The number in the address is the count before this item is added, so the items get
            // 0, 1 and so on and their addresses differ.
            owned.push_back(std::make_unique<DownloadItem>(QUrl(QStringLiteral("https://example.org/%1").arg(owned.size())),
                                                           std::nullopt, DownloadOptions{}, value));
            items << owned.back().get();
        }
        const QList<StatusMenu::Entry> menu = StatusMenu::build(items, std::nullopt, false);
        const auto has = [&menu](StatusMenu::Command command) {
            return std::any_of(menu.begin(), menu.end(), [command](const StatusMenu::Entry &e) { return e.command == command; });
        };
        QCOMPARE(has(StatusMenu::Command::pauseAll), pause);
        QCOMPARE(has(StatusMenu::Command::resumeAll), resume);
        // Holds for each row of the table, the empty list included: the drop shelf doesn't depend
        // on what the downloads are doing.
        QVERIFY(has(StatusMenu::Command::dropShelf));
        // A required update offers none of them.
        UpdateGate::Required required;
        required.latestVersion = QStringLiteral("2.1");
        const QList<StatusMenu::Entry> blocked = StatusMenu::build(items, required, false);
        QVERIFY(std::none_of(blocked.begin(), blocked.end(), [](const StatusMenu::Entry &e) {
            return e.command == StatusMenu::Command::pauseAll || e.command == StatusMenu::Command::resumeAll
                || e.command == StatusMenu::Command::dropShelf;
        }));
    }

    // Drops take the status item's road: refused while an update is required.
    void drops()
    {
        QueueTest::Queue q;
        DownloadManager &downloads = ListTest::restore(q, {});
        UpdateGate gate;
        StatusNotifierItem item(QStringLiteral("mivelo"), QStringLiteral("Mivelo"));
        // Never started, and there is no watcher: accepting drops must work whether or not the
        // item is in a tray.
        StatusItemController controller(item, *q.defaults, downloads, gate, [] { return false; });
        QList<QUrl> files;
        QStringList routed;
        StatusItemController::Actions actions;
        // Files are handed over one at a time and web addresses as a list, so a mixed drop has to
        // be split between the two actions.
        actions.openMediaInfo = [&](const QUrl &url) { files << url; };
        actions.routeIncomingURLs = [&](const QStringList &addresses) { routed << addresses; };
        controller.setActions(actions);

        QMimeData data;
        // The test doesn't create these files, so sorting them can't depend on their contents.
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.mp4")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.mkv")),
                      QUrl(QStringLiteral("https://example.org/watch?v=1"))});
        QVERIFY(controller.canAcceptDrop(&data));
        QVERIFY(controller.handleDrop(&data));
        QCOMPARE(files.size(), 2);
        QCOMPARE(routed, QStringList{QStringLiteral("https://example.org/watch?v=1")});

        // Text is a form a link may be dropped in, but without an address in it there is nothing
        // to route, and both methods have to refuse it.
        QMimeData text;
        text.setText(QStringLiteral("nessun indirizzo qui"));
        QVERIFY(!controller.canAcceptDrop(&text));
        QVERIFY(!controller.handleDrop(&text));

        // A default Required is enough, because its presence closes the gate and not what it
        // contains. The data is the same that was accepted above, so only the gate can be the
        // reason for the refusal.
        gate.setRequired(UpdateGate::Required{});
        QVERIFY(!controller.canAcceptDrop(&data));
    }
};

MIVELO_TEST_MAIN(TestStatusItemController)
#include "tst_StatusItemController.moc"
