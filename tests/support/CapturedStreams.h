#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace TestSupport {

// This program's standard output and error output, sent to files while it
// lives (or until restore()) and put back after: what the program, and the
// children that inherit its streams, wrote there.
class CapturedStreams
{
public:
    CapturedStreams()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        for (int stream : {STDOUT_FILENO, STDERR_FILENO}) {
            const QString path = m_dir.filePath(QString::number(stream));
            const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            m_saved << ::dup(stream);
            ::dup2(file, stream);
            ::close(file);
        }
    }

    ~CapturedStreams() { restore(); }

    void restore()
    {
        if (m_saved.isEmpty())
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(m_saved.at(0), STDOUT_FILENO);
        ::dup2(m_saved.at(1), STDERR_FILENO);
        for (int saved : std::as_const(m_saved))
            ::close(saved);
        m_saved.clear();
    }

    QByteArray written() const
    {
        QByteArray all;
        for (int stream : {STDOUT_FILENO, STDERR_FILENO}) {
            QFile file(m_dir.filePath(QString::number(stream)));
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }

private:
    QTemporaryDir m_dir;
    QList<int> m_saved;
};

} // namespace TestSupport
