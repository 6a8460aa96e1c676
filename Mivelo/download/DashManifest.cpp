/*
 * Parses a DASH manifest into a flat list of representations and works out from it the streams
 * FFmpeg makes. read() walks the XML once with a stack of open elements and notes what it finds in
 * temporary lists that refer to each other by index. Only after the last element does it join each
 * representation with its adaptation set, because children of the set that matter may come after
 * the representation. streams() works on that joined result, relying on the kind and the fetched
 * flag settled there. The codec tests and the duration parser keep no state and can be used alone.
 */
#include "download/DashManifest.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <limits>

namespace {

using Kind = DashManifest::Kind;

// Letter case is ignored, and the reader's name() leaves out a namespace prefix, so "mpd:Period"
// counts as "Period" too.
bool named(QStringView name, QLatin1StringView expected)
{
    return name.compare(expected, Qt::CaseInsensitive) == 0;
}

// The kind the "contentType" and "mimeType" of an element name; the
// "mimeType" decides when both name one.
Kind kindOf(const QXmlStreamAttributes &attributes)
{
    Kind kind = Kind::unknown;
    // The order matters: a recognized "mimeType" overwrites the "contentType" before it. One that
    // names no kind changes nothing, so "audio" with "application/mp4" stays a sound.
    for (const QLatin1StringView name : {QLatin1StringView("contentType"), QLatin1StringView("mimeType")}) {
        if (!attributes.hasAttribute(name))
            continue;
        const QStringView value = attributes.value(name);
        if (value.contains(QLatin1StringView("video"), Qt::CaseInsensitive))
            kind = Kind::picture;
        else if (value.contains(QLatin1StringView("audio"), Qt::CaseInsensitive))
            kind = Kind::sound;
        else if (value.contains(QLatin1StringView("text"), Qt::CaseInsensitive))
            kind = Kind::text;
    }
    return kind;
}

// Nothing for a missing attribute, for trailing text such as "720p" and for a number too large, so
// a caller can tell these from a stated 0.
std::optional<qint64> number(const QXmlStreamAttributes &attributes, QLatin1StringView name)
{
    if (!attributes.hasAttribute(name))
        return std::nullopt;
    bool ok = false;
    const qint64 value = attributes.value(name).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A size in pixels: a whole number above 0.
std::optional<int> pixelAttribute(const QXmlStreamAttributes &attributes, QLatin1StringView name)
{
    const std::optional<qint64> value = number(attributes, name);
    // The upper bound has to be tested before the value is narrowed to int.
    if (!value || *value <= 0 || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*value);
}

// A text attribute that is present and not blank.
std::optional<QString> textAttribute(const QXmlStreamAttributes &attributes, QLatin1StringView name)
{
    // A missing attribute reads as empty text, so missing and blank both give nothing and let
    // read() fall back to the adaptation set.
    const QString value = attributes.value(name).trimmed().toString();
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

// What the walk has learned of one adaptation set so far; its child elements may still add to it
// until it closes.
struct ReadAdaptationSet
{
    Kind kind = Kind::unknown;
    std::optional<Kind> componentKind; // of its first ContentComponent
    std::optional<int> height;
    std::optional<int> width;
    std::optional<QString> codecs;
    std::optional<QString> language;
    bool main = false;
    bool segmentTemplate = false;
    int period = -1; // the period it belongs to; -1: none
};

// Holds only what the element and its own children state; inherited values are filled in after the
// walk.
struct ReadRepresentation
{
    Kind kind = Kind::unknown;
    std::optional<int> height;
    std::optional<int> width;
    qint64 bandwidth = 0;
    std::optional<QString> codecs;
    std::optional<QString> language;
    qsizetype set = -1; // the adaptation set it belongs to; -1: none
    bool segmentTemplate = false;
    bool segmentList = false;
    bool address = false; // a BaseURL of its own
};

// One open element: its name, and the period, adaptation set or
// representation it begins.
struct OpenElement
{
    QString name;
    // At most one of these three indexes is set. Elements of other names keep -1 in all of them,
    // so something nested in such an element is not credited to a set or period further out.
    // Indexes stay valid while the lists grow, which pointers into them would not.
    int period = -1;
    qsizetype set = -1;
    qsizetype representation = -1;
};

// The prefixes must be lowercase, since startsWithOneOf() lowercases only the entry; the same
// holds for pictureCodecPrefixes().
const QStringList &soundCodecPrefixes()
{
    static const QStringList prefixes{QStringLiteral("mp4a"), QStringLiteral("ac-3"), QStringLiteral("ec-3"),
                                      QStringLiteral("ac-4"), QStringLiteral("opus"), QStringLiteral("flac"),
                                      QStringLiteral("vorbis"), QStringLiteral("alac"), QStringLiteral("dts"),
                                      QStringLiteral("mha1"), QStringLiteral("mhm1"), QStringLiteral("mp3")};
    return prefixes;
}

bool startsWithOneOf(QStringView entry, const QStringList &prefixes)
{
    // A prefix is enough because profile and level follow it: " MP4A.40.2" becomes "mp4a.40.2" and
    // matches "mp4a".
    const QString lower = entry.trimmed().toString().toLower();
    return std::any_of(prefixes.cbegin(), prefixes.cend(),
                       [&lower](const QString &prefix) { return lower.startsWith(prefix); });
}

} // namespace

const QStringList &DashManifest::pictureCodecPrefixes()
{
    static const QStringList prefixes{QStringLiteral("avc"),  QStringLiteral("hev"),  QStringLiteral("hvc"),
                                      QStringLiteral("vp8"),  QStringLiteral("vp09"), QStringLiteral("vp9"),
                                      QStringLiteral("av01"), QStringLiteral("dvh")};
    return prefixes;
}

bool DashManifest::isPictureCodec(QStringView entry)
{
    return startsWithOneOf(entry, pictureCodecPrefixes());
}

bool DashManifest::isSoundCodec(QStringView entry)
{
    return startsWithOneOf(entry, soundCodecPrefixes());
}

bool DashManifest::Representation::holdsPictureAndSound() const
{
    // Empty codecs give no entries, and any_of over none is false. The kind of the representation
    // plays no part here.
    const QList<QStringView> entries = QStringView(codecs).split(u',', Qt::SkipEmptyParts);
    return std::any_of(entries.cbegin(), entries.cend(), [](QStringView entry) { return isPictureCodec(entry); })
        && std::any_of(entries.cbegin(), entries.cend(), [](QStringView entry) { return isSoundCodec(entry); });
}

std::optional<QList<DashManifest::Stream>> DashManifest::streams() const
{
    if (periods != 1)
        return std::nullopt;
    QList<Stream> streams;
    // Two passes put the pictures first while the index still points into the full list: a sound,
    // a picture and a picture give the indexes 1, 2, 0. Representations of text or unknown kind
    // match neither pass.
    for (const Kind kind : {Kind::picture, Kind::sound}) {
        for (qsizetype index = 0; index < representations.size(); ++index) {
            const Representation &representation = representations.at(index);
            if (!representation.fetched || representation.kind != kind)
                continue;
            if (!representation.holdsPictureAndSound()) {
                streams.append(Stream{kind == Kind::picture, index});
                continue;
            }
            // FFmpeg makes a stream of each track of the file, which the
            // codecs list in the file's order.
            for (const QStringView entry : QStringView(representation.codecs).split(u',', Qt::SkipEmptyParts)) {
                // "avc1.64001f,mp4a.40.2" at index 3 gives a picture and then a sound, both with
                // index 3. An entry that is neither adds no stream.
                if (isPictureCodec(entry))
                    streams.append(Stream{true, index});
                else if (isSoundCodec(entry))
                    streams.append(Stream{false, index});
            }
        }
    }
    return streams;
}

std::optional<double> DashManifest::isoDuration(QStringView text)
{
    // Reading starts after the "T", which also keeps the "M" of months from being taken for
    // minutes: "P1DT2H" gives 7200.
    const qsizetype start = text.indexOf(u'T');
    if (start < 0)
        return std::nullopt;
    double total = 0;
    QString number;
    for (qsizetype i = start + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isDigit() || c == u'.') {
            number += c;
            continue;
        }
        bool ok = false;
        double value = number.toDouble(&ok);
        // A unit without a readable number before it, as in "PTH5M", counts as 0 and the rest
        // still adds up, here to 300.
        if (!ok)
            value = 0;
        // "PT1H2M3.5S" adds 3600, 120 and 3.5 to 3723.5.
        if (c == u'H')
            total += value * 3600;
        else if (c == u'M')
            total += value * 60;
        else if (c == u'S')
            total += value;
        else
            return std::nullopt;
        number.clear();
    }
    if (total > 0)
        return total;
    return std::nullopt;
}

std::optional<DashManifest> DashManifest::read(const QString &text)
{
    QXmlStreamReader reader(text);
    QList<OpenElement> open;
    DashManifest manifest;
    QList<bool> periodTemplates; // by period: a segment template of the period's own
    QList<ReadAdaptationSet> sets;
    QList<ReadRepresentation> representations;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // Each start element is pushed below, whatever its name, so one pop for each end
            // element keeps the stack at the true depth.
            if (!open.isEmpty())
                open.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = reader.name();
        const QXmlStreamAttributes attributes = reader.attributes();
        const qsizetype depth = open.size();
        // For the root a default element stands in, whose indexes are all -1.
        const OpenElement parent = depth > 0 ? open.constLast() : OpenElement();
        OpenElement element{name.toString()};
        if (depth == 0) {
            if (!named(name, QLatin1StringView("MPD")))
                return std::nullopt;
            manifest.live = attributes.value(QLatin1StringView("type")).trimmed() == u"dynamic";
            manifest.duration = isoDuration(attributes.value(QLatin1StringView("mediaPresentationDuration")));
        } else if (named(name, QLatin1StringView("Period"))) {
            // Only a period directly under the root counts. A deeper one keeps the index -1, and
            // so do the sets inside it.
            if (depth == 1) {
                element.period = int(periodTemplates.size());
                periodTemplates.append(false);
                ++manifest.periods;
            }
        } else if (named(name, QLatin1StringView("AdaptationSet"))) {
            ReadAdaptationSet set;
            set.kind = kindOf(attributes);
            set.height = pixelAttribute(attributes, QLatin1StringView("height"));
            set.width = pixelAttribute(attributes, QLatin1StringView("width"));
            set.codecs = textAttribute(attributes, QLatin1StringView("codecs"));
            set.language = textAttribute(attributes, QLatin1StringView("lang"));
            set.period = parent.period;
            // Taken before the append, the size is the index the new set will have;
            // representations do the same.
            element.set = sets.size();
            sets.append(set);
        } else if (named(name, QLatin1StringView("Representation"))) {
            ReadRepresentation representation;
            representation.kind = kindOf(attributes);
            representation.height = pixelAttribute(attributes, QLatin1StringView("height"));
            representation.width = pixelAttribute(attributes, QLatin1StringView("width"));
            // A negative or unreadable bandwidth becomes 0, the value for one that is not stated.
            representation.bandwidth =
                std::max<qint64>(0, number(attributes, QLatin1StringView("bandwidth")).value_or(0));
            representation.codecs = textAttribute(attributes, QLatin1StringView("codecs"));
            representation.language = textAttribute(attributes, QLatin1StringView("lang"));
            representation.set = parent.set;
            element.representation = representations.size();
            representations.append(representation);
        } else if (named(name, QLatin1StringView("SegmentTemplate"))) {
            // The direct parent decides whether the template serves a whole period, one set or one
            // representation.
            if (parent.period >= 0)
                periodTemplates[parent.period] = true;
            else if (parent.set >= 0)
                sets[parent.set].segmentTemplate = true;
            else if (parent.representation >= 0)
                representations[parent.representation].segmentTemplate = true;
        } else if (named(name, QLatin1StringView("SegmentList"))) {
            if (parent.representation >= 0)
                representations[parent.representation].segmentList = true;
        } else if (named(name, QLatin1StringView("BaseURL"))) {
            // A BaseURL of the manifest, a period or a set is passed over; only one directly
            // inside a representation marks it.
            if (parent.representation >= 0)
                representations[parent.representation].address = true;
        } else if (named(name, QLatin1StringView("ContentComponent"))) {
            // The first component settles this even when its kind is unknown; a later one does not
            // replace it.
            if (parent.set >= 0 && !sets[parent.set].componentKind)
                sets[parent.set].componentKind = kindOf(attributes);
        } else if (named(name, QLatin1StringView("Role"))) {
            if (parent.set >= 0
                && attributes.value(QLatin1StringView("value")).trimmed().compare(u"main", Qt::CaseInsensitive) == 0)
                sets[parent.set].main = true;
        }
        open.append(element);
    }
    // Malformed or cut-off XML also ends the loop, so what was gathered until then is dropped
    // rather than returned as a partial manifest.
    if (reader.hasError())
        return std::nullopt;

