#pragma once

#include <QList>
#include <QUrl>

// The desktop's quick preview of local files, as the download list's space
// key and "Anteprima" use it. Callers depend on this interface; tests
// replace it with a recording double.
class FilePreviewer
{
public:
    FilePreviewer() = default;
    virtual ~FilePreviewer();
    FilePreviewer(const FilePreviewer &) = delete;
    FilePreviewer &operator=(const FilePreviewer &) = delete;

    // Shows a preview of the files (existing local files, at least one).
    // Returns at once.
    virtual void preview(const QList<QUrl> &files) = 0;
};
