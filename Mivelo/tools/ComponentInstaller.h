#pragma once

#include "tools/ManagedComponent.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

// The managed copies of the components in the "Engine" folder of the support
// folder, and the versions installed programs report.
class ComponentInstaller
{
public:
    ComponentInstaller() = delete;

    // "Engine/ffmpeg" or "Engine/deno" in the support folder (ffprobe lies
    // beside ffmpeg). Nothing is tested or created.
    static QUrl managedURL(ManagedComponent component);

    // Deletes the managed copy: "ffmpeg" then "ffprobe", or "deno", in the
    // "Engine" folder. A file that is missing or cannot be deleted is left
    // as it is, silently.
    static void remove(ManagedComponent component);

    // The version an installed program reports: it is run with "-version"
    // when its file name begins with "ff", else with "--version". None when
    // it cannot be started, exits with a status other than 0 or prints no
    // version. Never fails.
    static QCoro::Task<std::optional<QString>> installedVersion(QUrl program);

    // The short version in a version query's output: of the first non-empty
    // line, words split at spaces, the third word after "name version", else
    // the second, else the only one; a leading "v" and everything from the
    // first "-" dropped; a version when it then begins with a digit.
    static std::optional<QString> parseVersion(const QString &output);
};
