/*
 * Breaks release notes into typed lines for display. The text is first cut at line breaks, then
 * the pieces are trimmed and classified by their leading characters, in the order of the input.
 */
#include "app/updates/ReleaseNotes.h"

#include "base/TextHelpers.h"

namespace {

// White space that is not a line break: spaces of every kind and tabs.
QString trimmedInline(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start].isSpace() && !isLineBreak(text[start]))
        ++start;
    while (end > start && text[end - 1].isSpace() && !isLineBreak(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

QStringList ReleaseNotes::splitLines(const QString &text)
{
    QStringList pieces;
    QString current;
    for (const QChar c : text) {
        if (isLineBreak(c)) {
            // Skipping empty pieces is also what makes CR LF count once: the LF finds nothing
            // collected since the CR.
            if (!current.isEmpty())
                pieces << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        pieces << current;
    return pieces;
}

QList<ReleaseNotes::Line> ReleaseNotes::lines(const QString &notes)
{
    QList<Line> result;
    for (const QString &piece : splitLines(notes)) {
        const QString line = trimmedInline(piece);
        if (line.isEmpty())
            continue;
        // "## New" becomes a heading "New"; a line of nothing but "#" becomes a heading with empty
        // text.
        if (line.startsWith(u'#')) {
            qsizetype hashes = 0;
            while (hashes < line.size() && line[hashes] == u'#')
                ++hashes;
            result << Line{Line::Kind::heading, trimmedInline(line.mid(hashes))};
        } else if (line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* "))) {
            result << Line{Line::Kind::item, line.mid(2)};
        } else {
            result << Line{Line::Kind::text, line};
        }
    }
    return result;
}
