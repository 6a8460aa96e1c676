#pragma once

#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

// Points XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and TMPDIR at
// folders inside one fresh temporary folder for the lifetime of the object.
// Create it before the QCoreApplication.
class IsolatedEnvironment
{
public:
    IsolatedEnvironment();
    ~IsolatedEnvironment();

    QString root() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// The folder where generated test media and other expensive fixtures are
// cached between runs (the build folder's test-cache, or a temporary one).
QString testCacheDirectory();

// The root of the source tree (for fixture files kept in the repository).
QString sourceDirectory();

} // namespace TestSupport
