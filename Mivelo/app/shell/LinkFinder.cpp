/*
 * Scans text once from left to right and collects its links. At each letter that starts a word,
 * the scanner reads a run of scheme characters and decides from what follows or begins the run
 * whether a link starts there. The link then reaches to the next ending character and is trimmed
 * from the back. Scanning resumes at the trimmed end, so the work stays linear.
 */
#include "app/shell/LinkFinder.h"

#include "base/TextHelpers.h"

namespace {

// Characters a scheme is made of after its first letter.
bool isSchemeCharacter(QChar c)
{
    return isAsciiLetter(c.unicode()) || isAsciiDigit(c.unicode()) || c == u'+' || c == u'-' || c == u'.';
}

// Whether the character ends a link.
bool endsLink(QChar c)
{
    if (c.isSpace() || c.category() == QChar::Other_Control)
        return true;
    switch (c.unicode()) {
    case u'<':
    case u'>':
    case u'"':
    case u'`':
    case u'\u00AB': // «
    case u'\u00BB': // »
    case u'\u201C': // “
    case u'\u201D': // ”
    case u'\u201E': // „
        return true;
    default:
        return false;
    }
}

// These characters may stand inside a link; they are dropped only where they end it.
bool isTrailingPunctuation(QChar c)
{
    switch (c.unicode()) {
    case u'.':
    case u',':
    case u';':
    case u':':
    case u'!':
    case u'?':
    case u'\'':
    case u'\u2019': // ’
        return true;
    default:
        return false;
    }
}

// The end of a link whose text runs from `start` to `end`, without what
// trails it: punctuation, and closing brackets that close nothing inside it.
qsizetype trimmedEnd(const QString &text, qsizetype start, qsizetype end)
{
    static constexpr std::pair<char16_t, char16_t> pairs[] = {{u'(', u')'}, {u'[', u']'}, {u'{', u'}'}};
    int balance[3] = {0, 0, 0};
    for (qsizetype i = start; i < end; ++i) {
        for (int p = 0; p < 3; ++p) {
            if (text[i] == QChar(pairs[p].first))
                ++balance[p];
            else if (text[i] == QChar(pairs[p].second))
                --balance[p];
        }
    }
    while (end > start) {
        const QChar last = text[end - 1];
        if (isTrailingPunctuation(last)) {
            --end;
            continue;
        }
        bool unbalanced = false;
        for (int p = 0; p < 3; ++p) {
            if (last == QChar(pairs[p].second) && balance[p] < 0) {
                // Each dropped closer pays back one, so just the surplus goes: with "(a))" at the
                // end, one ")" is cut and the other stays.
                ++balance[p];
                unbalanced = true;
            }
        }
        if (!unbalanced)
            break;
        --end;
    }
    return end;
}

// The end of the run of characters that may belong to a link.
qsizetype linkRunEnd(const QString &text, qsizetype from)
{
    qsizetype end = from;
    while (end < text.size() && !endsLink(text[end]))
        ++end;
    return end;
}

} // namespace

QStringList findLinks(const QString &text)
{
    QStringList links;
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = text[i];
        const bool startsWord =
            i == 0 || !(isSchemeCharacter(text[i - 1]) || text[i - 1] == u'/' || text[i - 1] == u'@');
        if (!isAsciiLetter(c.unicode()) || !startsWord) {
            ++i;
            continue;
        }
        qsizetype schemeEnd = i + 1;
        while (schemeEnd < size && isSchemeCharacter(text[schemeEnd]))
            ++schemeEnd;

        qsizetype bodyStart = -1;
        QString prefix;
        if (QStringView(text).mid(schemeEnd, 3) == u"://") {
            bodyStart = schemeEnd + 3;
        } else if (QStringView(text).mid(i, 4).compare(u"www.", Qt::CaseInsensitive) == 0) {
            bodyStart = i + 4;
            prefix = QStringLiteral("http://");
        }
        if (bodyStart < 0) {
            // No link starts anywhere inside this run.
            i = schemeEnd;
            continue;
        }
        const qsizetype end = trimmedEnd(text, i, linkRunEnd(text, bodyStart));
        if (end > bodyStart)
            links.append(prefix + text.mid(i, end - i));
        i = std::max(end, bodyStart);
    }
    return links;
}
