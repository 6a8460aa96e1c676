#include "app/main_window/DownloadListFixture.h"
#include "app/main_window/DownloadListModel.h"
#include "support/TestMain.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using ListTest::record;

namespace {

QStringList titles(const QList<DownloadItem *> &items)
{
    QStringList list;
    for (const DownloadItem *item : items)
        list << item->title();
    return list;
}

QStringList rowTitles(const DownloadListModel &model)
{
    QStringList list;
    for (int row = 0; row < model.rowCount(); ++row)
        list << model.data(model.index(row)).toString();
    return list;
}

} // namespace

class TestDownloadListModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QueueTest::Queue> q;

    // Nine items, one per state, newest first.
    DownloadManager &everyState()
    {
        DownloadManager &manager =
            ListTest::restore(*q, {record(9, QStringLiteral("Annullato"), QStringLiteral("https://site.test/i"), DownloadState::cancelled),
                                   record(8, QStringLiteral("Fallito"), QStringLiteral("https://site.test/h"), DownloadState::failure(QStringLiteral("no"))),
                                   record(7, QStringLiteral("Completato"), QStringLiteral("https://site.test/g"), DownloadState::completed),
                                   record(6, QStringLiteral("In pausa"), QStringLiteral("https://site.test/f"), DownloadState::paused),
                                   record(5, QStringLiteral("Conversione"), QStringLiteral("https://site.test/e"), DownloadState::queued),
                                   record(4, QStringLiteral("Elaborazione"), QStringLiteral("https://site.test/d"), DownloadState::queued),
                                   record(3, QStringLiteral("Scaricamento"), QStringLiteral("https://site.test/c"), DownloadState::queued),
                                   record(2, QStringLiteral("In coda"), QStringLiteral("https://site.test/b"), DownloadState::queued),
                                   record(1, QStringLiteral("Analisi"), QStringLiteral("https://site.test/a"), DownloadState::analyzing)});
        ListTest::setState(manager, 5, DownloadState::converting);
        ListTest::setState(manager, 4, DownloadState::postprocessing);
        ListTest::setState(manager, 3, DownloadState::downloading);
        return manager;
    }

