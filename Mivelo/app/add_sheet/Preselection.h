#pragma once

#include "model/AudioTrack.h"
#include "model/MediaFormat.h"
#include "model/SubtitleTrack.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class UserDefaults;

// What the add sheet chooses for one video before the user touches
// anything: the subtitle tracks, the audio track and, for a video picked in
// the built-in browser, the format. Plain functions of their inputs and of
// the settings read at the moment of the call.
class Preselection
{
public:
    Preselection() = delete;

    // The subtitle keys ("sub:" or "auto:" followed by the code as stored)
    // of the tracks in the preferred languages; nothing while
    // "downloadSubtitles" is off, automatic tracks only with
    // "includeAutomaticSubtitles".
    static QSet<QString> preselectedSubtitles(const QList<SubtitleTrack> &tracks, const UserDefaults &defaults);

    // The code of the audio track to choose: the preferred language's track
    // in the "preferred" mode, else the first original track; empty for the
    // site's default.
    static QString preselectedAudioTrack(const QList<AudioTrack> &tracks, const UserDefaults &defaults);

    // The format a browser pick asks for among the formats: empty for the
    // automatic choice, "audio", or a format identifier ("height:720" gives
    // the first format 720 pixels tall).
    static QString preselectedFormat(const std::optional<QString> &formatText, const QList<MediaFormat> &formats);

    // Whether the audio picker starts listing machine-translated dubbings.
    static bool includesAutoDubbedAudio(const UserDefaults &defaults);

    // The preferred subtitle languages as a set: the setting split at ",",
    // each piece trimmed of spaces and tabs and lower-cased.
    static QSet<QString> subtitleLanguageSet(const UserDefaults &defaults);
};
