#include "tools/ComponentInstaller.h"

#include "base/ProcessRunner.h"
#include "tools/EngineManager.h"

#include <QFile>
#include <QFileInfo>

namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A: // LF
    case 0x0B: // VT
    case 0x0C: // FF
    case 0x0D: // CR
    case 0x85: // NEL
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

QString firstNonEmptyLine(const QString &text)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineBreak(text.at(i))) {
            if (i > start)
                return text.mid(start, i - start);
            start = i + 1;
        }
    }
    return QString();
}

} // namespace

QUrl ComponentInstaller::managedURL(ManagedComponent component)
{
    return QUrl::fromLocalFile(EngineManager::engineDirectory() + QLatin1Char('/') + rawValue(component));
}

void ComponentInstaller::remove(ManagedComponent component)
{
    const QString engine = EngineManager::engineDirectory() + QLatin1Char('/');
    switch (component) {
    case ManagedComponent::ffmpeg:
        QFile::remove(engine + QStringLiteral("ffmpeg"));
        QFile::remove(engine + QStringLiteral("ffprobe"));
        break;
    case ManagedComponent::deno:
        QFile::remove(engine + QStringLiteral("deno"));
        break;
    }
}

QCoro::Task<std::optional<QString>> ComponentInstaller::installedVersion(QUrl program)
{
    const QString path = program.toLocalFile();
    const QString argument = QFileInfo(path).fileName().startsWith(QLatin1String("ff")) ? QStringLiteral("-version")
                                                                                          : QStringLiteral("--version");
    const QStringList arguments{argument};
    ProcessRunner::Output output;
    try {
        // A task of its own: temporaries inside a co_await expression are
        // not safe with every compiler.
        QCoro::Task<ProcessRunner::Output> running = ProcessRunner::run(path, arguments, true);
        output = co_await std::move(running);
    } catch (...) {
        co_return std::nullopt;
    }
    if (output.status != 0)
        co_return std::nullopt;
    co_return parseVersion(output.stdoutText());
}

std::optional<QString> ComponentInstaller::parseVersion(const QString &output)
{
    const QStringList words = firstNonEmptyLine(output).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString word;
    if (words.size() >= 3)
        word = words.at(1) == QLatin1String("version") ? words.at(2) : words.at(1);
    else if (words.size() == 2)
        word = words.at(1);
    else if (words.size() == 1)
        word = words.at(0);
    if (word.startsWith(QLatin1Char('v')))
        word.remove(0, 1);
    const QStringList pieces = word.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    const QString version = pieces.isEmpty() ? QString() : pieces.first();
    if (version.isEmpty())
        return std::nullopt;
    // Unicode's numeric characters: digits, letter numbers, other numbers.
    char32_t first = version.at(0).unicode();
    if (QChar::isHighSurrogate(first) && version.size() > 1 && version.at(1).isLowSurrogate())
        first = QChar::surrogateToUcs4(version.at(0), version.at(1));
    if (!QChar::isNumber(first))
        return std::nullopt;
    return version;
}