    for (const ReadRepresentation &read : std::as_const(representations)) {
        // A representation outside a set gets an empty one: nothing to inherit, and period -1, so
        // it is listed but not marked as fetched.
        const ReadAdaptationSet set = read.set >= 0 ? sets.at(read.set) : ReadAdaptationSet();
        Representation representation;
        representation.kind = read.kind;
        if (representation.kind == Kind::unknown && set.componentKind)
            representation.kind = *set.componentKind;
        // Also reached when the component's kind was unknown, so the set's own "mimeType" still
        // gets its turn.
        if (representation.kind == Kind::unknown)
            representation.kind = set.kind;
        // Height and width fall back separately, so a representation's own height can be paired
        // with the width of its set.
        representation.height = read.height ? read.height : set.height;
        representation.width = read.width ? read.width : set.width;
        representation.bandwidth = read.bandwidth;
        representation.codecs = read.codecs.value_or(set.codecs.value_or(QString()));
        representation.language = read.language ? read.language : set.language;
        representation.main = set.main;
        // FFmpeg opens the representations of the adaptation sets of a
        // period, those it can fetch.
        const bool periodTemplate = set.period >= 0 && periodTemplates.at(set.period);
        // The period is required whatever the segments: a representation with its own BaseURL in a
        // set outside a counted period stays unfetched, and streams() leaves it out.
        representation.fetched = set.period >= 0
            && (read.segmentTemplate || set.segmentTemplate || periodTemplate || read.segmentList || read.address);
        // Unfetched ones are appended too, because Stream::representation counts positions in this
        // full list.
        manifest.representations.append(representation);
    }
    return manifest;
}
