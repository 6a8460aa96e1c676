#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// The desktop's file manager and default applications, as the download list
// and the queue use them: showing downloaded files selected in their folder,
// and opening a file or an address. Every file, folder and address the
// application hands to an outside program to open goes through open(), so
// that a failure is reported in one way (openFailed) wherever it began.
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
    // Opens a file or a folder with its default application, or an address
    // with the default browser. Returns at once; openFailed follows when
    // nothing opened it.
    virtual void open(const QUrl &url) = 0;

signals:
    // The desktop opened nothing for the address given to open(), nor for a
    // folder that a reveal without a file manager fell back on: no default
    // application, or its opener failed. On the main thread, possibly a few
    // seconds after the request.
    void openFailed(const QUrl &url);
};
