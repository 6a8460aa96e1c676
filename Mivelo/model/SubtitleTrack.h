#pragma once

#include "base/JsonTree.h"
#include <QJsonObject>
#include <QString>

#include <optional>

namespace StoredJson {
class Writer;
}

// One subtitle language of a media candidate.
struct SubtitleTrack
{
    QString code;
    QString name;
    bool isAutomatic = false; // generated automatically by the site

    // "auto:" or "sub:" followed by the code: an automatic and a written
    // track of one language are told apart.
    QString identity() const;

    bool operator==(const SubtitleTrack &other) const = default;

    // The stored form: written to a list file, or as a JSON object.
    void write(StoredJson::Writer &writer) const;
    QJsonObject toJson() const;
    static std::optional<SubtitleTrack> fromJson(const QJsonValue &value);
    static SubtitleTrack readJson(const JsonTree::Value &value); // throws StoredJson::ReadError
};

size_t qHash(const SubtitleTrack &track, size_t seed = 0);
