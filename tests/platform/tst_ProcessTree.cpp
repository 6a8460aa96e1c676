// Which process is a renderer of this program's own web engine, read from
// the system's list of processes: a list laid out as /proc is, written here
// with the shapes the engine's processes take (children of the program,
// forks of its zygote with the zygote's command line or a title of their
// own, a zygote below the sandbox's process that gathers its children) and
// the ones that are not renderers of ours; and the real list, where this
// program and a child of its own that is no renderer are none.
#include "platform/ProcessTree.h"
#include "support/TestMain.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace {

// This program in the written list.
constexpr qint64 self = 100;

struct Entry
{
    qint64 pid;
    QByteArray name;
    char state;
    qint64 parent;
    // As the system keeps it: NUL bytes between the words, or one line.
    QByteArray commandLine;
};

QByteArray words(std::initializer_list<const char *> list)
{
    QByteArray line;
    for (const char *word : list)
        line += QByteArray(word) + '\0';
    return line;
}

const QByteArray engine = "/usr/lib/qt6/libexec/QtWebEngineProcess";

QList<Entry> entries()
{
    const QByteArray zygote = words({engine.constData(), "--type=zygote", "--no-sandbox", "--lang=it"});
    const QByteArray renderer = words({engine.constData(), "--type=renderer", "--lang=it"});
    return {
        {1, "init", 'S', 0, words({"/sbin/init"})},
        {self, "mivelo", 'S', 1, words({"/usr/bin/mivelo", "download", "https://a.test/v"})},
        // The zygote and its forks.
        {200, "QtWebEngineProc", 'S', self, zygote},
        {201, "QtWebEngineProc", 'S', 200, zygote},
        {202, "QtWebEngineProc", 'S', 200, engine + " --type=renderer --lang=it"},
        {203, "QtWebEngineProc", 'Z', 200, QByteArray()},
        {204, "QtWebEngineProc", 'S', 200, words({engine.constData(), "--type=utility"})},
        // A name with spaces and parentheses of its own.
        {205, "Web (Content) 2", 'R', 200, zygote},
        // With the sandbox: the process that gathers the zygote's children,
        // the zygote, its fork.
        {210, "QtWebEngineProc", 'S', self, zygote},
        {211, "QtWebEngineProc", 'S', 210, zygote},
        {212, "QtWebEngineProc", 'S', 211, zygote},
        // Started by the program itself.
        {300, "QtWebEngineProc", 'S', self, renderer},
        // Tools of ours whose arguments read like the engine's.
        {301, "yt-dlp", 'S', self, words({"/usr/bin/python3", "/usr/bin/yt-dlp", "--type=renderer"})},
        {302, "QtWebEngineProc", 'Z', self, QByteArray()},
        {303, "ffmpeg", 'S', self, words({"ffmpeg", "-i", "x"})},
        {304, "sh", 'S', 303, words({"sh", "--type=zygote"})},
        {305, "sh", 'S', 304, words({"sh", "--type=renderer"})},
        {306, "QtWebEngineProc", 'S', 304, zygote},
        // Another program's engine.
        {400, "chromium", 'S', 1, words({"/usr/lib/chromium/chromium"})},
        {401, "chromium", 'S', 400, words({"/usr/lib/chromium/chromium", "--type=zygote"})},
        {402, "chromium", 'S', 401, words({"/usr/lib/chromium/chromium", "--type=zygote"})},
        {403, "chromium", 'S', 400, words({"/usr/lib/chromium/chromium", "--type=renderer"})},
        // Four zygote levels: deeper than the engine goes.
        {500, "QtWebEngineProc", 'S', self, zygote},
        {501, "QtWebEngineProc", 'S', 500, zygote},
        {502, "QtWebEngineProc", 'S', 501, zygote},
        {503, "QtWebEngineProc", 'S', 502, zygote},
        {504, "QtWebEngineProc", 'S', 503, zygote},
        // Below a zygote whose own entry cannot be read.
        {601, "QtWebEngineProc", 'S', 600, zygote},
    };
}

} // namespace

