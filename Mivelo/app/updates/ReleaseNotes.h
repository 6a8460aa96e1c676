#pragma once

#include <QList>
#include <QString>

// The notes of a release as the required-update view shows them: split at
// every line break, each line trimmed; "#" lines are headings (every
// leading "#" dropped), "- " and "* " lines are items, other lines plain
// text, blank lines nothing.
class ReleaseNotes
{
public:
    struct Line
    {
        enum class Kind { heading, item, text };
        Kind kind = Kind::text;
        QString text;

        bool operator==(const Line &) const = default;
    };

    ReleaseNotes() = delete;

    static QList<Line> lines(const QString &notes);
    // The text split at line feed, vertical tab, form feed, carriage return,
    // next line, line and paragraph separators (CR LF counts once), empty
    // pieces dropped.
    static QStringList splitLines(const QString &text);
};
