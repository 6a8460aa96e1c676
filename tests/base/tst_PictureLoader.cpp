// The pictures of a view without a network: local files where the view
// allows them, addresses it refuses, the size pictures are kept at and the
// bound of the cache. (Pictures over the network: the add sheet's tests.)
#include "base/PictureLoader.h"
#include "support/TestMain.h"

#include <QColor>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

QImage picture(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

class TestPictureLoader : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void localFilesWhereAllowed()
    {
        const QString path = m_dir.filePath(QStringLiteral("thumb.png"));
        QVERIFY(picture(64, 36, QColor(200, 30, 40)).save(path));
        const QUrl file = QUrl::fromLocalFile(path);

        PictureLoader rows({.keptSize = QSize(192, 108), .cachedPictures = 0, .localFiles = true},
                           &NetworkAccess::Route::direct);
        QSignalSpy loaded(&rows, &PictureLoader::loaded);
        QVERIFY(!rows.image(file));
        QTRY_COMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first().first().toUrl(), file);
        const std::optional<QImage> shown = rows.image(file);
        QVERIFY(shown);
        QCOMPARE(shown->size(), QSize(192, 108));
        QCOMPARE(shown->pixelColor(96, 54), QColor(200, 30, 40));

        PictureLoader sheet({.keptSize = QSize(352, 198), .cachedPictures = 96, .localFiles = false},
                            &NetworkAccess::Route::direct);
        QSignalSpy sheetLoaded(&sheet, &PictureLoader::loaded);
        QVERIFY(!sheet.image(file));
        QTest::qWait(100);
        QCOMPARE(sheetLoaded.size(), 0);
        QVERIFY(!sheet.image(file));
    }

    // A missing file, one that is no picture and one over the limit are each
    // read once and then left to the placeholder.
    void unusableFilesAreNotReadAgain()
    {
        const QString garbage = m_dir.filePath(QStringLiteral("garbage.png"));
        const QString huge = m_dir.filePath(QStringLiteral("huge.png"));
        {
            QFile file(garbage);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a picture");
        }
        {
            QFile file(huge);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(PictureLoader::maximumBytes + 1));
        }
        PictureLoader rows({.keptSize = QSize(192, 108), .cachedPictures = 0, .localFiles = true},
                           &NetworkAccess::Route::direct);
        QSignalSpy loaded(&rows, &PictureLoader::loaded);
        const QList<QUrl> files{QUrl::fromLocalFile(garbage), QUrl::fromLocalFile(huge),
                                QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("missing.png")))};
        for (const QUrl &file : files)
            QVERIFY(!rows.image(file));
        QTest::qWait(100);
        QCOMPARE(loaded.size(), 0);
        // Replaced by a picture now, they stay refused for this session.
        QVERIFY(picture(8, 8, Qt::white).save(garbage, "PNG"));
        for (const QUrl &file : files)
            QVERIFY(!rows.image(file));
        QTest::qWait(100);
        QCOMPARE(loaded.size(), 0);
    }

    void otherAddressesAreRefused_data()
    {
        QTest::addColumn<QUrl>("address");
        QTest::newRow("ftp") << QUrl(QStringLiteral("ftp://example.org/a.png"));
        QTest::newRow("data") << QUrl(QStringLiteral("data:image/png;base64,AAAA"));
        QTest::newRow("no scheme") << QUrl(QStringLiteral("a.png"));
        QTest::newRow("invalid") << QUrl();
    }

    void otherAddressesAreRefused()
    {
        QFETCH(QUrl, address);
        PictureLoader rows({.keptSize = QSize(192, 108), .cachedPictures = 0, .localFiles = true},
                           &NetworkAccess::Route::direct);
        QSignalSpy loaded(&rows, &PictureLoader::loaded);
        QVERIFY(!rows.image(address));
        QTest::qWait(50);
        QVERIFY(!rows.image(address));
        QCOMPARE(loaded.size(), 0);
    }

    // The cache keeps the latest pictures up to its bound; a picture put in
    // by hand is kept at the view's size like a fetched one.
    void cacheIsBounded()
    {
        PictureLoader sheet({.keptSize = QSize(40, 20), .cachedPictures = 2, .localFiles = false},
                            &NetworkAccess::Route::direct);
        QSignalSpy loaded(&sheet, &PictureLoader::loaded);
        const QUrl a(QStringLiteral("ftp://example.org/a.png"));
        const QUrl b(QStringLiteral("ftp://example.org/b.png"));
        const QUrl c(QStringLiteral("ftp://example.org/c.png"));
        sheet.insert(a, picture(10, 10, Qt::red));
        sheet.insert(b, picture(10, 10, Qt::green));
        sheet.insert(c, picture(10, 10, Qt::blue));
        QCOMPARE(loaded.size(), 3);
        QVERIFY(!sheet.image(a));
        QVERIFY(sheet.image(b));
        const std::optional<QImage> last = sheet.image(c);
        QVERIFY(last);
        QCOMPARE(last->size(), QSize(40, 40));
        QCOMPARE(last->pixelColor(5, 5), QColor(Qt::blue));
    }
};

MIVELO_TEST_MAIN(TestPictureLoader)
#include "tst_PictureLoader.moc"
