#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QFileInfo>
#include <QStringList>
#include <QTest>

namespace TestSupport {

// The whole content of a file, or "<missing>" when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The names of the files in a folder (hidden ones too), sorted.
inline QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The names of every entry of a folder (folders, links and hidden ones
// too), sorted.
inline QStringList entriesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Writes a whole file, its folder made first, replacing what was there;
// gives it `permissions` when they are given. Fails the test when it cannot.
inline void writeFile(const QString &path, const QByteArray &bytes = "x", QFileDevice::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    if (permissions)
        QVERIFY(file.setPermissions(permissions));
}

} // namespace TestSupport
