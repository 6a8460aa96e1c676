#pragma once

#include "model/SettingEnumerations.h"

#include <QString>
#include <QUrl>

// The rules of the settings window's General pane that are not drawing: how
// the download folder is shown and the example of a downloaded file's name.
class GeneralSettingsRules
{
public:
    GeneralSettingsRules() = delete;

    // The host shown for the "one folder per site" example.
    static constexpr auto sampleSiteHost = "vimeo.com";
    // The concurrency stepper's bounds.
    static constexpr int minimumConcurrent = 1;
    static constexpr int maximumConcurrent = 8;

    // The folder's path as the pane shows it: the cleaned path, without a
    // trailing "/" (a lone "/" stays), and with the home folder written "~"
    // when the path starts with it as a whole folder ("/home/ann" shortens
    // "/home/ann/Video" and "/home/ann", never "/home/anna").
    static QString displayedFolder(const QUrl &folder, const QString &homePath);

    // "<folder name>/<subfolder piece><file piece>", for a sample video
    // ("Tramonto sul lago" by "studionord").
    static QString fileNameExample(FileNameStyle fileNameStyle, SubfolderStyle subfolderStyle, const QUrl &downloadFolder);

    // The name of the last folder of a folder address (with or without a
    // trailing "/"); "/" for the root.
    static QString folderName(const QUrl &folder);
};
