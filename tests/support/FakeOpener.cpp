/*
 * Writes a small shell program at construction and later reads back what its runs recorded. Each
 * run appends its first argument to the file "opened" in the temporary folder, which arguments()
 * splits into lines.
 */
#include "support/FakeOpener.h"

#include "support/FakeTool.h"

#include <QFile>

namespace TestSupport {

FakeOpener::FakeOpener(int status, double seconds)
{
    FakeTool tool(program());
    tool.shell(QStringLiteral("printf '%s\\n' \"$1\" >> %1").arg(FakeTool::quote(m_dir.filePath(QStringLiteral("opened")))))
        .out(QByteArray(outputLine) + '\n')
        .err(QByteArray(errorLine) + '\n');
    if (seconds > 0)
        tool.sleep(seconds);
    tool.exitWith(status).write();
}

FakeOpener::~FakeOpener()
{
    if (m_path)
        qputenv("PATH", *m_path);
}

void FakeOpener::putFirstOnPath()
{
    // The value is saved once, so a second call doesn't stack the folder and the destructor
    // restores the original PATH.
    if (!m_path)
        m_path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(folder()) + ':' + *m_path);
}

QString FakeOpener::program() const
{
    return m_dir.filePath(QStringLiteral("xdg-open"));
}

QStringList FakeOpener::arguments() const
{
    QFile record(m_dir.filePath(QStringLiteral("opened")));
    if (!record.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(record.readAll()).split(u'\n');
    // Each record ends with a newline, so "a\nb\n" splits into "a", "b" and an empty piece,
    // dropped here.
    lines.removeLast();
    return lines;
}

QList<QUrl> FakeOpener::opened() const
{
    QList<QUrl> urls;
    for (const QString &argument : arguments())
        urls << (argument.startsWith(u'/') ? QUrl::fromLocalFile(argument) : QUrl(argument));
    return urls;
}

} // namespace TestSupport
