#pragma once

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QString>

#include <optional>

// The one process-wide store of compiled page-code expressions. Each pattern
// is compiled once (case-insensitive, Unicode classes) and kept until the
// process ends; a pattern that fails to compile is not stored and is tried
// again at its next use. Look-up and compilation happen under one lock;
// matching happens outside it, on copies that share the compiled code.
class RegexCache
{
public:
    static RegexCache &shared();

    // The compiled expression of the pattern, or nothing when it does not compile.
    std::optional<QRegularExpression> expression(const QString &pattern);

    // How many patterns are compiled and kept.
    qsizetype size() const;

private:
    RegexCache() = default;

    mutable QMutex m_lock;
    QHash<QString, QRegularExpression> m_compiled;
};
