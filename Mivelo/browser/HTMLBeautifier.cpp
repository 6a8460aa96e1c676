/*
 * Turns HTML text into an indented listing plus the stretches to colour. A Formatter, made for one
 * call, looks at what follows each '<' and picks a handler, which copies its piece to the output,
 * records spans through appendSpan and moves the read position on. The stack of open elements
 * gives the indentation, and a note of the element opened last lets an empty or short one stay on
 * one line. Script, style, textarea, pre and title never enter the stack: their content is taken
 * whole up to the end tag. Finally the end is trimmed and unpaired surrogates are replaced.
 */
#include "browser/HTMLBeautifier.h"

#include "base/TextHelpers.h"

#include <QHash>
#include <QStringView>

#include <algorithm>
#include <optional>

namespace {

using Span = HTMLBeautifier::Span;
using Token = HTMLBeautifier::Token;

// The hyphen and colon keep names such as "my-item" and "svg:path" whole; any other character
// outside the set ends the name.
bool isTagNameCharacter(char16_t c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == u'-' || c == u':' || c == u'_';
}

// HTML's white space: tab, line feed, form feed, carriage return, space.
bool isHtmlSpace(char16_t c)
{
    return c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

// Folds A to Z only, so the result is always one unit for one unit: 'A' (65) becomes 'a' (97), and
// every other character stays as it is.
char16_t folded(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

QString foldedName(QStringView raw)
{
    // The string starts uninitialized, so the loop has to write every unit.
    QString name(raw.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(name.data());
    for (qsizetype k = 0; k < raw.size(); ++k)
        out[k] = folded(raw[k].unicode());
    return name;
}

// The line breaks script and style content is split at.
bool isLineBreak(char16_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Expects a folded name. These elements have no content or end tag, so pushing one would indent
// everything after it.
bool isVoidElement(const QString &name)
{
    static const QStringList names{QStringLiteral("area"), QStringLiteral("base"), QStringLiteral("br"),
        QStringLiteral("col"), QStringLiteral("embed"), QStringLiteral("hr"), QStringLiteral("img"),
        QStringLiteral("input"), QStringLiteral("link"), QStringLiteral("meta"), QStringLiteral("param"),
        QStringLiteral("source"), QStringLiteral("track"), QStringLiteral("wbr")};
    // The longest names listed have six letters, so a longer name skips the list.
    return name.size() <= 6 && names.contains(name);
}

// Elements whose content is not scanned for tags: a '<' inside a script must not open an element.
bool isRawTextElement(const QString &name)
{
    return name == u"script" || name == u"style" || name == u"textarea" || name == u"pre" || name == u"title";
}

// Script and style content as lines: trailing blanks removed, empty lines
// at either end dropped, the indentation common to all lines taken away.
QList<QStringView> dedented(QStringView content)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    // Runs one step past the last character so that the final line, which has no break after it,
    // is added too.
    for (qsizetype k = 0; k <= content.size(); ++k) {
        if (k == content.size() || isLineBreak(content[k].unicode())) {
            QStringView line = content.sliced(start, k - start);
            qsizetype end = line.size();
            while (end > 0 && (line[end - 1] == u' ' || line[end - 1] == u'\t'))
                --end;
            lines.append(line.first(end));
            start = k + 1;
        }
    }
    qsizetype first = 0;
    qsizetype last = lines.size();
    while (first < last && lines[first].isEmpty())
        ++first;
    while (last > first && lines[last - 1].isEmpty())
        --last;
    // Only blank lines: the caller then writes the end tag right behind the start tag.
    if (first == last)
        return {};
    lines = lines.mid(first, last - first);

    // -1 means no line measured yet. Empty lines don't count, as they would force the common
    // indentation to 0. Lines indented by 4, 6 and 4 give 4 and keep 0, 2 and 0; a tab counts as
    // one character, like a space.
    qsizetype common = -1;
    for (QStringView line : std::as_const(lines)) {
        if (line.isEmpty())
            continue;
        qsizetype indent = 0;
        while (indent < line.size() && (line[indent] == u' ' || line[indent] == u'\t'))
            ++indent;
        common = common < 0 ? indent : std::min(common, indent);
    }
    if (common > 0) {
        // The min is for empty lines, which are shorter than the common indentation.
        for (QStringView &line : lines)
            line = line.sliced(std::min(common, line.size()));
    }
    return lines;
}

// Holds the state of one pass. It keeps a reference to the input, which must outlive it, and run()
// moves the results out, so an object serves for one run.
class Formatter
{
public:
    explicit Formatter(const QString &input) : s(input), n(input.size()) { out.reserve(n + n / 4 + 16); }

    HTMLBeautifier::Result run()
    {
        // Every handler moves i forward by at least one character, which is what ends this loop.
        // The comment test comes before the one for '!', since a comment begins with "<!" as well.
        while (i < n) {
            if (s[i] == u'<' && i + 1 < n) {
                const char16_t c = s[i + 1].unicode();
                if (matches(u"<!--", i))
                    handleComment();
                else if (c == u'!' || c == u'?')
                    handleDeclaration();
                else if (c == u'/' && i + 2 < n && isAsciiLetter(s[i + 2].unicode()))
                    handleEndTag();
                else if (isAsciiLetter(c))
                    handleStartTag();
                else
                    handleText();
            } else {
                // Plain text, or a '<' that is the very last character.
                handleText();
            }
        }
        qsizetype end = out.size();
        while (end > 0 && (out[end - 1] == u' ' || out[end - 1] == u'\n'))
            --end;
        out.truncate(end);
        replaceLoneSurrogates();
        return {std::move(out), std::move(spans)};
    }

private:
    // --- small operations
    // -------------------------------------------------------

    bool matches(QStringView literal, qsizetype k) const
    {
        // Also covers k at the end of the input, where no literal fits. Only the input is folded
        // below, so the literal must be in lower case already.
        if (k < 0 || literal.size() > n - k)
            return false;
        for (qsizetype m = 0; m < literal.size(); ++m) {
            if (folded(s[k + m].unicode()) != literal[m].unicode())
                return false;
        }
        return true;
    }

    qsizetype find(QStringView literal, qsizetype k) const
    {
        // Only used for "-->", which has no letters to fold.
        const qsizetype found = QStringView(s).indexOf(literal, std::min(k, n));
        // A miss gives n, the end of the input, so callers can use the result as a position
        // without a special case.
        return found < 0 ? n : found;
    }

    // Only A-Z fold; a case-insensitive search that also folds other letters
    // must not pass for a match here.
    qsizetype findEndTag(const QString &name, qsizetype k) const
    {
        const QString literal = QStringLiteral("</") + name;
        qsizetype from = k;
        while (from < n) {
            const qsizetype found = QStringView(s).indexOf(literal, from, Qt::CaseInsensitive);
            if (found < 0)
                return n;
            // The search above is only a quick filter and matches() decides; after a false hit the
            // search goes on one character later.
            if (matches(literal, found))
                return found;
            from = found + 1;
        }
        return n;
    }

    qsizetype indexOf(char16_t c, qsizetype k) const
    {
        const qsizetype found = QStringView(s).indexOf(QChar(c), std::min(k, n));
        return found < 0 ? n : found;
    }

    // Gives the name in the spelling of the input, which is what gets written, and the position
    // behind it. Comparisons use foldedName() of it instead.
    std::pair<QStringView, qsizetype> readName(qsizetype k) const
    {
        qsizetype end = k;
        while (end < n && isTagNameCharacter(s[end].unicode()))
            ++end;
        return {QStringView(s).sliced(std::min(k, n), end - std::min(k, n)), end};
    }

    // Starts a line at the given level. Trailing spaces go first and a break is added only if the
    // output doesn't already end in one, so two calls in a row leave no blank line. Level 3 gives
    // 6 spaces, level 150 stops at 200.
    void newline(qsizetype level)
    {
        if (!out.isEmpty()) {
            qsizetype end = out.size();
            while (end > 0 && out[end - 1] == u' ')
                --end;
            out.truncate(end);
            if (out.isEmpty() || out.back() != u'\n')
                out.append(u'\n');
        }
        const qsizetype steps = std::min<qsizetype>(level, HTMLBeautifier::maxIndentLevel);
        out.append(QString(steps * 2, u' '));
    }

    // The span's location is the output size before the text is added, so both must happen here
    // together. With "<" already written at offset 0, "div" gets location 1 and length 3.
    void appendSpan(QStringView text, Token token)
    {
        if (text.isEmpty())
            return;
        spans.append(Span{out.size(), text.size(), token});
        out.append(text);
    }

    // --- the open elements ----------------------------------------------------

    void push(const QString &name)
    {
        // Indexes are added in rising order, so the last one in a name's list is its innermost
        // open element.
        positions[name].append(stack.size());
        stack.append(name);
    }

    // Closes the innermost open element of that name and every element
    // opened inside it; nothing when none of that name is open.
    void close(const QString &name)
    {
        const auto found = positions.constFind(name);
        if (found == positions.cend() || found->isEmpty())
            return;
        // Copied before the loop, which may erase the entry that found points to. With div, ul and
        // li open, closing ul removes li and ul and leaves div.
        const qsizetype index = found->last();
        while (stack.size() > index) {
            const QString top = stack.takeLast();
            auto entry = positions.find(top);
            // The element on top of the stack is also the last in its own name's list, so dropping
            // that last entry keeps both in step.
            entry->removeLast();
            if (entry->isEmpty())
                positions.erase(entry);
        }
    }

    // --- steps
    // ------------------------------------------------------------------

    void handleComment()
    {
        const qsizetype start = i;
        // Searching from i + 4 skips the opening "<!--", so its own dashes can't count as the end.
        // Without an end the comment runs to the end of the input.
        const qsizetype end = find(u"-->", i + 4);
        const qsizetype stop = std::min(end + 3, n);
        newline(stack.size());
        if (stop > start)
            appendSpan(QStringView(s).sliced(start, stop - start), Token::comment);
        i = stop;
        justOpened.reset();
    }

    void handleDeclaration()
    {
        const qsizetype start = i;
        const qsizetype gt = indexOf(u'>', i);
        const qsizetype stop = gt < n ? gt + 1 : n;
        newline(stack.size());
        appendSpan(QStringView(s).sliced(start, stop - start), Token::doctype);
        i = stop;
        justOpened.reset();
    }

    void handleEndTag()
    {
        const auto [raw, after] = readName(i + 2);
        const QString name = foldedName(raw);
        const qsizetype gt = indexOf(u'>', after);
        const qsizetype next = gt < n ? gt + 1 : n;
        // Closing comes first so that the stack size below is the level of the matching start tag.
        // An end tag with nothing open closes nothing but is still written.
        close(name);
        // Stays on the line after a short text ("<b>Hi</b>") or directly behind its own start tag
        // ("<p></p>").
        if (!closeInline && justOpened != name)
            newline(stack.size());
        out.append(u"</");
        appendSpan(raw, Token::tag);
        out.append(u'>');
        i = std::min(next, n);
        justOpened.reset();
        closeInline = false;
    }

    void handleStartTag()
    {
        const auto [raw, nameEnd] = readName(i + 1);
        const QString name = foldedName(raw);
        // Written before the push, so the tag stands at its parent's content level and its own
        // content one level deeper.
        newline(stack.size());
        out.append(u'<');
        appendSpan(raw, Token::tag);

        qsizetype j = nameEnd;
        qsizetype end = n;
        bool selfClosing = false;
        // One attribute per round; j is where the next one starts. Spacing is normalised on the
        // way: one space before each attribute and none around '='.
        while (true) {
            while (j < n && isHtmlSpace(s[j].unicode()))
                ++j;
            if (j >= n) {
                end = n;
                break;
            }
            const char16_t c = s[j].unicode();
            if (c == u'>') {
                end = j + 1;
                break;
            }
            if (c == u'/') {
                if (j + 1 < n && s[j + 1] == u'>') {
                    end = j + 2;
                    selfClosing = true;
                    break;
                }
                // A slash not followed by '>' is skipped and not written.
                ++j;
                continue;
            }
            qsizetype k = j;
            while (k < n) {
                const char16_t d = s[k].unicode();
                // A slash ends the name only when it belongs to "/>"; elsewhere it is part of the
                // name.
                if (isHtmlSpace(d) || d == u'=' || d == u'>' || (d == u'/' && k + 1 < n && s[k + 1] == u'>'))
                    break;
                ++k;
            }
            out.append(u' ');
            appendSpan(QStringView(s).sliced(j, k - j), Token::attribute);

            qsizetype m = k;
            while (m < n && isHtmlSpace(s[m].unicode()))
                ++m;
            if (m >= n || s[m] != u'=') {
                // No '=' follows, so the attribute has no value and the next round starts behind
                // its name.
                j = k;
                continue;
            }
            qsizetype v = m + 1;
            while (v < n && isHtmlSpace(s[v].unicode()))
                ++v;
            if (v >= n) {
                end = n;
                break;
            }
            qsizetype valueEnd = v;
            const char16_t quote = s[v].unicode();
            if (quote == u'"' || quote == u'\'') {
                const qsizetype closing = indexOf(quote, v + 1);
                // The quotes belong to the value and its span. An unclosed quote takes the rest of
                // the input.
                valueEnd = closing < n ? closing + 1 : n;
            } else {
                // A slash doesn't end an unquoted value: in "<a href=x/>" the value is "x/" and
                // the tag is not self-closing.
                while (valueEnd < n && !isHtmlSpace(s[valueEnd].unicode()) && s[valueEnd] != u'>')
                    ++valueEnd;
            }
            out.append(u'=');
            appendSpan(QStringView(s).sliced(v, valueEnd - v), Token::value);
            j = valueEnd;
        }

        out.append(selfClosing ? QStringView(u" />") : QStringView(u">"));
        i = end;
        justOpened.reset();
        closeInline = false;

        // Nothing is pushed here, whatever the name, so a self-closing script doesn't swallow the
        // markup behind it as its content.
        if (selfClosing || isVoidElement(name))
            return;
        if (isRawTextElement(name)) {
            handleRawText(raw, name);
            return;
        }
        push(name);
        justOpened = name;
    }

    void handleRawText(QStringView raw, const QString &name)
    {
        const qsizetype end = findEndTag(name, i);
        const QStringView content = QStringView(s).sliced(i, end - i);
        if (name == u"pre" || name == u"textarea") {
            out.append(content);
        } else if (name == u"title") {
            out.append(collapseWhiteSpace(content.toString()));
        } else {
            const QList<QStringView> lines = dedented(content);
            if (!lines.isEmpty()) {
                for (QStringView line : lines) {
                    newline(stack.size() + 1);
                    // The indentation just written is taken off again by newline(0), then one more
                    // break is added. The lines "a", "" and "b" so keep the gap between them.
                    if (line.isEmpty()) {
                        // An empty line stays: the next line break would
                        // otherwise swallow it with the indentation.
                        newline(0);
                        out.append(u'\n');
                    }
                    out.append(line);
                }
                newline(stack.size());
            }
        }
        i = end;
        // Without an end tag the content ran to the end of the input, and no end tag is made up.
        if (end < n) {
            const qsizetype gt = indexOf(u'>', end);
            out.append(u"</");
            appendSpan(raw, Token::tag);
            out.append(u'>');
            i = gt < n ? gt + 1 : n;
        }
    }

    void handleText()
    {
        const qsizetype start = i;
        // Searching from start + 1 lets a '<' that opens no tag pass as text: "a < b" becomes the
        // lines "a" and "< b".
        const qsizetype end = indexOf(u'<', start + 1);
        i = end;
        const QString text = collapseWhiteSpace(s.sliced(start, end - start));
        // Returns before justOpened is reset, so blanks between a start tag and its end tag don't
        // push the end tag to a new line.
        if (text.isEmpty())
            return;
        // Text of up to 80 characters stays on the line of its start tag if the end tag follows at
        // once. The test reads i, which must already be at the next '<'.
        if (justOpened && text.size() <= 80 && matches(QString(QStringLiteral("</") + *justOpened), i)) {
            out.append(text);
            closeInline = true;
            justOpened.reset();
            return;
        }
        newline(stack.size());
        out.append(text);
        justOpened.reset();
    }

    // Swaps one unit for one unit, so the offsets of the recorded spans still hold.
    void replaceLoneSurrogates()
    {
        QChar *data = out.data();
        const qsizetype size = out.size();
        for (qsizetype k = 0; k < size; ++k) {
            const QChar c = data[k];
            if (c.isHighSurrogate() && k + 1 < size && data[k + 1].isLowSurrogate()) {
                ++k;
                continue;
            }
            if (c.isSurrogate())
                data[k] = QChar::ReplacementCharacter;
        }
    }

    const QString &s;
    const qsizetype n;
    qsizetype i = 0;
    QString out;
    QList<Span> spans;
    QList<QString> stack;
    QHash<QString, QList<qsizetype>> positions; // where each open name stands in stack
    // Folded name of the element whose start tag was written last, as long as nothing has been
    // written after it.
    std::optional<QString> justOpened;
    // Set by handleText for the end tag that comes next, which then writes no line break and
    // clears it.
    bool closeInline = false;
};

} // namespace

HTMLBeautifier::Result HTMLBeautifier::format(const QString &html)
{
    return Formatter(html).run();
}
