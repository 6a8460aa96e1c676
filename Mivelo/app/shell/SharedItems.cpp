/*
 * Turns command-line arguments and plain words into items, then searches them in order for one web
 * page address. Building an item reads no file contents: its text is a function, called only when
 * the item's own address does not qualify. Files behind the first match are therefore not read.
 */
#include "app/shell/SharedItems.h"

#include "app/shell/LinkFinder.h"
#include "base/HandOff.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace SharedItems {

namespace {

std::optional<QString> readFileText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The cut at the limit can split a multi-byte character, which then decodes to a replacement
    // character.
    return QString::fromUtf8(file.read(maximumTextBytes));
}

} // namespace

std::optional<QString> firstURL(const QList<Item> &items)
{
    for (const Item &item : items) {
        if (item.url && HandOff::isWebPageAddress(*item.url))
            return item.url;
        if (!item.text)
            continue;
        if (const std::optional<QString> text = item.text())
            if (std::optional<QString> link = firstWebLink(*text))
                return link;
    }
    return std::nullopt;
}

std::optional<QString> firstWebLink(const QString &text)
{
    const QStringList links = findLinks(text);
    for (const QString &link : links) {
        if (HandOff::isWebPageAddress(link))
            return link;
    }
    return std::nullopt;
}

Item fromArgument(const QString &argument)
{
    const QUrl parsed(argument, QUrl::StrictMode);
    // A scheme of one letter, as in "c:/x", does not count as an address.
    const bool isAddress = parsed.isValid() && !parsed.isRelative() && parsed.scheme().size() > 1;
    if (isAddress && parsed.isLocalFile()) {
        const QString path = parsed.toLocalFile();
        return {argument, [path] { return readFileText(path); }};
    }
    // Checked before the plain address, so an existing file whose name reads like an address is
    // searched as a file.
    if (QFileInfo(argument).isFile())
        return {std::nullopt, [argument] { return readFileText(argument); }};
    if (isAddress)
        return {argument, [argument] { return std::optional<QString>(argument); }};
    return fromText(argument);
}

Item fromText(const QString &text)
{
    return {std::nullopt, [text] { return std::optional<QString>(text); }};
}

} // namespace SharedItems
