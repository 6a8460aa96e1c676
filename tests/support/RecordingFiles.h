#pragma once

#include "platform/FileManager.h"
#include "platform/FilePreviewer.h"

#include <QList>
#include <QUrl>

namespace TestSupport {

// A file manager that records the files it was asked to open and the groups
// of files it was asked to show. Nothing fails unless a test emits
// openFailed itself.
class RecordingFiles final : public FileManager
{
public:
    QList<QUrl> opened;
    QList<QList<QUrl>> revealed;
    void reveal(const QList<QUrl> &files) override { revealed.append(files); }
    void open(const QUrl &url) override { opened.append(url); }
};

// A previewer that records each group of files it was asked to show.
class RecordingPreviewer final : public FilePreviewer
{
public:
    QList<QList<QUrl>> previews;
    void preview(const QList<QUrl> &files) override { previews.append(files); }
};

} // namespace TestSupport
