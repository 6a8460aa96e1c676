#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace TestSupport {

// Writes a small executable shell script that stands in for an external
// tool: it prints chosen bytes to standard output and standard error (exact
// bytes, so lines may end with "\r", "\r\n" or nothing), pauses, records its
// arguments and exits with a chosen status.
//
//   FakeTool(dir.filePath("yt-dlp"))
//       .out("a\r\nb\rc").err("ERROR: boom\n").exitWith(1).write();
class FakeTool
{
public:
    explicit FakeTool(QString path);

    FakeTool &out(const QByteArray &bytes);
    FakeTool &err(const QByteArray &bytes);
    FakeTool &sleep(double seconds);
    // SIGINT is ignored by the script (and by what it waits on).
    FakeTool &ignoreInterrupt();
    // Writes every argument, NUL-terminated, to the file (see recordedArguments).
    FakeTool &recordArguments(const QString &file);
    // A raw line of POSIX shell; the tool's arguments are "$@".
    FakeTool &shell(const QString &line);
    FakeTool &exitWith(int status);

    // Writes the script with mode 0755 and returns its path.
    QString write() const;

    static QStringList recordedArguments(const QString &file);

    // A shell single-quoted form of any text.
    static QString quote(const QString &text);

private:
    QString m_path;
    QStringList m_lines;
    bool m_ignoreInterrupt = false;
    int m_status = 0;
};

} // namespace TestSupport
