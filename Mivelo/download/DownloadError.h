#pragma once

#include "base/Errors.h"

#include <QString>

// What a download fails with: a failed tool run, a missing tool, an HTTP
// error or a web page of a direct download, or a merge that needs FFmpeg.
// description() is the Italian text the item's failed state keeps.
class DownloadError : public MiveloError
{
public:
    enum class Kind {
        tool,                  // message: the failure message of a tool run, shown as it is
        missingTool,           // message: the name of the tool
        http,                  // status: a status outside 200 to 299
        webPage,               // a web page came instead of a media file
        mergeComponentMissing, // the video needs FFmpeg to merge its parts
    };

    static DownloadError tool(QString message) { return DownloadError(Kind::tool, std::move(message), 0); }
    static DownloadError missingTool(QString name) { return DownloadError(Kind::missingTool, std::move(name), 0); }
    static DownloadError http(int status) { return DownloadError(Kind::http, {}, status); }
    static DownloadError webPage() { return DownloadError(Kind::webPage, {}, 0); }
    static DownloadError mergeComponentMissing() { return DownloadError(Kind::mergeComponentMissing, {}, 0); }

    Kind kind() const { return m_kind; }
    // The message of `tool`, the name of `missingTool`; empty otherwise.
    const QString &message() const { return m_message; }
    // The status of `http`; 0 otherwise.
    int status() const { return m_status; }

    QString errorDescription() const;
    QString description() const override { return errorDescription(); }

    bool operator==(const DownloadError &other) const
    {
        return m_kind == other.m_kind && m_message == other.m_message && m_status == other.m_status;
    }

private:
    DownloadError(Kind kind, QString message, int status)
        : m_kind(kind), m_message(std::move(message)), m_status(status) {}

    Kind m_kind;
    QString m_message;
    int m_status;
};

// The error of an engine run that ended with status 0 but whose finished
// file does not exist: the merge error when the engine's error output says
// that FFmpeg is missing, else a tool error saying the file was not found.
DownloadError missingFileError(const QString &errorOutput);
