#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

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

    QJsonObject toJson() const;
    static std::optional<SubtitleTrack> fromJson(const QJsonValue &value);
    static SubtitleTrack readJson(const QJsonValue &value); // throws StoredJson::ReadError
};

size_t qHash(const SubtitleTrack &track, size_t seed = 0);
