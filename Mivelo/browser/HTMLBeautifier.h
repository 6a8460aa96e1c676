#pragma once

#include <QList>
#include <QString>

// Re-indents a page's HTML one element per line and finds the stretches to
// colour (tags, attribute names, attribute values, comments and
// declarations), for the enhanced view of the page-source window.
//
// It is not a parser: one forward pass over the UTF-16 code units, no tree,
// no entity decoding, never fails, and any text (broken or truncated markup
// included) gives some output. Every element open around a line indents it
// by two spaces; script and style lines go one level deeper than their tags;
// pre and textarea keep their content exactly. The work grows linearly with
// the input, also for hostile pages (deep nesting is indented at most
// maxIndentLevel levels, so the output stays proportional to the input).
//
// A pure function without state between calls: any thread may call it.
//
//   const HTMLBeautifier::Result pretty = HTMLBeautifier::format(html);
//   for (const HTMLBeautifier::Span &span : pretty.spans) ...
class HTMLBeautifier
{
public:
    HTMLBeautifier() = delete;

    enum class Token { tag, attribute, value, comment, doctype };

    // A coloured stretch of the output; offsets count UTF-16 code units.
    struct Span
    {
        qsizetype location = 0;
        qsizetype length = 0;
        Token token = Token::tag;

        friend bool operator==(const Span &, const Span &) = default;
    };

    struct Result
    {
        QString text;
        QList<Span> spans; // in output order
    };

    // Lines are indented by two spaces per open element, up to this many
    // levels; deeper elements stay at this indentation.
    static constexpr int maxIndentLevel = 100;

    static Result format(const QString &html);
};
