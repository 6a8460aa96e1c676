#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// What the share program ("mivelo-share") was given, and the one web page
// address it hands to the application: the items in the order given, each an
// address and/or a text (a file's contents, or the words given). The first
// item whose address is a web page address wins; otherwise the first web
// link found in that item's text; otherwise the next item. A link is found
// as the application finds links in pasted text (app/LinkFinder.h).
//
// Depends on Qt Core only (the share program builds it in on its own).
namespace SharedItems {

struct Item
{
    // The address the item names, as written (a web page, a file, ...).
    std::optional<QString> url;
    // The item's text, read when it is asked for (none: no text).
    std::function<std::optional<QString>()> text;
};

// The longest part of a file or of the standard input that is searched.
inline constexpr qint64 maximumTextBytes = 1024 * 1024;

// The first web page address among the items, as written; none without one.
std::optional<QString> firstURL(const QList<Item> &items);

// The first link of the text whose scheme is http or https (any letter
// case) and that names a host; none without one.
std::optional<QString> firstWebLink(const QString &text);

// The item one command-line argument stands for. An existing file (a path,
// or a "file:" address) is searched in its first maximumTextBytes as text; an
// absolute address is that address, with its own text as the text; anything
// else is words to search.
Item fromArgument(const QString &argument);

// Words to search (the standard input's text, say).
Item fromText(const QString &text);

} // namespace SharedItems
