#pragma once

#include "analysis/AddressPolicy.h"
#include "base/CancellationToken.h"
#include "download/EngineReading.h"
#include "model/MediaCandidate.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class EngineManager;

// The last steps of every page analysis and the details of one video picked
// in the built-in browser: HLS master playlists become one candidate with a
// format per variant, repeated titles are told apart by file name, and a
// picked stream is asked of the engine before it falls back to its playlist.
// Runs on the main thread; never fails.
class CandidateRefinement
{
public:
    CandidateRefinement() = delete;

    // A master playlist is read up to this many bytes...
    static constexpr qint64 masterPlaylistLimit = 8'000'000;
    // ...with this idle time-out...
    static constexpr std::chrono::milliseconds defaultMasterPlaylistTimeout{10'000};
    // ...and at most for this long.
    static constexpr std::chrono::milliseconds masterPlaylistDeadline{30'000};
    static std::chrono::milliseconds masterPlaylistTimeout();
    static void setMasterPlaylistTimeout(std::chrono::milliseconds timeout);

    // The request of a candidate's master playlist: its page as referrer and
    // the desktop-Safari user agent.
    static QNetworkRequest masterPlaylistRequest(const MediaCandidate &candidate);

    // The list in which every HLS candidate without formats whose playlist
    // is a master playlist has one format per variant (best first) and the
    // tallest variant's height. One playlist at a time, only where `policy`
    // permits; any failure leaves its candidate unchanged.
    static QCoro::Task<QList<MediaCandidate>> refineHLSMasters(QList<MediaCandidate> candidates, AddressPolicy policy,
                                                               CancellationToken token = CancellationToken::none());

    // The same for one candidate, read where the address policy of its
    // page permits (AddressPolicy::forPage()), for a listener of
    // `languages` (codes, most wanted first; DownloadOptions::
    // audioLanguageCodes() of a download): an HLS candidate without formats
    // whose playlist is a master gets one format per variant, with the
    // sound its audio group plays for those languages (masterFormats()).
    // With languages, an HLS candidate whose formats were read from its
    // master before (the analysis reads them for no language) has its
    // master read again, and each of its formats whose variant the master
    // lists takes that variant's sound for those languages; the formats
    // stay otherwise as they were. Every other candidate, and one whose
    // master cannot be read, stays as it is. `cookies`: the cookie file
    // the download engine is given, whose cookies the read carries too.
    static QCoro::Task<MediaCandidate> refineHLSMaster(MediaCandidate candidate, QStringList languages = {},
                                                       CancellationToken token = CancellationToken::none(),
                                                       std::optional<QUrl> cookies = std::nullopt);

    // The list without the playlists that an HLS master of the list names
    // (its variants and their sound): they are parts of that master's video,
    // wherever they stand in the list.
    static QList<MediaCandidate> withoutMasterParts(QList<MediaCandidate> candidates);

    // The formats of a master playlist's text: one per variant address, best
    // first (a variant listed once per audio group is listed once, with its
    // AAC sound where it has one), each with the rendition of its audio
    // group that plays for a listener of `languages` (HLSPlaylist::
    // groupSound(): the group's first in the first of those languages it
    // has, else the one that plays by default, else the group's first)
    // when that rendition keeps the sound apart (it has a playlist of its
    // own); where it has none, the variant's own sound plays.
    static QList<MediaFormat> masterFormats(const QString &text, const QUrl &masterURL,
                                            const QStringList &languages = {});

    // The sound of each variant of a master playlist's text for a listener
    // of `languages` (HLSPlaylist::groupSound): the rendition apart from its
    // picture, or none where its own sound plays. A variant whose audio
    // group the text does not list is left out.
    static EngineReading::VariantSounds variantSounds(const QString &text, const QUrl &masterURL,
                                                      const QStringList &languages);
    // The same of the master at `master`, read as the master of a stream
    // found on `page` is (masterPlaylistRequest(), where the page's address
    // policy permits), with the cookies of the file `cookies`; none when it
    // cannot be read or is no master. An EngineReading::MasterReader for
    // the download.
    static QCoro::Task<std::optional<EngineReading::VariantSounds>>
    readVariantSounds(QUrl master, QUrl page, QStringList languages, std::optional<QUrl> cookies,
                      CancellationToken token);

    // The list in which files and streams that share their title with
    // another candidate have " — " and their file name appended (unless the
    // title already contains it); engine pages keep theirs.
    static QList<MediaCandidate> disambiguateTitles(QList<MediaCandidate> candidates);

    // The engine's arguments for the details of a video picked in the
    // built-in browser, after the common ones.
    static QStringList resolveArguments(const MediaCandidate &candidate);

    // The details of a video picked in the built-in browser: the engine's
    // single candidate with formats, keeping the picked one's identifier,
    // title and page; else the picked one after the HLS refinement.
    static QCoro::Task<MediaCandidate> resolve(EngineManager &engine, MediaCandidate candidate,
                                               CancellationToken token = CancellationToken::none());

private:
    // The text of a candidate's master playlist (masterPlaylistRequest(),
    // where `policy` permits, with the cookies of the file `cookies`), up
    // to masterPlaylistLimit; none when it cannot be read.
    static QCoro::Task<std::optional<QString>> masterText(MediaCandidate candidate, AddressPolicy policy,
                                                          CancellationToken token,
                                                          std::optional<QUrl> cookies = std::nullopt);
    // The candidate with the formats of its master's `text` for
    // `languages`, as refineHLSMaster() takes them.
    static MediaCandidate withMasterFormats(MediaCandidate candidate, const QString &text,
                                            const QStringList &languages);
};
