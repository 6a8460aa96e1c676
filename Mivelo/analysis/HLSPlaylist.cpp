/*
 * Turns the text of an HLS master playlist into variants, audio renditions and subtitle labels.
 * Each of the three readers cuts the text with lines(), picks its tag by prefix and hands the rest
 * of that line to attributes(). A variant spans two lines, so variants() holds a half-filled one
 * until its URI line arrives, while a rendition is complete on one line. groupSound() then joins
 * the two results through the name of the audio group. No state is kept between calls.
 */
#include "analysis/HLSPlaylist.h"

#include "base/TextHelpers.h"
#include "model/LanguageCode.h"

#include <algorithm>

namespace HLSPlaylist {

namespace {

QStringView trimmedSpacesAndTabs(QStringView text)
{
    return trimmedBy(text, isSpaceOrTab);
}

std::optional<qint64> integerAttribute(const QHash<QString, QString> &attributes, const QString &name)
{
    const auto found = attributes.constFind(name);
    return found == attributes.cend() ? std::nullopt : decimalInteger(*found);
}

// Only web addresses become variants: a playlist that names a file, data or
// other local address never makes the application read it.
std::optional<QUrl> variantURL(QStringView line, const QUrl &playlistURL)
{
    const QUrl reference(line.toString(), QUrl::TolerantMode);
    if (!reference.isValid())
        return std::nullopt;
    // An absolute reference stays as it is and a relative one takes the playlist's folder. The
    // scheme is tested after this step, because a relative reference has none of its own.
    const QUrl url = playlistURL.resolved(reference);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

// Whether a codec of a CODECS list (as "mp4a.40.2") is a sound codec.
bool isAudioCodec(const QString &codec)
{
    static const QStringList audio = {QStringLiteral("mp4a"), QStringLiteral("ac-3"), QStringLiteral("ec-3"),
                                      QStringLiteral("opus"), QStringLiteral("flac"), QStringLiteral("mp3"),
                                      QStringLiteral("ac-4"), QStringLiteral("alac"), QStringLiteral("dtsc")};
    const QString name = codec.trimmed().toLower();
    // Compared by prefix, since the profile follows the name: "mp4a.40.2" matches "mp4a".
    return std::any_of(audio.cbegin(), audio.cend(), [&name](const QString &prefix) { return name.startsWith(prefix); });
}

// Fills in everything but the address, which stands on a later line; variants() sets the url
// before it keeps the result.
Variant pendingVariant(QStringView attributeList)
{
    const QHash<QString, QString> values = attributes(attributeList);
    Variant variant;
    variant.bandwidth = integerAttribute(values, QStringLiteral("BANDWIDTH"));
    // The hyphenated name wins by being present: if its value gives no number, the underscored one
    // is not tried.
    variant.averageBandwidth = values.contains(QStringLiteral("AVERAGE-BANDWIDTH"))
                                   ? integerAttribute(values, QStringLiteral("AVERAGE-BANDWIDTH"))
                                   : integerAttribute(values, QStringLiteral("AVERAGE_BANDWIDTH"));
    if (const auto codecs = values.constFind(QStringLiteral("CODECS")); codecs != values.cend())
        variant.codecs = *codecs;
    // An empty AUDIO counts as no group, so it can't match renditions that lack a GROUP-ID and
    // therefore have an empty group.
    if (const auto audio = values.constFind(QStringLiteral("AUDIO")); audio != values.cend() && !audio->isEmpty())
        variant.audioGroup = *audio;
    if (const auto resolution = values.constFind(QStringLiteral("RESOLUTION")); resolution != values.cend()) {
        const QStringList pieces = resolution->split(QLatin1Char('x'), Qt::SkipEmptyParts);
        // "1920x1080" gives width 1920 and height 1080. Any other number of pieces leaves both
        // unset, and variants() then sorts the stream as height 0.
        if (pieces.size() == 2) {
            variant.width = decimalInteger(pieces.at(0));
            variant.height = decimalInteger(pieces.at(1));
        }
    }
    return variant;
}

} // namespace

// Takes in every field that operator== compares. Absent numbers hash as -1 and absent texts as
// empty; a collision this causes is settled by the comparison.
size_t qHash(const Variant &variant, size_t seed)
{
    return qHashMulti(seed, variant.url, variant.bandwidth.value_or(-1), variant.width.value_or(-1),
                      variant.height.value_or(-1), variant.codecs.value_or(QString()),
                      variant.averageBandwidth.value_or(-1), variant.audioGroup.value_or(QString()));
}

QList<AudioRendition> audioRenditions(const QString &text, const QUrl &playlistURL)
{
    static constexpr QLatin1StringView mediaTag{"#EXT-X-MEDIA:"};
    QList<AudioRendition> result;
    if (!text.contains(QLatin1String("#EXTM3U")))
        return result;
    for (const QStringView line : lines(text)) {
        if (!line.startsWith(mediaTag))
            continue;
        const QHash<QString, QString> values = attributes(line.sliced(mediaTag.size()));
        if (values.value(QStringLiteral("TYPE")) != QLatin1String("AUDIO"))
            continue;
        AudioRendition rendition;
        if (const auto uri = values.constFind(QStringLiteral("URI")); uri != values.cend()) {
            rendition.url = variantURL(*uri, playlistURL);
            // A URI that is there but unusable drops the rendition. Keeping it without a url would
            // wrongly say that its sound is inside the variants.
            if (!rendition.url)
                continue;
        }
        rendition.group = values.value(QStringLiteral("GROUP-ID"));
        if (const auto language = values.constFind(QStringLiteral("LANGUAGE")); language != values.cend())
            rendition.language = *language;
        if (const auto name = values.constFind(QStringLiteral("NAME")); name != values.cend())
            rendition.name = *name;
        rendition.isDefault = values.value(QStringLiteral("DEFAULT")) == QLatin1String("YES");
        rendition.isAutoSelect = values.value(QStringLiteral("AUTOSELECT")) == QLatin1String("YES");
        result.append(rendition);
    }
    return result;
}

std::optional<AudioRendition> groupSound(const Variant &variant, const QList<AudioRendition> &renditions,
                                         const QStringList &languages)
{
    if (!variant.audioGroup)
        return std::nullopt;
    QList<AudioRendition> group;
    for (const AudioRendition &rendition : renditions) {
        if (rendition.group == *variant.audioGroup)
            group.append(rendition);
    }
    // Within a language: the default, then what a player takes by itself.
    const auto rank = [](const AudioRendition &rendition) {
        return rendition.isDefault ? 0 : rendition.isAutoSelect ? 1 : 2;
    };
    // The languages form the outer loop, so a wanted language outweighs DEFAULT: with "de" then
    // "en" wanted, a plain German rendition beats a default English one.
    for (const QString &code : languages) {
        const AudioRendition *spoken = nullptr;
        for (const AudioRendition &rendition : std::as_const(group)) {
            if (LanguageCode::matches(rendition.language.value_or(QString()), code)
                && (!spoken || rank(rendition) < rank(*spoken)))
                spoken = &rendition;
        }
        if (spoken)
            return *spoken;
    }
    const auto byDefault = std::find_if(group.cbegin(), group.cend(),
                                        [](const AudioRendition &rendition) { return rendition.isDefault; });
    if (byDefault != group.cend())
        return *byDefault;
    if (group.isEmpty())
        return std::nullopt;
    // AUTOSELECT plays no part here; it only ranks renditions within a wanted language.
    return group.constFirst();
}

bool isAudioOnly(const Variant &variant)
{
    // A height means there is a picture, whatever the codecs say.
    if (!variant.codecs || variant.height)
        return false;
    const QStringList codecs = variant.codecs->split(QLatin1Char(','), Qt::SkipEmptyParts);
    // The emptiness test is needed because all_of is true for an empty list. "mp4a.40.2,ec-3"
    // passes, "avc1.4d401f,mp4a.40.2" does not.
    return !codecs.isEmpty() && std::all_of(codecs.cbegin(), codecs.cend(), isAudioCodec);
}

bool isSilent(const Variant &variant)
{
    // With an audio group the sound may lie in a separate rendition, so the codecs alone can't
    // prove silence.
    if (!variant.codecs || variant.audioGroup)
        return false;
    const QStringList codecs = variant.codecs->split(QLatin1Char(','), Qt::SkipEmptyParts);
    return std::none_of(codecs.cbegin(), codecs.cend(), isAudioCodec);
}

// The views point into the given text, which must outlive them. A "\r\n" pair leaves an empty
// piece between its two characters, and that is dropped like a blank line.
QList<QStringView> lines(QStringView text)
{
    QList<QStringView> result;
    qsizetype start = 0;
    const auto take = [&](qsizetype end) {
        const QStringView line = trimmedSpacesAndTabs(text.sliced(start, end - start));
        if (!line.isEmpty())
            result.append(line);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text[i])) {
            take(i);
            start = i + 1;
        }
    }
    // The last line may end without a line break.
    take(text.size());
    return result;
}

