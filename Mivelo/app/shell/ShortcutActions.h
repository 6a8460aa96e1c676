#pragma once

#include <QCoreApplication>
#include <QString>
#include <QUrl>

#include <optional>

class AppModel;

// The five actions that scripts and the desktop can run in the running
// application (the command-line verbs "download", "choose", "browse",
// "pause-all" and "resume-all", and the desktop entry's actions): download
// the video of an address, choose what to download from it, open it in the
// built-in browser, pause all downloads, resume all downloads. They act
// through the same operations as the application's own commands.
//
// The three that take an address refuse while a required update is pending,
// and refuse anything but a web page address or a "mivelo" link carrying
// one. None of them sets a setting, an option, a path or an argument.
//
// Main thread only.
class ShortcutActions
{
    Q_DECLARE_TR_FUNCTIONS(ShortcutActions)

public:
    // The outcome of one action: on failure, the Italian reason; on success,
    // the message to show, if any.
    struct Result
    {
        bool ok = true;
        QString message;

        bool operator==(const Result &) const = default;
    };

    explicit ShortcutActions(AppModel &model);

    // "Download aggiunto a Mivelo.": the answer of a download that worked.
    static QString downloadAddedMessage();
    // The answers of pausing and of resuming every download.
    static QString pausedAllMessage();
    static QString resumedAllMessage();

    // The page address to act on (a "mivelo" link is unwrapped), as written;
    // or the failure.
    struct Validated
    {
        std::optional<QString> address;
        QString error;
    };
    Validated validatedIntentURL(const QString &address) const;

    // Queues the page (nothing when an unfinished item has it already),
    // writes the saved list, and answers "Download aggiunto a Mivelo." either
    // way. Does not open the add sheet nor bring the application forward.
    Result downloadVideo(const QString &address);
    // Shows the main window with the add sheet on the page; when the sheet
    // is in use already, the page waits for it (AddressRouter::openSheet).
    Result chooseDownload(const QString &address);
    // Opens the page as a new tab of the built-in browser.
    Result openInBrowser(const QString &address);
    // Pause or resume every download; allowed while an update is required.
    // They answer pausedAllMessage() and resumedAllMessage().
    Result pauseAll();
    Result resumeAll();

private:
    AppModel &m_model;
};
