/*
 * Runs MediaInfoModel against a fake ffprobe script and checks how it moves from reading to
 * specifications or failure. init() gives each test a new fixture and media file; the test then
 * writes the ffprobe it needs, builds a model and either awaits load() or calls start() and polls
 * with settles(). Installations are played by a callback coroutine handed to the model, together
 * with the installing and error records the tests set on the fixture's engine. Each model is local
 * to its test, so it is gone before cleanup() drops the fixture.
 */
#include "base/AsyncTask.h"
#include "app/media_info/MediaInfoModel.h"
#include "base/ProcessRunner.h"
#include "platform/FileManager.h"
#include "platform/UserDefaults.h"
#include "support/Await.h"
#include "support/FakeTool.h"
#include "support/MediaInfoFixture.h"
#include "support/RunProcess.h"
#include "support/TestMain.h"
#include "tools/EngineManager.h"
#include "tools/MediaProbe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using TestSupport::await;
using TestSupport::FakeTool;

namespace {

// ffprobe's answer for a file with one AAC track.
const QByteArray audioAnswer = R"({"streams": [{"codec_type": "audio", "codec_name": "aac"}],
                                   "format": {"duration": "5"}})";

// The number a fake tool wrote of itself, once its line is whole.
qint64 readPid(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = file.readAll();
    // The shell may have written only part of the number when the file is read. The newline comes
    // last, so "4711\n" gives 4711 while "47" gives 0, which callers take as "not yet".
    return line.endsWith('\n') ? line.trimmed().toLongLong() : 0;
}

} // namespace

// The state behind the media-information window: reading, the missing
// ffprobe and its installation, copying, and readings that overtake each
// other. ffprobe is a stand-in in a search folder of the tool manager.
class TestMediaInfoModel : public QObject
{
    Q_OBJECT

private:
    // Replaced for each test. m_file lies in the fixture's folder, so the path is of use only
    // between init() and cleanup().
    std::unique_ptr<TestSupport::MediaInfoFixture> m_fixture;
    QString m_file;

    QString ffprobePath() const { return m_fixture->ffprobePath(); }

    // An ffprobe that prints `answer` after `delay` seconds.
    QString writeFfprobe(const QByteArray &answer, double delay = 0, int status = 0) const
    {
        FakeTool tool(ffprobePath());
        if (delay > 0)
            tool.sleep(delay);
        // A status other than 0 also puts a line on stderr, the one failureOfTheProbe() looks for
        // in the message. The tool lands at the same path each time, so a second call replaces the
        // first.
        return tool.out(answer).err(status ? QByteArray("Something odd\n") : QByteArray()).exitWith(status).write();
    }

    std::unique_ptr<MediaInfoModel> model(MediaInfoModel::ComponentInstall install = {})
    {
        return std::unique_ptr<MediaInfoModel>(m_fixture->newModel(m_file, std::move(install)));
    }

