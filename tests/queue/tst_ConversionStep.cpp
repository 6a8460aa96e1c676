#include "queue/ConversionStep.h"
#include "support/TestMain.h"

#include <QUrl>
#include <QUuid>

// Where a conversion writes before its file is renamed into place: a hidden
// file beside the downloaded one, named after the item alone
// (".<ITEM-ID>.mivelo-converted.mp4", the identifier in capitals without
// braces), which the start-up sweep finds again after a crash.
class TestConversionStep : public QObject
{
    Q_OBJECT

private slots:
    void hiddenOutputName_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        const QString id = QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}");
        QTest::newRow("a download") << "/videos/clip.webm" << id
                                    << "/videos/.0F8FAD5B-D9CB-469F-A165-70867728950E.mivelo-converted.mp4";
        QTest::newRow("a file name with spaces and accents")
            << "/home/anna/Scaricati/Città al tramonto (2).mkv" << id
            << "/home/anna/Scaricati/.0F8FAD5B-D9CB-469F-A165-70867728950E.mivelo-converted.mp4";
        QTest::newRow("a file of the same name, another item")
            << "/videos/clip.webm" << "{7c9e6679-7425-40de-944b-e07fc1f90ae7}"
            << "/videos/.7C9E6679-7425-40DE-944B-E07FC1F90AE7.mivelo-converted.mp4";
        QTest::newRow("a hidden download") << "/videos/.clip.webm" << id
                                           << "/videos/.0F8FAD5B-D9CB-469F-A165-70867728950E.mivelo-converted.mp4";
    }
    void hiddenOutputName()
    {
        QFETCH(QString, file);
        QFETCH(QString, id);
        QFETCH(QString, expected);
        const QUrl output = ConversionStep::hiddenOutput(QUrl::fromLocalFile(file), QUuid::fromString(id));
        QVERIFY(output.isLocalFile());
        QCOMPARE(output.toLocalFile(), expected);
    }
};

MIVELO_TEST_MAIN(TestConversionStep)
#include "tst_ConversionStep.moc"
