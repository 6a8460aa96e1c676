#pragma once

#include <QHashFunctions>
#include <QString>
#include <QVariantMap>

#include <optional>

// The labels a page shows around one player, as the page function
// __miveloContext reports them, and the rules that turn them into a name for
// the video caught from that player.
struct StreamContext {
    std::optional<QString> near;        // heading of the player's own block ("near")
    std::optional<QString> heading;     // the page's main heading ("heading")
    std::optional<QString> active;      // highlighted entry of a list, e.g. a lesson ("active")
    std::optional<QString> playerTitle; // the player element's own title ("player")
    std::optional<QString> pageTitle;   // the document title ("page")
    std::optional<QString> siteName;    // the site's name ("site")
    int players = 1;                    // player-sized elements on the page ("players")

    // A longer label is cut to this many characters and ends with "…".
    static constexpr int maxLabelLength = 120;

    // The context of the page function's answer. A text field takes its key's
    // value when that is a non-empty text; "players" is the whole part of its
    // number, or 1 when it is missing or not a number.
    static StreamContext fromDictionary(const QVariantMap &values);

    // The first of the context's labels (in an order that depends on how many
    // players the page shows), or of the hint, that survives cleanLabel.
    std::optional<QString> bestLabel(const std::optional<QString> &hint, const std::optional<QString> &host) const;

    // The label cut down to what names the video, or nothing when nothing usable
    // is left: white space collapsed, a trailing "on Vimeo" phrase removed, parts
    // that are generic words or name the site (siteName, or the pieces of host)
    // dropped, text in capitals calmed and overlong text shortened.
    static std::optional<QString> cleanLabel(const std::optional<QString> &label,
                                             const std::optional<QString> &siteName,
                                             const std::optional<QString> &host);

    friend bool operator==(const StreamContext &, const StreamContext &) = default;
};

size_t qHash(const StreamContext &context, size_t seed = 0);
