#include "platform/ProcessTree.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// The few bytes of a process's entry read here; a command line is cut there.
constexpr qint64 entryLimit = 64 * 1024;

std::optional<QByteArray> readEntry(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    return file.read(entryLimit);
}

// The file name of the engine's helper program, as Qt WebEngine finds it.
QString helperName()
{
    const QString path = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    return path.isEmpty() ? QStringLiteral("QtWebEngineProcess") : QFileInfo(path).fileName();
}

} // namespace

ProcessTree::ProcessTree() : ProcessTree(QStringLiteral("/proc"), QCoreApplication::applicationPid(), helperName())
{
}

ProcessTree::ProcessTree(QString root, qint64 self, QString helper)
    : m_root(std::move(root)), m_self(self), m_helper(helper.toLocal8Bit())
{
}

std::optional<ProcessTree::Process> ProcessTree::process(qint64 pid) const
{
    if (pid <= 0)
        return std::nullopt;
    const QString folder = m_root + QLatin1Char('/') + QString::number(pid);
    const std::optional<QByteArray> stat = readEntry(folder + QStringLiteral("/stat"));
    if (!stat)
        return std::nullopt;
    // "pid (name) state parent ...": the name may hold spaces and
    // parentheses, so the fields are read after its last ')'.
    const qsizetype nameEnd = stat->lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat->mid(nameEnd + 1).simplified().split(' ');
    if (fields.size() < 2 || fields[0].size() != 1)
        return std::nullopt;
    bool parsed = false;
    Process found;
    found.parent = fields[1].toLongLong(&parsed);
    if (!parsed)
        return std::nullopt;
    // Ended, and not yet gathered by its parent (or on its way out).
    const char state = fields[0].at(0);
    found.running = state != 'Z' && state != 'X' && state != 'x';
    QByteArray commandLine = readEntry(folder + QStringLiteral("/cmdline")).value_or(QByteArray());
    commandLine.replace('\0', ' ');
    for (const QByteArray &word : commandLine.split(' ')) {
        if (!word.isEmpty())
            found.words.append(word);
    }
    return found;
}

bool ProcessTree::isHelper(const Process &process, std::initializer_list<const char *> types) const
{
    if (m_helper.isEmpty() || process.words.isEmpty())
        return false;
    const QByteArray &program = process.words.first();
    const qsizetype slash = program.lastIndexOf('/');
    if (program.mid(slash + 1) != m_helper)
        return false;
    return std::any_of(types.begin(), types.end(),
                       [&process](const char *type) { return process.words.contains(QByteArray(type)); });
}

bool ProcessTree::isOwnWebEngineRenderer(qint64 pid) const
{
    if (pid <= 1 || pid == m_self)
        return false;
    const std::optional<Process> renderer = process(pid);
    if (!renderer || !renderer->running)
        return false;
    if (renderer->parent == m_self)
        return isHelper(*renderer, {"--type=renderer"});
    if (!isHelper(*renderer, {"--type=renderer", "--type=zygote"}))
        return false;
    // Up through the engine's zygote processes to this program.
    qint64 above = renderer->parent;
    for (int level = 0; level < maxZygoteLevels; ++level) {
        if (above <= 1 || above == pid)
            return false;
        const std::optional<Process> zygote = process(above);
        if (!zygote || !zygote->running || !isHelper(*zygote, {"--type=zygote"}))
            return false;
        if (zygote->parent == m_self)
            return true;
        above = zygote->parent;
    }
    return false;
}
