#pragma once

#include "platform/FileManager.h"
#include "platform/FilePreviewer.h"

#include <QList>
#include <QUrl>

namespace TestSupport {

// A file manager that records the files it was asked to open (each opens)
// and the groups of files it was asked to show.
class RecordingFiles final : public FileManager
{
public:
    QList<QUrl> opened;
    QList<QList<QUrl>> revealed;
    void reveal(const QList<QUrl> &files) override { revealed.append(files); }
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
};

// A previewer that records each group of files it was asked to show.
class RecordingPreviewer final : public FilePreviewer
{
public:
    QList<QList<QUrl>> previews;
    void preview(const QList<QUrl> &files) override { previews.append(files); }
};

} // namespace TestSupport
