/*
 * Redirects a test's user folders and temporary files by setting environment variables to
 * subfolders of one fresh folder, and finds the cache and source folders that tests share. The
 * constructor has to run before code that reads those variables; testCacheDirectory() then relies
 * on the cache path it saved.
 */
#include "support/IsolatedEnvironment.h"

#include <QDir>
#include <QStandardPaths>

#include <cstdlib>

namespace TestSupport {

namespace {

QString makeFolder(const QString &root, const char *name)
{
    const QString path = root + QLatin1Char('/') + QLatin1String(name);
    QDir().mkpath(path);
    return path;
}

} // namespace

IsolatedEnvironment::IsolatedEnvironment()
    : m_dir(QDir::tempPath() + QStringLiteral("/mivelo-test-XXXXXX"))
{
    if (!m_dir.isValid())
        qFatal("cannot create the test's temporary folder");
    const QString root = m_dir.path();
    qputenv("XDG_DATA_HOME", makeFolder(root, "data").toUtf8());
    qputenv("XDG_CONFIG_HOME", makeFolder(root, "config").toUtf8());
    qputenv("XDG_CACHE_HOME", makeFolder(root, "cache").toUtf8());
    qputenv("XDG_RUNTIME_DIR", makeFolder(root, "runtime").toUtf8());
    // The runtime folder is for its owner alone, as the XDG rules ask; Qt checks these permissions
    // too.
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Remember where shared caches live before TMPDIR moves.
    if (qEnvironmentVariableIsEmpty("MIVELO_TEST_CACHE"))
        qputenv("MIVELO_TEST_CACHE", (QDir::tempPath() + QStringLiteral("/mivelo-test-cache")).toUtf8());
    qputenv("TMPDIR", makeFolder(root, "tmp").toUtf8());
    // In test mode QStandardPaths would use its own test folders instead of the XDG variables set
    // above.
    QStandardPaths::setTestModeEnabled(false);
}

IsolatedEnvironment::~IsolatedEnvironment() = default;

QString testCacheDirectory()
{
    // Programs without an IsolatedEnvironment (benchmarks) share one in /tmp.
    QString path = qEnvironmentVariable("MIVELO_TEST_CACHE");
    if (path.isEmpty())
        path = QDir::tempPath() + QStringLiteral("/mivelo-test-cache");
    QDir().mkpath(path);
    return path;
}

QString sourceDirectory()
{
    // A value set at run time wins over the path compiled in.
    const QString fromEnvironment = qEnvironmentVariable("MIVELO_SOURCE_DIR");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStringLiteral(MIVELO_SOURCE_DIR);
}

} // namespace TestSupport