class TestProcessTree : public QObject
{
    Q_OBJECT

    QTemporaryDir m_list;

private slots:
    void initTestCase()
    {
        QVERIFY(m_list.isValid());
        for (const Entry &entry : entries()) {
            const QString folder = m_list.filePath(QString::number(entry.pid));
            QVERIFY(QDir().mkpath(folder));
            QFile stat(folder + QStringLiteral("/stat"));
            QVERIFY(stat.open(QIODevice::WriteOnly));
            stat.write(QByteArray::number(entry.pid) + " (" + entry.name + ") " + entry.state + ' '
                       + QByteArray::number(entry.parent) + " 1 1 0 -1 4194560 100 0 0 0 0 0 0 0 20 0 1 0\n");
            QFile commandLine(folder + QStringLiteral("/cmdline"));
            QVERIFY(commandLine.open(QIODevice::WriteOnly));
            commandLine.write(entry.commandLine);
        }
    }

    void renderersOfOurOwnEngine_data()
    {
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<bool>("renderer");
        QTest::newRow("fork of our zygote") << qint64(201) << true;
        QTest::newRow("fork of our zygote, titled renderer") << qint64(202) << true;
        QTest::newRow("fork of our zygote, a name with parentheses") << qint64(205) << true;
        QTest::newRow("fork of the zygote below the sandbox's process") << qint64(212) << true;
        QTest::newRow("renderer started by us") << qint64(300) << true;

        QTest::newRow("this program") << self << false;
        QTest::newRow("no process") << qint64(0) << false;
        QTest::newRow("init") << qint64(1) << false;
        QTest::newRow("negative") << qint64(-5) << false;
        QTest::newRow("not listed") << qint64(999) << false;
        QTest::newRow("our zygote itself") << qint64(200) << false;
        QTest::newRow("ended fork of our zygote") << qint64(203) << false;
        QTest::newRow("another kind of the zygote's forks") << qint64(204) << false;
        QTest::newRow("a tool of ours") << qint64(301) << false;
        QTest::newRow("ended renderer of ours") << qint64(302) << false;
        QTest::newRow("below a tool of ours, words alike") << qint64(305) << false;
        QTest::newRow("the engine's program below a tool of ours") << qint64(306) << false;
        QTest::newRow("another program's renderer") << qint64(402) << false;
        QTest::newRow("another program's direct renderer") << qint64(403) << false;
        QTest::newRow("too many zygotes above") << qint64(504) << false;
        QTest::newRow("zygote not listed") << qint64(601) << false;
    }

    void renderersOfOurOwnEngine()
    {
        QFETCH(qint64, pid);
        QFETCH(bool, renderer);
        QCOMPARE(ProcessTree(m_list.path(), self, QStringLiteral("QtWebEngineProcess")).isOwnWebEngineRenderer(pid), renderer);
    }

    // The real list: this program is no renderer, and neither is a child
    // of its own that is another program, though its arguments read like a
    // renderer's. (The engine's renderers: tst_RendererTeardown.)
    void thisProgramAndItsToolsAreNoRenderers()
    {
        const ProcessTree tree;
        QVERIFY(!tree.isOwnWebEngineRenderer(QCoreApplication::applicationPid()));
        QVERIFY(!tree.isOwnWebEngineRenderer(0));
        QProcess child;
        // It waits for a line that never comes, and says so once it runs.
        child.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo ready; read line"),
                                           QStringLiteral("--type=renderer")});
        QVERIFY(child.waitForStarted());
        const auto ended = qScopeGuard([&child] {
            child.kill();
            child.waitForFinished();
        });
        QVERIFY(QTest::qWaitFor([&child] { return child.canReadLine(); }, 10000));
        QVERIFY(QFile::exists(QStringLiteral("/proc/%1/cmdline").arg(child.processId())));
        QVERIFY(!tree.isOwnWebEngineRenderer(child.processId()));
    }
};

MIVELO_TEST_MAIN(TestProcessTree)

#include "tst_ProcessTree.moc"
