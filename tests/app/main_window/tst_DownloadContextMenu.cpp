#include "app/shell/AppModel.h"
#include "app/shell/AppModelFixture.h"
#include "app/main_window/DownloadContextMenu.h"
#include "app/main_window/DownloadListActions.h"
#include "app/main_window/DownloadListFixture.h"
#include "app/main_window/QuickLookCoordinator.h"
#include "app/updates/UpdateGate.h"
#include "app/shell/WindowActions.h"
#include "base/ChoiceDialog.h"
#include "platform/FileManager.h"
#include "platform/FilePreviewer.h"
#include "support/QuietUpkeep.h"
#include "support/RecordingFiles.h"
#include "support/TestMain.h"
#include "tools/ComponentCheck.h"
#include "tools/ToolUpkeep.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

using Kind = DownloadContextMenu::Kind;
using ListTest::record;

namespace {

QList<Kind> kinds(const QList<DownloadContextMenu::Entry> &entries)
{
    QList<Kind> list;
    for (const DownloadContextMenu::Entry &entry : entries)
        list << entry.kind;
    return list;
}

QString textOf(const QList<DownloadContextMenu::Entry> &entries, Kind kind)
{
    for (const DownloadContextMenu::Entry &entry : entries) {
        if (entry.kind == kind)
            return entry.text;
    }
    return QString();
}

QUuid idOf(int number)
{
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(number, 12, 10, QLatin1Char('0')));
}

} // namespace

class TestDownloadContextMenu : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QueueTest::Queue> q;
    DownloadManager *manager = nullptr;
    TestSupport::RecordingFiles files;
    TestSupport::RecordingPreviewer previewer;
    TestSupport::QuietUpkeep upkeep;
    UpdateGate gate;
    WindowActions windows;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<QuickLookCoordinator> quickLook;
    std::unique_ptr<DownloadListActions> actions;
    QList<DownloadItem *> conversions;

    DownloadItem *item(int number) { return manager->item(idOf(number)); }

    // 1 completed av1 with file, 2 completed vp9 with file, 3 completed theora
    // with file, 4 completed whose file is gone, 5 failed, 6 downloading,
    // 7 paused, 8 converting, 9 cancelled.
    void build()
    {
        q = std::make_unique<QueueTest::Queue>();
        QDir().mkpath(q->downloads());
        QList<DownloadItem::Record> records;
        for (int n = 9; n >= 1; --n)
            records << record(n, QStringLiteral("Item %1").arg(n), QStringLiteral("https://site.test/%1").arg(n),
                              DownloadState::completed);
        const QStringList codecs{QStringLiteral("av1"), QStringLiteral("vp9"), QStringLiteral("theora"), QStringLiteral("h264")};
        for (int n = 1; n <= 4; ++n) {
            DownloadItem::Record &r = records[9 - n];
            const QString file = q->downloads() + QStringLiteral("/item%1.mp4").arg(n);
            if (n != 4)
                QFile(file).open(QIODevice::WriteOnly);
            r.fileURL = QUrl::fromLocalFile(file);
            r.videoCodec = codecs.at(n - 1);
        }
        records[9 - 5].state = DownloadState::failure(QStringLiteral("boom"));
        records[9 - 7].state = DownloadState::paused;
        records[9 - 9].state = DownloadState::cancelled;
        manager = &ListTest::restore(*q, records);
        ListTest::setState(*manager, 6, DownloadState::downloading);
        ListTest::setState(*manager, 8, DownloadState::converting);

        model = std::make_unique<AppModel>(AppTest::collaborators(*q, upkeep, gate, windows));
        quickLook = std::make_unique<QuickLookCoordinator>(previewer);
        DownloadListActions::Hooks hooks;
        hooks.startConversion = [this](DownloadItem *item) { conversions << item; };
        actions = std::make_unique<DownloadListActions>(*model, *manager, files, *quickLook, hooks);
    }

