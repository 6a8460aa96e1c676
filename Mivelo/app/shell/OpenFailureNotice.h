#pragma once

#include <QCoreApplication>
#include <QString>
#include <QUrl>

// What the user is told when the desktop opened nothing for an address, a
// file or a folder the application handed it (FileManager::openFailed): no
// default browser, mail program or application answered. The address or
// path is shown as it is, without the user part of an address.
struct OpenFailureNotice
{
    Q_DECLARE_TR_FUNCTIONS(OpenFailureNotice)

public:
    QString title;
    QString message;

    static OpenFailureNotice about(const QUrl &url);
};
