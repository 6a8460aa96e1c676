#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The panels a page may ask its browser window for: the JavaScript alert,
// confirm and prompt, and the choice of files to upload. The browser window
// implements it (as dialogs modal to the window); tests script it. Each call
// returns when the user has answered. Main thread only.
class PageDialogs
{
public:
    virtual ~PageDialogs() = default;

    // One alert: a message text (who speaks), an informative text (what the
    // page said), the buttons in order and, for a prompt, the text field's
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
    virtual Response presentAlert(const Alert &alert) = 0;

    struct FileChoice
    {
        bool allowsMultiple = false;
        bool allowsDirectories = false;
        QStringList acceptedTypes; // MIME types or extensions the page asked for
    };
    // The chosen local files, or nothing when the user cancelled.
    virtual std::optional<QStringList> chooseFiles(const FileChoice &choice) = 0;
};
