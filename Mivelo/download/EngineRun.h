#pragma once

#include "base/CancellationToken.h"
#include "download/DownloadJob.h"
#include "download/DownloadProgress.h"
#include "download/EngineReading.h"
#include "download/FilePlacement.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class EngineManager;
class SpeedMeter;

// Runs the download engine for one job: the command line, the run through
// the tool runner while the engine's lines become progress reports, the
// entry in the item's log, and the end of the run turned into the file
// placed in the destination folder or an error; and, when the site refused
// access while the browser's cookies were sent, one more run without them.
//
// Everything runs on the calling (main) thread's event loop; only the move
// of the finished file runs on a worker thread.
namespace EngineRun {

// What every engine run starts with, taken from the tool manager just
// before the run: its common arguments and whether FFmpeg is available.
struct Setup
{
    QStringList commonArguments;
    bool canMerge = false;
    // FFmpeg, which lists the streams of a finished file; none when it is
    // not available.
    std::optional<QUrl> ffmpeg;
    // Reads the text of an HLS master the engine's reading names, which
    // tells the sound of its variants where the application has not read
    // it for the job; none: not read.
    EngineReading::MasterReader readMaster = {};
};

// The setup the tool manager gives now: its common arguments, and whether
// and where FFmpeg is available. It reads no master.
Setup setupFrom(const EngineManager &engine);

// One run of the engine at `engine`. Returns the placed file and the name
// it was placed for (the engine's own name, or the job's). A job whose
// stream is a variant of an HLS master (DownloadJob::readsTheStreamFirst())
// has the engine read the stream first (a run of its own in the log); the
// variant and the sound of the master the application read for the job's
// candidate (its format's url and audioURL), else what the master of the
// variant the engine chose tells (setup.readMaster), are found in that
// reading, and the download goes from it; where the variant's sound is
// apart, its file must hold sound. Throws
// the tool runner's StartError or CancellationError (both logged), a
// CancellationError when `token` was cancelled during the run (also when
// the stopped engine exited with an error), DownloadError::tool with the
// engine's message for a non-zero exit status, DownloadError::tool with
// notReadMessage() for a reading that is no video's document,
// DownloadError::tool with notNamedMessage() when the engine named no file
// or one that is not a regular file inside the job's output folder,
// missingFileError() when the named file does not exist,
// DownloadError::tool with SoundCheck::lostSoundMessage() for a file
// without the sound its stream keeps apart, or GenericError when the
// reading cannot be kept or the file cannot be placed.
QCoro::Task<PlacedFile> run(DownloadJob job, QUrl engine, Setup setup, ProgressCallback progress,
                            CancellationToken token = CancellationToken::none());

// What the retry without cookies needs from the download step.
struct CookieRetry
{
    // The setup of the second run, taken anew (the settings may have changed).
    std::function<Setup()> freshSetup;
    // Called on the main thread before the second run: the step clears the
    // item's progress and shows retryDetail().
    std::function<void()> beforeRetry;
    // The speed measurement of the download's reports; it starts afresh for
    // the second run, whose byte counts start from zero again.
    std::shared_ptr<SpeedMeter> meter;
};

// The run of an `extractor`, `hls` or `dash` candidate: one run, and when it
// fails with a tool message containing "403" while the job had a cookie
// file, one more run without the cookie file (the file itself stays for
// the caller to delete). There is no second retry.
QCoro::Task<PlacedFile> runRetryingWithoutCookies(DownloadJob job, QUrl engine, Setup setup, ProgressCallback progress,
                                                  CookieRetry retry,
                                                  CancellationToken token = CancellationToken::none());

// Whether a failed run of the job is tried again without cookies.
bool shouldRetryWithoutCookies(const DownloadJob &job, std::exception_ptr error);

// The name under which a file the engine named itself (from the site's
// title) is placed: the application's safe-file-name rules (no control or
// format characters such as bidirectional marks, no leading or trailing dot
// or space) and no leading dash; a plain extension of up to ten ASCII
// letters and digits is kept.
QString safeEngineFileName(const QString &name);

// "Il motore di download non ha indicato il file scaricato."
QString notNamedMessage();
// "Il motore di download non ha descritto il flusso."
QString notReadMessage();
// "Accesso negato: nuovo tentativo senza i cookie del browser…"
QString retryDetail();

} // namespace EngineRun
