/*
 * Derives a file name from a page title, places it in the download folder and writes the HTML
 * there. The write function reports errors the other way round from save: an empty optional means
 * success.
 */
#include "browser/PageSourceSaver.h"

#include "base/TextHelpers.h"
#include "model/DownloadOptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

QString PageSourceSaver::proposedFileName(const QString &title)
{
    return safeFileName(title, QCoreApplication::translate("PageSource", "pagina")) + QStringLiteral(".html");
}

QString PageSourceSaver::proposedPath(const QString &title, const UserDefaults &defaults)
{
    const QString folder = DownloadOptions::downloadFolder(defaults).toLocalFile();
    return QDir(folder).filePath(proposedFileName(title));
}

std::optional<QString> PageSourceSaver::write(const QString &html, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QCoreApplication::translate("PageSource", "Impossibile scrivere il file “%1”: %2")
            .arg(QDir::toNativeSeparators(path), file.errorString());
    const QByteArray bytes = html.toUtf8();
    // QSaveFile writes to a temporary file, and commit moves it into place. After a short write
    // commit is skipped, so a file already at the path keeps its content.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return QCoreApplication::translate("PageSource", "Impossibile scrivere il file “%1”: %2")
            .arg(QDir::toNativeSeparators(path), file.errorString());
    return std::nullopt;
}
