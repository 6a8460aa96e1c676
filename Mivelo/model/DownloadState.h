#pragma once

#include "base/JsonTree.h"
#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

namespace StoredJson {
class Writer;
}

// The state of a download item. Two states are equal when they are the same
// case and, for `failed`, carry the same message.
class DownloadState
{
public:
    enum Case {
        analyzing,      // the address is analysed before anything is chosen
        queued,         // waiting for a download slot
        downloading,    // an engine is fetching the media
        postprocessing, // the engine merges, converts or embeds after the download
        converting,     // the finished file is being converted to HEVC
        paused,         // stopped by the user; the working folder stays for resuming
        completed,      // the finished file is in the download folder
        failed,         // the download failed; the message is shown to the user
        cancelled,      // stopped by the user for good
    };

    DownloadState(Case kind = queued) : m_case(kind) {}
    // The failed state with its Italian message.
    static DownloadState failure(QString message);

    Case kind() const { return m_case; }
    bool is(Case kind) const { return m_case == kind; }
    // The message of a failed state; empty for every other case.
    QString failureMessage() const { return m_message; }

    // analyzing, queued, downloading, postprocessing, converting, paused.
    bool isBusy() const;
    // The busy states without paused (the Dock badge, the quit question).
    bool isActive() const;
    // downloading, postprocessing, converting (counted against the limit).
    bool isRunning() const;
    // analyzing, queued, downloading, postprocessing.
    bool isPausable() const;
    // completed, failed, cancelled.
    bool isFinished() const { return !isBusy(); }

    bool operator==(const DownloadState &other) const = default;

    // The case's stored name ("analyzing", ..., "cancelled").
    static QString caseName(Case kind);

    // {"<case>": {}}, or {"failed": {"_0": message}}.
    // The stored form: written to a list file, or as a JSON object.
    void write(StoredJson::Writer &writer) const;
    QJsonObject toJson() const;
    // The object must hold exactly one key that names a case (other keys
    // are ignored) whose value is an object; "failed" needs "_0" as a text.
    static std::optional<DownloadState> fromJson(const QJsonValue &value);
    static DownloadState readJson(const JsonTree::Value &value); // throws StoredJson::ReadError

private:
    Case m_case;
    QString m_message;
};

Q_DECLARE_METATYPE(DownloadState)