private slots:
    void init()
    {
        files.opened.clear();
        files.revealed.clear();
        previewer.previews.clear();
        conversions.clear();
        build();
    }

    void cleanup()
    {
        actions.reset();
        model.reset();
        q.reset();
    }

    void entriesForSelections_data()
    {
        QTest::addColumn<QList<int>>("numbers");
        QTest::addColumn<bool>("hardwareAV1");
        QTest::addColumn<QList<Kind>>("expected");
        const Kind d = Kind::divider;
        QTest::newRow("one av1 file, no hardware decoder")
            << QList<int>{1} << false
            << QList<Kind>{Kind::open, Kind::reveal, Kind::preview, Kind::showSpecs, Kind::convert, d, Kind::rename,
                           Kind::copyAddresses, Kind::openPage, d, Kind::remove};
        QTest::newRow("one av1 file, hardware decoder")
            << QList<int>{1} << true
            << QList<Kind>{Kind::open, Kind::reveal, Kind::preview, Kind::showSpecs, d, Kind::rename,
                           Kind::copyAddresses, Kind::openPage, d, Kind::remove};
        QTest::newRow("vp9 and theora files")
            << QList<int>{2, 3} << false
            << QList<Kind>{Kind::open, Kind::reveal, Kind::preview, Kind::convert, d, Kind::copyAddresses, d, Kind::remove};
        QTest::newRow("file gone") << QList<int>{4} << false
                                   << QList<Kind>{Kind::rename, Kind::downloadAgain, Kind::copyAddresses, Kind::openPage,
                                                  d, Kind::remove};
        QTest::newRow("downloading and paused")
            << QList<int>{6, 7} << false
            << QList<Kind>{Kind::pause, Kind::resume, Kind::cancel, Kind::copyAddresses, d, Kind::remove};
        QTest::newRow("converting alone") << QList<int>{8} << false
                                          << QList<Kind>{Kind::rename, Kind::cancelConversion, Kind::copyAddresses,
                                                         Kind::openPage, d, Kind::remove};
        QTest::newRow("failed and completed")
            << QList<int>{1, 5} << true
            << QList<Kind>{Kind::open, Kind::reveal, Kind::preview, Kind::showSpecs, d, Kind::retry,
                           Kind::copyAddresses, d, Kind::remove};
        QTest::newRow("empty area") << QList<int>{} << false << QList<Kind>{Kind::copyAddresses, d, Kind::remove};
    }

    void entriesForSelections()
    {
        QFETCH(QList<int>, numbers);
        QFETCH(bool, hardwareAV1);
        QFETCH(QList<Kind>, expected);
        actions->hooks().hasHardwareAV1Decoder = hardwareAV1;
        QList<DownloadItem *> items;
        for (int n : numbers)
            items << item(n);
        QCOMPARE(kinds(actions->menu(items)), expected);
    }

    void texts()
    {
        QCOMPARE(textOf(actions->menu({item(1)}), Kind::convert), QStringLiteral("Converti da AV1 a HEVC per i lettori più comuni"));
        QCOMPARE(textOf(actions->menu({item(2), item(3)}), Kind::convert), QStringLiteral("Converti in HEVC per i lettori più comuni"));
        QCOMPARE(textOf(actions->menu({item(1)}), Kind::copyAddresses), QStringLiteral("Copia indirizzo della pagina"));
        QCOMPARE(textOf(actions->menu({item(1), item(2)}), Kind::copyAddresses), QStringLiteral("Copia indirizzi delle pagine"));
        QCOMPARE(textOf(actions->menu({item(1)}), Kind::reveal), QStringLiteral("Mostra nella cartella"));
        const QList<DownloadContextMenu::Entry> menu = actions->menu({});
        QVERIFY(menu.constLast().destructive);
        QCOMPARE(menu.constLast().text, QStringLiteral("Rimuovi dall'elenco"));
    }

    void noConversionWithoutConverter()
    {
        actions->hooks().startConversion = nullptr;
        QVERIFY(!kinds(actions->menu({item(1)})).contains(Kind::convert));
    }

    void logEntryWhenTheLogExists()
    {
        DownloadItem *failed = item(5);
        QVERIFY(!kinds(actions->menu({failed})).contains(Kind::showLog));
        QFile log(failed->logURL().toLocalFile());
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.close();
        QVERIFY(kinds(actions->menu({failed})).contains(Kind::showLog));
        actions->perform(Kind::showLog, {failed});
        QCOMPARE(files.opened, QList<QUrl>{failed->logURL()});
    }

    // "Riprova" restarts every finished item of the selection, a completed
    // one beside the failed and cancelled ones too; a running one goes on.
    void retryRestartsTheFinishedItemsOfTheSelection()
    {
        DownloadItem *completed = item(1);
        DownloadItem *running = item(6);
        const DownloadState runningState = running->state();
        const QList<Kind> offered = kinds(actions->menu({item(5), completed, running}));
        QVERIFY(offered.contains(Kind::retry));
        actions->perform(Kind::retry, {item(5), completed, item(9), running});
        QVERIFY(!completed->state().is(DownloadState::completed));
        QVERIFY(!item(5)->state().is(DownloadState::failed));
        QVERIFY(!item(9)->state().is(DownloadState::cancelled));
        QCOMPARE(completed->fileURL(), std::nullopt);
        QCOMPARE(running->state(), runningState);
        // The three restarted items went to the top of the list.
        const QSet<DownloadItem *> top{manager->items().at(0), manager->items().at(1), manager->items().at(2)};
        QCOMPARE(top, (QSet<DownloadItem *>{item(5), completed, item(9)}));
    }

    void pauseActsOnPausableItems()
    {
        actions->perform(Kind::pause, {item(6), item(7), item(1)});
        QTRY_VERIFY(item(6)->state().is(DownloadState::paused));
        QVERIFY(item(7)->state().is(DownloadState::paused));
        QVERIFY(item(1)->state().is(DownloadState::completed));
    }

    void resumeActsOnPausedItems()
    {
        actions->perform(Kind::resume, {item(6), item(7)});
        QVERIFY(item(6)->state().is(DownloadState::downloading));
        QVERIFY(!item(7)->state().is(DownloadState::paused));
    }

    void cancelActsOnBusyItems()
    {
        ListTest::setState(*manager, 6, DownloadState::queued);
        actions->perform(Kind::cancel, {item(6), item(7), item(1)});
        QVERIFY(item(6)->state().is(DownloadState::cancelled));
        QVERIFY(item(7)->state().is(DownloadState::cancelled));
        QVERIFY(item(1)->state().is(DownloadState::completed));
    }

    void openFilesOnlyWhenAllCompleted()
    {
        actions->openFiles({item(1), item(5)});
        QVERIFY(files.opened.isEmpty());
        actions->openFiles({item(1), item(4), item(2)});
        QCOMPARE(files.opened, (QList<QUrl>{*item(1)->fileURL(), *item(2)->fileURL()}));
        QVERIFY(item(4)->fileMissing());
    }

    void previewWithSpaceKey()
    {
        QVERIFY(!actions->preview({item(6), item(7)}));
        QVERIFY(previewer.previews.isEmpty());
        // Files that have all gone: the key is used, nothing is shown.
        QVERIFY(actions->preview({item(4)}));
        QVERIFY(previewer.previews.isEmpty());
        QVERIFY(actions->preview({item(1), item(4), item(2)}));
        QCOMPARE(previewer.previews, (QList<QList<QUrl>>{{*item(1)->fileURL(), *item(2)->fileURL()}}));
    }

    void copyAddresses()
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("before"));
        DownloadListActions::copyAddresses({});
        QCOMPARE(clipboard->text(), QStringLiteral("before"));
        DownloadListActions::copyAddresses({item(1)});
        QCOMPARE(clipboard->text(), QStringLiteral("https://site.test/1"));
        QCOMPARE(clipboard->mimeData()->urls(), QList<QUrl>{QUrl(QStringLiteral("https://site.test/1"))});
        DownloadListActions::copyAddresses({item(1), item(2)});
        QCOMPARE(clipboard->text(), QStringLiteral("https://site.test/1\nhttps://site.test/2"));
        QVERIFY(clipboard->mimeData()->urls().isEmpty());
    }

    void conversionAndRemoval()
    {
        actions->perform(Kind::convert, {item(1), item(2), item(4)});
        QCOMPARE(conversions, (QList<DownloadItem *>{item(1), item(2)}));
        DownloadItem *removed = item(9);
        QPointer<DownloadItem> held(removed);
        actions->perform(Kind::remove, {removed});
        QVERIFY(!manager->item(idOf(9)));
        // The captured items of a menu that left the list are skipped.
        actions->perform(Kind::retry, {held});
    }
};

// A QGuiApplication for the clipboard.
int main(int argc, char *argv[])
{
    TestSupport::IsolatedEnvironment isolatedEnvironment;
    QGuiApplication app(argc, argv);
    TestSupport::ExceptionsFailTheRow<TestDownloadContextMenu> test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_DownloadContextMenu.moc"
