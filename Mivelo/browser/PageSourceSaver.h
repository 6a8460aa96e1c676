#pragma once

#include "platform/UserDefaults.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

// Saves a page's HTML to a file the user picks (the page-source window's
// save button, the status bar's save button). The view implements the
// asking; the naming and the writing are shared here.
class PageSourceSaver
{
public:
    virtual ~PageSourceSaver() = default;

    // Asks for a file (an .html file, proposed in the download folder under
    // proposedFileName(title)), writes the HTML there as UTF-8 and gives its
    // address; nothing when the user cancelled or the write failed (the
    // saver has then shown the error).
    virtual QCoro::Task<std::optional<QUrl>> save(QString html, QString title) = 0;

    // The title made safe for a file name ("pagina" when nothing is left),
    // followed by ".html".
    static QString proposedFileName(const QString &title);
    // That name in the download folder.
    static QString proposedPath(const QString &title, const UserDefaults &defaults = UserDefaults::standard());
    // Writes the HTML as UTF-8 at the path atomically, replacing a file
    // there. Nothing on success, otherwise the Italian reason.
    static std::optional<QString> write(const QString &html, const QString &path);
};