QHash<QString, QString> attributes(QStringView list)
{
    QHash<QString, QString> result;
    bool readingValue = false;
    bool quoted = false;
    QString name;
    QString value;
    const auto endPair = [&] {
        // Copied into a string of its own, since the view points into the name that is cleared
        // below. Only the name is trimmed; the value keeps its spaces.
        const QString key = trimmedSpacesAndTabs(name).toString();
        if (!key.isEmpty())
            result.insert(key, value);
        name.clear();
        value.clear();
        quoted = false;
        readingValue = false;
    };
    for (const QChar c : list) {
        if (!readingValue) {
            if (c == u'=')
                readingValue = true;
            else if (c != u',')
                name.append(c);
        } else if (c == u'"') {
            // The quote only switches the state and is not stored. In
            // CODECS="avc1.4d401f,mp4a.40.2",AUDIO="a" the first comma is therefore part of the
            // value, and the second ends the pair.
            quoted = !quoted;
        } else if (c == u',' && !quoted) {
            endPair();
        } else {
            // Further "=" characters also land here, so an address with a query stays whole.
            value.append(c);
        }
    }
    // No comma follows the last pair. After a trailing comma, or for an empty list, the name is
    // empty and nothing is added.
    endPair();
    return result;
}

QList<Variant> variants(const QString &text, const QUrl &playlistURL)
{
    if (!text.contains(QLatin1String("#EXTM3U")))
        return {};
    static constexpr QLatin1StringView streamTag{"#EXT-X-STREAM-INF:"};
    QList<Variant> result;
    std::optional<Variant> pending;
    for (const QStringView line : lines(text)) {
        if (line.startsWith(streamTag)) {
            // A second tag before any URI replaces the first, which is then lost.
            pending = pendingVariant(line.sliced(streamTag.size()));
        } else if (line.startsWith(u'#')) {
            // Other tags and comments may stand between a stream tag and its URI, so the pending
            // variant is kept.
            continue;
        } else if (pending) {
            if (const auto url = variantURL(line, playlistURL)) {
                pending->url = *url;
                result.append(*pending);
            }
            // Cleared even when the URI was refused, so that the next URI can't take these
            // attributes. In a media playlist nothing is ever pending, and its segment addresses
            // are passed over.
            pending.reset();
        }
    }
    // For example, 1080 at 5000000 comes before 1080 at 3000000, and both before 720 at 6000000.
    // Variants without a height, such as sound alone, come last.
    std::stable_sort(result.begin(), result.end(), [](const Variant &a, const Variant &b) {
        const qint64 heightA = a.height.value_or(0);
        const qint64 heightB = b.height.value_or(0);
        if (heightA != heightB)
            return heightA > heightB;
        return a.bandwidth.value_or(0) > b.bandwidth.value_or(0);
    });
    return result;
}

QStringList subtitles(const QString &text)
{
    static constexpr QLatin1StringView mediaTag{"#EXT-X-MEDIA:"};
    QStringList result;
    for (const QStringView line : lines(text)) {
        if (!line.startsWith(mediaTag))
            continue;
        const QHash<QString, QString> values = attributes(line.sliced(mediaTag.size()));
        if (values.value(QStringLiteral("TYPE")) != QLatin1String("SUBTITLES"))
            continue;
        QString label;
        if (const auto language = values.constFind(QStringLiteral("LANGUAGE")); language != values.cend()) {
            // Only the part before the first hyphen counts, so "pt-BR" and "pt-PT" give a single
            // "PT". An empty LANGUAGE gives an empty label, which is skipped below without trying
            // NAME.
            const QStringList pieces = language->split(QLatin1Char('-'), Qt::SkipEmptyParts);
            label = pieces.isEmpty() ? *language : pieces.constFirst();
        } else {
            label = values.value(QStringLiteral("NAME"));
        }
        label = label.toUpper();
        if (!label.isEmpty() && !result.contains(label))
            result.append(label);
    }
    return result;
}

} // namespace HLSPlaylist
