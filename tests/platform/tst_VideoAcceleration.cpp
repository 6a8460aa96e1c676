#include "platform/VideoAcceleration.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

class TestVideoAcceleration : public QObject
{
    Q_OBJECT

private slots:
    void aPathThatIsNoRenderNodeDoesNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << QStringLiteral("/nonexistent/renderD128");
        QTest::newRow("not a device") << QStringLiteral("/dev/null");
        QTest::newRow("a folder") << QStringLiteral("/");
    }

    void aPathThatIsNoRenderNodeDoesNothing()
    {
        QFETCH(QString, path);
        const VideoAcceleration::Capabilities capabilities = VideoAcceleration::query(path);
        QCOMPARE(capabilities, (VideoAcceleration::Capabilities{false, false, false, path}));
    }

    void theSystemAnswerIsTheDefaultNodes()
    {
        const VideoAcceleration::Capabilities &system = VideoAcceleration::system();
        QCOMPARE(system, VideoAcceleration::query(QString::fromLatin1(VideoAcceleration::defaultRenderNode)));
        // Asked once: the same object every time.
        QCOMPARE(&VideoAcceleration::system(), &system);
    }
};

MIVELO_TEST_MAIN(TestVideoAcceleration)
#include "tst_VideoAcceleration.moc"
