#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>

// Hands a file, a folder or an address to the desktop's default application
// through the desktop's opener program (xdg-open): the one way the
// application asks an outside program to open anything. FileManager::open
// goes through it.
//
// The opener starts in a session of its own, its input, output and error
// output on the null device, so nothing it prints reaches this program's
// streams. It is watched for answerWait: when it ends with a status other
// than 0, or cannot be started at all, the address was not opened. An
// opener still running then has started an application and waits for it
// (xdg-open does so on desktops it knows no launcher for): the address
// counts as opened and the opener is left to end by itself. answered()
// reports each request's outcome once. Main thread only.
class DesktopOpener final : public QObject
{
    Q_OBJECT

public:
    static constexpr auto defaultProgram = "xdg-open";
    static constexpr std::chrono::milliseconds answerWait{5000};

    // The program is looked up on the search path when it is a bare name.
    explicit DesktopOpener(QString program = QString::fromLatin1(defaultProgram), QObject *parent = nullptr);
    ~DesktopOpener() override;

    // Lets tests wait less than answerWait for an opener that keeps running.
    void setAnswerWait(std::chrono::milliseconds wait);

    // Starts the opener for the address and returns at once; answered()
    // follows. An address that is empty or not valid is not opened.
    void open(const QUrl &url);

    // What the opener is given: the path of a local file or folder, else
    // the address fully percent-encoded (no spaces, quotes or other
    // characters a program could take for something else).
    static QString argument(const QUrl &url);

signals:
    // Whether the desktop opened the address.
    void answered(const QUrl &url, bool opened);

private:
    QString m_program;
    std::chrono::milliseconds m_answerWait = answerWait;
};
