#include "download/DashManifest.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <limits>

namespace {

enum class Kind { unknown, picture, sound, text };

bool named(QStringView name, QLatin1StringView expected)
{
    return name.compare(expected, Qt::CaseInsensitive) == 0;
}

// The kind the "contentType" and "mimeType" of an element name; the
// "mimeType" decides when both name one.
Kind kindOf(const QXmlStreamAttributes &attributes)
{
    Kind kind = Kind::unknown;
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

std::optional<qint64> number(const QXmlStreamAttributes &attributes, QLatin1StringView name)
{
    if (!attributes.hasAttribute(name))
        return std::nullopt;
    bool ok = false;
    const qint64 value = attributes.value(name).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<int> height(const QXmlStreamAttributes &attributes)
{
    const std::optional<qint64> value = number(attributes, QLatin1StringView("height"));
    if (!value || *value <= 0 || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*value);
}

struct ReadRepresentation
{
    Kind kind = Kind::unknown;
    std::optional<int> height;
    qint64 bandwidth = 0;
    bool segmentTemplate = false;
    bool segmentList = false;
    bool address = false; // a BaseURL of its own
};

struct ReadAdaptationSet
{
    Kind kind = Kind::unknown;
    std::optional<Kind> componentKind; // of its first ContentComponent
    std::optional<int> height;
    bool segmentTemplate = false;
    QList<ReadRepresentation> representations;
};

} // namespace

std::optional<DashManifest> DashManifest::read(const QString &text)
{
    QXmlStreamReader reader(text);
    QStringList path; // the names of the open elements
    int periods = 0;
    bool periodTemplate = false;
    QList<ReadAdaptationSet> sets;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (!path.isEmpty())
                path.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = reader.name();
        const QXmlStreamAttributes attributes = reader.attributes();
        const qsizetype depth = path.size();
        const QString parent = depth > 0 ? path.constLast() : QString();
        path.append(name.toString());
        if (depth == 0) {
            if (!named(name, QLatin1StringView("MPD")))
                return std::nullopt;
        } else if (depth == 1) {
            if (named(name, QLatin1StringView("Period")))
                ++periods;
        } else if (depth == 2 && named(path.at(1), QLatin1StringView("Period"))) {
            if (named(name, QLatin1StringView("SegmentTemplate"))) {
                periodTemplate = true;
            } else if (named(name, QLatin1StringView("AdaptationSet"))) {
                ReadAdaptationSet set;
                set.kind = kindOf(attributes);
                set.height = height(attributes);
                sets.append(set);
            }
        } else if (depth == 3 && named(parent, QLatin1StringView("AdaptationSet")) && !sets.isEmpty()) {
            ReadAdaptationSet &set = sets.last();
            if (named(name, QLatin1StringView("SegmentTemplate"))) {
                set.segmentTemplate = true;
            } else if (named(name, QLatin1StringView("ContentComponent"))) {
                if (!set.componentKind)
                    set.componentKind = kindOf(attributes);
            } else if (named(name, QLatin1StringView("Representation"))) {
                ReadRepresentation representation;
                representation.kind = kindOf(attributes);
                representation.height = height(attributes);
                const std::optional<qint64> bandwidth = number(attributes, QLatin1StringView("bandwidth"));
                representation.bandwidth = std::max<qint64>(0, bandwidth.value_or(0));
                set.representations.append(representation);
            }
        } else if (depth == 4 && named(parent, QLatin1StringView("Representation")) && !sets.isEmpty()
                   && !sets.last().representations.isEmpty()) {
            ReadRepresentation &representation = sets.last().representations.last();
            if (named(name, QLatin1StringView("SegmentTemplate")))
                representation.segmentTemplate = true;
            else if (named(name, QLatin1StringView("SegmentList")))
                representation.segmentList = true;
            else if (named(name, QLatin1StringView("BaseURL")))
                representation.address = true;
        }
    }
    if (reader.hasError() || periods != 1)
        return std::nullopt;

    DashManifest manifest;
    for (const ReadAdaptationSet &set : std::as_const(sets)) {
        for (const ReadRepresentation &read : set.representations) {
            Kind kind = read.kind;
            if (kind == Kind::unknown && set.componentKind)
                kind = *set.componentKind;
            if (kind == Kind::unknown)
                kind = set.kind;
            // FFmpeg leaves out what it cannot fetch.
            const bool fetched = read.segmentTemplate || set.segmentTemplate || periodTemplate || read.segmentList
                || read.address;
            if (!fetched || (kind != Kind::picture && kind != Kind::sound))
                continue;
            const Representation representation{read.height ? read.height : set.height, read.bandwidth};
            (kind == Kind::picture ? manifest.pictures : manifest.sounds).append(representation);
        }
    }
    return manifest;
}