    // Waits until the model has left the reading state.
    static bool settles(MediaInfoModel &model)
    {
        // Polls with the event loop running and gives false after 10 s instead of failing, so
        // callers wrap it in QVERIFY. It returns at once when the model is not reading, for
        // example in a failure that an installation is about to clear.
        return QTest::qWaitFor([&] { return model.state() != MediaInfoModel::State::reading; }, 10'000);
    }

private slots:
    void initTestCase() { ProcessRunner::setTerminateDelay(200ms); }

    void init()
    {
        m_fixture = std::make_unique<TestSupport::MediaInfoFixture>();
        m_file = m_fixture->dir.filePath(QStringLiteral("film.mp4"));
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Not real media: the fake prints its answer whatever the file holds.
        file.write("media");
    }

    void cleanup()
    {
        m_fixture.reset();
    }

    void readsTheDetails()
    {
        writeFfprobe(audioAnswer);
        auto details = model();
        // A new model is in the reading state before load() is called, which lets settles() be
        // used right after start().
        QCOMPARE(details->state(), MediaInfoModel::State::reading);
        QCOMPARE(details->fileName(), QStringLiteral("film.mp4"));
        await(details->load());
        QCOMPARE(details->state(), MediaInfoModel::State::specifications);
        // Codec "aac" and duration "5" become "AAC" and "0:05"; what follows the last separator is
        // left unchecked.
        QVERIFY(details->info()->summary.startsWith(QStringLiteral("AAC · 0:05 · ")));
        QVERIFY(!details->error());
        QVERIFY(!details->ffprobeMissing());
    }

    void failureOfTheProbe()
    {
        writeFfprobe("", 0, 1);
        auto details = model();
        await(details->load());
        QCOMPARE(details->state(), MediaInfoModel::State::failure);
        // The text is a fixed beginning plus what ffprobe wrote on stderr, without its final
        // newline.
        QCOMPARE(*details->error(), QStringLiteral("Impossibile leggere il file: Something odd"));
        QCOMPARE(details->failureText(), *details->error());
        QVERIFY(!details->ffprobeMissing());
    }

    void waitsWhileAToolIsInstalled()
    {
        writeFfprobe(audioAnswer);
        m_fixture->engine->setInstallingComponents({ManagedComponent::deno});
        auto details = model();
        details->start();
        // The fake answers without delay, so a model that did not wait would normally have left
        // the reading state by now. The component being installed is deno, not ffmpeg, and still
        // holds the reading back.
        QTest::qWait(200);
        QCOMPARE(details->state(), MediaInfoModel::State::reading);
        // Emptying the record is enough to let the reading go on; start() is not called again.
        m_fixture->engine->setInstallingComponents({});
        QVERIFY(settles(*details));
        QCOMPARE(details->state(), MediaInfoModel::State::specifications);
    }

    void missingFfprobeOffersTheInstallation()
    {
        int installs = 0;
        // Writes ffprobe only when asked for ffmpeg, so the successful reading below also proves
        // that the right component was requested.
        auto details = model([&](ManagedComponent component) -> QCoro::Task<void> {
            ++installs;
            if (component == ManagedComponent::ffmpeg)
                writeFfprobe(audioAnswer);
            co_return;
        });
        await(details->load());
        QCOMPARE(details->state(), MediaInfoModel::State::failure);
        QVERIFY(details->ffprobeMissing());
        QCOMPARE(details->failureText(),
                 QStringLiteral("Per leggere le specifiche serve un componente di Mivelo: installalo qui o da "
                                "Impostazioni › Motore."));

        details->install();
        // The state is still failure from the first load(), so settles() may return before the new
        // reading has begun; waiting for info() covers that case.
        QVERIFY(settles(*details) && QTest::qWaitFor([&] { return details->info().has_value(); }, 10'000));
        QCOMPARE(installs, 1);
        QVERIFY(details->info()->summary.startsWith(QStringLiteral("AAC · 0:05 · ")));
        QVERIFY(!details->ffprobeMissing());
        QVERIFY(!details->installing());
    }

    void installingShowsWhileItRuns()
    {
        // Shared by the test and the callback, which looks at it every 10 ms and so keeps the
        // installation pending until the test sets it to true.
        std::shared_ptr<bool> release = std::make_shared<bool>(false);
        auto details = model([release](ManagedComponent) -> QCoro::Task<void> {
            while (!*release)
                co_await Async::sleep(10ms);
        });
        await(details->load());
        QSignalSpy installing(details.get(), &MediaInfoModel::installingChanged);
        details->install();
        // Checked with no event loop in between: install() itself must raise the flag, and signal
        // it once.
        QVERIFY(details->installing());
        QCOMPARE(installing.count(), 1);
        // The tool manager's own record counts too.
        m_fixture->engine->setInstallingComponents({ManagedComponent::ffmpeg});
        *release = true;
        // Long enough for the callback to see the flag and end. installing() must stay true
        // because the engine still lists ffmpeg; it turns false only when that record is emptied
        // as well.
        QTest::qWait(100);
        QVERIFY(details->installing());
        m_fixture->engine->setInstallingComponents({});
        QVERIFY(!details->installing());
    }

    void failedInstallationShowsTheInstallersMessage()
    {
        // The callback returns normally and throws nothing; the failure is known only from the
        // error it leaves on the engine, so the model has to look there afterwards.
        auto details = model([this](ManagedComponent) -> QCoro::Task<void> {
            m_fixture->engine->setComponentErrors({{ManagedComponent::ffmpeg, QStringLiteral("checksum errato")}});
            co_return;
        });
        await(details->load());
        QSignalSpy changed(details.get(), &MediaInfoModel::changed);
        details->install();
        // Waits for the text first, since the model is already in failure before install() and
        // settles() alone could pass too early.
        QVERIFY(QTest::qWaitFor([&] { return details->failureText().contains("checksum"); }, 10'000));
        QVERIFY(settles(*details));
        QCOMPARE(details->failureText(), QStringLiteral("Installazione del componente non riuscita: checksum errato"));
        QVERIFY(details->ffprobeMissing());
        QVERIFY(!details->installing());
        QVERIFY(changed.count() > 0);
    }

    void copyingPutsThePlainTextOnThePasteboard()
    {
        writeFfprobe(audioAnswer);
        auto details = model();
        QStringList pasted;
        details->setPasteboard([&](const QString &text) { pasted << text; });
        details->copy(); // nothing read yet
        QVERIFY(pasted.isEmpty());
        QVERIFY(!details->copied());

        await(details->load());
        details->copy();
        // One entry exactly, so the copy() made before the reading added nothing, not even an
        // empty text.
        QCOMPARE(pasted, QStringList{details->info()->plainText()});
        QVERIFY(details->copied());
        // Stays so until the file is read again.
        QTest::qWait(50);
        QVERIFY(details->copied());
        await(details->load());
        QVERIFY(!details->copied());
    }

    void revealAndOpenGoToTheFileManager()
    {
        auto details = model();
        details->reveal();
        details->open();
        // One call with one URL each. No ffprobe is written and load() is not called, so neither
        // action depends on a reading.
        QCOMPARE(m_fixture->files.revealed, QList<QList<QUrl>>{{QUrl::fromLocalFile(m_file)}});
        QCOMPARE(m_fixture->files.opened, QList<QUrl>{QUrl::fromLocalFile(m_file)});
    }

    // A slow reading that fails must not overwrite the reading that
    // replaced it.
    void supersededReadingStoresNothing()
    {
        // The first ffprobe fails after a while; the second answers at once.
        writeFfprobe("", 1.0, 1);
        auto details = model();
        details->start();
        // Gives the first reading time to start its ffprobe before the script at that path is
        // replaced; otherwise both readings could run the quick one.
        QTest::qWait(200);
        const QString other = m_fixture->dir.filePath(QStringLiteral("other.mp4"));
        QVERIFY(QFile::copy(m_file, other));
        writeFfprobe(audioAnswer);
        // Begins the new reading by itself, with neither start() nor load().
        details->setUrl(QUrl::fromLocalFile(other));
        QVERIFY(settles(*details));
        QCOMPARE(details->state(), MediaInfoModel::State::specifications);
        QTest::qWait(1500); // the first ffprobe would have ended by now
        QCOMPARE(details->state(), MediaInfoModel::State::specifications);
        QVERIFY(!details->error());
        QCOMPARE(details->info()->file, QUrl::fromLocalFile(other));
    }

    void destroyingTheModelStopsFfprobe()
    {
        const QString marker = m_fixture->dir.filePath(QStringLiteral("finished"));
        const QString pidFile = m_fixture->dir.filePath(QStringLiteral("ffprobe.pid"));
        // Leaves its process number first and the marker only after 20 s, so the marker's absence
        // shows that the script was stopped before its end.
        FakeTool(ffprobePath())
            .shell(QStringLiteral("echo $$ > %1").arg(FakeTool::quote(pidFile)))
            .sleep(20)
            .shell(QStringLiteral("touch %1").arg(FakeTool::quote(marker)))
            .out("{}")
            .write();
        auto details = model();
        details->start();
        qint64 pid = 0;
        QTRY_VERIFY_WITH_TIMEOUT((pid = readPid(pidFile)) > 0, 10000);
        QElapsedTimer clock;
        // Started before the reset, so a destructor that blocked until ffprobe ended would count
        // too.
        clock.start();
        details.reset();
        // The reading ends quietly; nothing waits for ffprobe's 20 s, and
        // ffprobe itself is gone before it could finish.
        QTRY_VERIFY_WITH_TIMEOUT(!TestSupport::isProcessRunning(pid), 10000);
        QVERIFY(!QFile::exists(marker));
        // The limit lies above the 10 s allowed for the process to vanish and below the 20 s the
        // script sleeps.
        QVERIFY(clock.elapsed() < 15000);
    }
};

MIVELO_TEST_MAIN(TestMediaInfoModel)
#include "tst_MediaInfoModel.moc"
