#pragma once

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>

namespace TestSupport {

// A stand-in for the desktop's opener program, named "xdg-open" in a folder
// of its own (put the folder first on PATH, or give program() to the
// opener): it records the argument it is given, prints a line on its output
// and one on its error output, may wait, and exits with a chosen status, as
// xdg-open does without an application for the address (status 3).
class FakeOpener
{
public:
    static constexpr auto outputLine = "fake-opener: a line on the output";
    static constexpr auto errorLine = "fake-opener: no method available for opening";

    explicit FakeOpener(int status = 0, double seconds = 0);
    ~FakeOpener();
    FakeOpener(const FakeOpener &) = delete;
    FakeOpener &operator=(const FakeOpener &) = delete;

    // Puts the folder first on PATH, so that "xdg-open" is this one, until
    // the opener goes.
    void putFirstOnPath();

    QString program() const;
    QString folder() const { return m_dir.path(); }
    // Every argument given, in the order of the runs.
    QStringList arguments() const;
    // The same as addresses (paths as local files).
    QList<QUrl> opened() const;

private:
    QTemporaryDir m_dir;
    std::optional<QByteArray> m_path;
};

} // namespace TestSupport
