#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// The desktop's file manager and default applications, as the download list
// and the queue use them: showing downloaded files selected in their folder,
// and opening a file or an address.
//
// Callers depend on this interface; FreedesktopFileManager implements it,
// and tests replace it with a recording double.
class FileManager : public QObject
{
    Q_OBJECT

public:
    explicit FileManager(QObject *parent = nullptr);
    ~FileManager() override;

    // Shows the local files selected in the file manager, all in one
    // request. Addresses that are not local files are skipped; with none
    // left nothing happens. Returns at once.
    virtual void reveal(const QList<QUrl> &files) = 0;
    // Opens a file with its default application, or an address with the
    // default browser. False when the desktop could not be asked.
    virtual bool open(const QUrl &url) = 0;
};
