#pragma once

#include <QByteArrayList>
#include <QString>
#include <QtGlobal>

#include <initializer_list>
#include <optional>

// What the system's list of processes (/proc, Linux) says of the processes
// below this program: which of them is a renderer process of its own web
// engine. The engine names a page's renderer by its process id alone, and
// that id is not always a renderer of ours: with the engine's flags for one
// process ("--single-process") it is this program itself; it is 0 before a
// page has a renderer; and once a renderer has ended, its id may come again
// for any other process. So nothing is ever ended on the engine's word
// alone: only a process that this list shows as one of our renderers.
//
// The engine starts its renderers in one of two ways: as children of this
// program, whose command line says "--type=renderer"; or, on Linux as a
// rule, as forks of its zygote, a helper process below this program
// ("--type=zygote"; with the sandbox, the zygote runs below a process of
// its own that gathers its ended children, a fork of the zygote as well).
// A fork of the zygote carries the zygote's command line, or renames it
// "--type=renderer". Each of them is the engine's helper program
// (QtWebEngineProcess, or the one QTWEBENGINEPROCESS_PATH names), so a
// tool of ours whose arguments read alike is none. On a system without
// /proc nothing is a renderer.
//
//   if (ProcessTree().isOwnWebEngineRenderer(pid)) ::kill(pid, SIGKILL);
class ProcessTree
{
public:
    // This program's processes, as the system lists them.
    ProcessTree();
    // The processes as listed in `root`, laid out as /proc is, below the
    // process `self`, the engine's helper program named `helper` (for tests).
    ProcessTree(QString root, qint64 self, QString helper);

    // Whether `pid` is a running renderer process of this program's web
    // engine (never this program itself, nor a process that has ended).
    bool isOwnWebEngineRenderer(qint64 pid) const;

    // How many zygote processes may stand between this program and a
    // renderer.
    static constexpr int maxZygoteLevels = 3;

private:
    // One process as its entry in the list says.
    struct Process
    {
        qint64 parent = 0;
        bool running = false;
        // The words of its command line (split at NUL bytes and spaces, as a
        // renamed process writes its title on one line).
        QByteArrayList words;
    };

    std::optional<Process> process(qint64 pid) const;
    // A process of the engine's helper program whose command line holds
    // one of the words.
    bool isHelper(const Process &process, std::initializer_list<const char *> types) const;

    QString m_root;
    qint64 m_self = 0;
    QByteArray m_helper;
};
