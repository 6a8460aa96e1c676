#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// The panels a page may ask its browser panel for: the JavaScript alert,
// confirm and prompt, and the choice of files to upload. The browser panel
// implements it (the alert as a sheet over the panel alone, the file choice
// as a dialog modal to its window); tests script it. An alert
// is put up without waiting and answered through its callback; a file choice
// returns when the user has answered. Main thread only.
class PageDialogs
{
public:
    virtual ~PageDialogs() = default;

    // The longest message a page's dialog shows, in UTF-16 units; a longer
    // one is cut at a line or word near the bound and ends in "…".
    static constexpr qsizetype maxTextLength = 10'000;

    // What a page asks with alert(), confirm() or prompt(): its words, the
    // origin of the frame that asks, and for a prompt the field's first text.
    enum class Kind { alert, confirm, prompt };
    struct Question
    {
        Kind kind = Kind::alert;
        QString message;
        QUrl securityOrigin;
        QString defaultText;
        // When the page said it (milliseconds since the epoch), as its
        // document tells; none: when it reached the browser.
        std::optional<qint64> saidAt;
    };

    // One alert: a message text (who speaks), an informative text (what the
    // page said, whole up to maxTextLength, to be shown where it can be
    // scrolled), the buttons in order and, for a prompt, the text field's
    // starting text.
    struct Alert
    {
        QString messageText;
        QString informativeText;
        QStringList buttons;
        std::optional<QString> field; // a text field with this text (a prompt)
    };
    struct Response
    {
        int button = -1; // the index of the button that closed the panel, -1 when none did
        QString fieldText;
    };
    // Shows the alert over the panel, which is in front (the panel's model
    // puts up one at a time, and only then). `answered` is called once, when
    // the user closes it (it may be called before this returns).
    virtual void openAlert(const Alert &alert, std::function<void(const Response &)> answered) = 0;
    // Takes the open alert away unanswered (`answered` is not called).
    virtual void closeAlert() = 0;

    struct FileChoice
    {
        bool allowsMultiple = false;
        bool allowsDirectories = false;
        QStringList acceptedTypes; // MIME types or extensions the page asked for
    };
    // The chosen local files, or nothing when the user cancelled.
    virtual std::optional<QStringList> chooseFiles(const FileChoice &choice) = 0;
};