private slots:
    void init() { q = std::make_unique<QueueTest::Queue>(); }
    void cleanup() { q.reset(); }

    void filters_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("count");
        QTest::newRow("all") << int(SidebarFilter::all)
                             << QStringList{QStringLiteral("Annullato"), QStringLiteral("Fallito"), QStringLiteral("Completato"),
                                            QStringLiteral("In pausa"), QStringLiteral("Conversione"), QStringLiteral("Elaborazione"),
                                            QStringLiteral("Scaricamento"), QStringLiteral("In coda"), QStringLiteral("Analisi")}
                             << 0;
        QTest::newRow("active, paused included")
            << int(SidebarFilter::active)
            << QStringList{QStringLiteral("In pausa"), QStringLiteral("Conversione"), QStringLiteral("Elaborazione"),
                           QStringLiteral("Scaricamento"), QStringLiteral("In coda"), QStringLiteral("Analisi")}
            << 6;
        QTest::newRow("completed") << int(SidebarFilter::completed) << QStringList{QStringLiteral("Completato")} << 1;
        QTest::newRow("failed, cancelled included")
            << int(SidebarFilter::failed) << QStringList{QStringLiteral("Annullato"), QStringLiteral("Fallito")} << 2;
    }

    void filters()
    {
        QFETCH(int, filter);
        QFETCH(QStringList, expected);
        QFETCH(int, count);
        DownloadManager &manager = everyState();
        DownloadListModel model(manager);
        model.setFilter(SidebarFilter(filter));
        QCOMPARE(rowTitles(model), expected);
        QCOMPARE(DownloadListModel::sidebarCount(manager.items(), SidebarFilter(filter)), count);
    }

    void noItemsNoCounts()
    {
        DownloadManager &manager = q->make();
        for (SidebarFilter filter : allCases<SidebarFilter>())
            QCOMPARE(DownloadListModel::sidebarCount(manager.items(), filter), 0);
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty passes all") << QString()
                                          << QStringList{QStringLiteral("àbc"), QStringLiteral("plain"), QStringLiteral("xabcx")};
        QTest::newRow("title or address, any letter case")
            << QStringLiteral("ABC") << QStringList{QStringLiteral("plain"), QStringLiteral("xabcx")};
        QTest::newRow("accent is a different letter") << QStringLiteral("àb") << QStringList{QStringLiteral("àbc")};
        QTest::newRow("one space") << QStringLiteral(" ") << QStringList();
        QTest::newRow("address text") << QStringLiteral("watch?v=") << QStringList{QStringLiteral("plain")};
        QTest::newRow("no match") << QStringLiteral("zzz") << QStringList();
    }

    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        DownloadManager &manager =
            ListTest::restore(*q, {record(3, QStringLiteral("àbc"), QStringLiteral("https://site.test/1"), DownloadState::completed),
                                   record(2, QStringLiteral("plain"), QStringLiteral("https://abc.test/watch?v=2"), DownloadState::completed),
                                   record(1, QStringLiteral("xabcx"), QStringLiteral("https://site.test/3"), DownloadState::completed)});
        QCOMPARE(titles(DownloadListModel::visibleItems(manager.items(), SidebarFilter::all, text)), expected);
        DownloadListModel model(manager);
        QSignalSpy shown(&model, &DownloadListModel::visibleCountChanged);
        model.setSearchText(text);
        QCOMPARE(rowTitles(model), expected);
        QCOMPARE(shown.size(), expected.size() == 3 ? 0 : 1);
    }

    // Many progress reports become one row update per interval, and a
    // report that changes nothing shown updates nothing.
    void progressIsBatched()
    {
        DownloadManager &manager = everyState();
        DownloadListModel model(manager);
        model.setRepaintInterval(60ms);
        DownloadItem *item = manager.item(QUuid(QStringLiteral("00000000-0000-4000-8000-000000000003")));
        QVERIFY(item);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        for (int i = 1; i <= 100; ++i) {
            item->setDownloadedBytes(i * 1000);
            item->setTotalBytes(200000);
            item->setFraction(i / 200.0);
        }
        // Only this row's updates count: the queue may touch other items meanwhile.
        const int row = model.rowOf(item->id());
        const auto rowChanges = [&changes, row] {
            return std::count_if(changes.cbegin(), changes.cend(), [row](const QList<QVariant> &arguments) {
                return arguments.at(0).value<QModelIndex>().row() == row;
            });
        };
        QCOMPARE(rowChanges(), 0);
        QTRY_COMPARE(rowChanges(), 1);
        QCOMPARE(model.content(model.rowOf(item->id())).status, DownloadRowText::statusLine(*item));

        // The same shown values: no update.
        item->setBytesPerSecond(1000000.0);
        QTRY_COMPARE(rowChanges(), 2);
        item->setBytesPerSecond(1000001.0);
        QTest::qWait(150);
        QCOMPARE(rowChanges(), 2);
    }

    // A state change that takes an item out of the filter removes its row at
    // once; the other rows stay (and keep their selection in a view).
    void stateChangesMoveRows()
    {
        DownloadManager &manager = everyState();
        DownloadListModel model(manager);
        model.setFilter(SidebarFilter::active);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        ListTest::setState(manager, 3, DownloadState::completed);
        QTRY_COMPARE(removed.size(), 1);
        QCOMPARE(reset.size(), 0);
        QVERIFY(!rowTitles(model).contains(QStringLiteral("Scaricamento")));
        QCOMPARE(model.rowCount(), 5);

        // Retrying moves an item to the top, without a reset.
        model.setFilter(SidebarFilter::all);
        DownloadItem *failed = manager.item(QUuid(QStringLiteral("00000000-0000-4000-8000-000000000008")));
        manager.retry(failed);
        QCOMPARE(rowTitles(model).constFirst(), QStringLiteral("Fallito"));
        QCOMPARE(reset.size(), 0);
        QCOMPARE(rowTitles(model), titles(manager.items()));

        // Removed items leave the rows.
        manager.remove({failed});
        QTRY_VERIFY(!rowTitles(model).contains(QStringLiteral("Fallito")));
        QCOMPARE(rowTitles(model), titles(manager.items()));
    }

    void selectedItemsFollowTheQueue()
    {
        DownloadManager &manager = everyState();
        DownloadListModel model(manager);
        const QSet<QUuid> ids{QUuid(QStringLiteral("00000000-0000-4000-8000-000000000001")),
                              QUuid(QStringLiteral("00000000-0000-4000-8000-000000000009")), QUuid::createUuid()};
        QCOMPARE(titles(model.selectedItems(ids)), (QStringList{QStringLiteral("Annullato"), QStringLiteral("Analisi")}));
    }

    void dragCarriesFilesOrPages()
    {
        DownloadManager &manager = everyState();
        const QString file = q->downloads() + QStringLiteral("/clip.mp4");
        QDir().mkpath(q->downloads());
        QFile(file).open(QIODevice::WriteOnly);
        DownloadItem *completed = manager.item(QUuid(QStringLiteral("00000000-0000-4000-8000-000000000007")));
        completed->setFileURL(QUrl::fromLocalFile(file));
        DownloadItem *downloading = manager.item(QUuid(QStringLiteral("00000000-0000-4000-8000-000000000003")));

        std::unique_ptr<QMimeData> data(DownloadListModel::dragData({completed}));
        QCOMPARE(data->urls(), QList<QUrl>{QUrl::fromLocalFile(file)});
        QVERIFY(data->hasFormat(QString::fromLatin1(DownloadListModel::internalDragType)));

        data.reset(DownloadListModel::dragData({downloading}));
        QCOMPARE(data->urls(), QList<QUrl>{QUrl(QStringLiteral("https://site.test/c"))});
        QVERIFY(data->hasFormat(QString::fromLatin1(DownloadListModel::internalDragType)));

        // A finished file that has gone gives nothing and marks the item.
        QFile::remove(file);
        data.reset(DownloadListModel::dragData({completed}));
        QVERIFY(data->urls().isEmpty());
        QVERIFY(data->hasFormat(QString::fromLatin1(DownloadListModel::internalDragType)));
        QVERIFY(completed->fileMissing());
    }
};

MIVELO_TEST_MAIN(TestDownloadListModel)
#include "tst_DownloadListModel.moc"
