/*
 * Builds the texts that show the download folder and a sample file name, from strings alone:
 * nothing here looks at the disk. Both folder readers take the local path of a file address, or
 * the decoded path of another kind, and clean it. displayedFolder() then shortens the home folder,
 * while fileNameExample() starts from folderName() and appends the subfolder and file pieces.
 */
#include "app/settings/GeneralSettingsRules.h"

#include <QCoreApplication>
#include <QDir>

QString GeneralSettingsRules::displayedFolder(const QUrl &folder, const QString &homePath)
{
    QString path = folder.isLocalFile() ? folder.toLocalFile() : folder.path(QUrl::FullyDecoded);
    if (path.isEmpty())
        return path;
    path = QDir::cleanPath(path);
    if (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    QString home = homePath.isEmpty() ? QString() : QDir::cleanPath(homePath);
    if (home.size() > 1 && home.endsWith(u'/'))
        home.chop(1);
    // An unknown home must stop here: with an empty one the prefix below would be "/", and
    // "/srv/Video" would become "~/srv/Video". With "/" as home, the root itself would be shown as
    // "~".
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    // The added "/" makes the match end at a whole folder. With home "/home/ann" (9 characters),
    // "/home/ann/Video" keeps "/Video" and becomes "~/Video".
    if (path.startsWith(home + u'/'))
        return u'~' + path.mid(home.size());
    return path;
}

QString GeneralSettingsRules::folderName(const QUrl &folder)
{
    QString path = folder.isLocalFile() ? folder.toLocalFile() : folder.path(QUrl::FullyDecoded);
    path = QDir::cleanPath(path);
    if (path == QLatin1String("/"))
        return path;
    return path.section(u'/', -1);
}

QString GeneralSettingsRules::fileNameExample(FileNameStyle fileNameStyle, SubfolderStyle subfolderStyle,
                                              const QUrl &downloadFolder)
{
    QString folder = folderName(downloadFolder);
    // The root's name already ends in "/", so a second one is not added.
    QString example = folder == QLatin1String("/") ? folder : folder + u'/';

    switch (subfolderStyle) {
    case SubfolderStyle::none:
        break;
    case SubfolderStyle::site:
        example += QLatin1String(sampleSiteHost) + u'/';
        break;
    case SubfolderStyle::uploader:
        example += QStringLiteral("studionord/");
        break;
    case SubfolderStyle::playlist:
        example += QCoreApplication::translate("GeneralSettings", "Nome della playlist") + u'/';
        break;
    }

    switch (fileNameStyle) {
    case FileNameStyle::title:
        example += QStringLiteral("Tramonto sul lago.mp4");
        break;
    case FileNameStyle::uploaderTitle:
        example += QStringLiteral("studionord – Tramonto sul lago.mp4");
        break;
    case FileNameStyle::dateTitle:
        example += QStringLiteral("2019-06-21 – Tramonto sul lago.mp4");
        break;
    case FileNameStyle::titleID:
        example += QStringLiteral("Tramonto sul lago [Xq7Lm2Pz9Rt].mp4");
        break;
    }
    return example;
}
