/*
 * Looks up and writes out the texts of a MediaInfo; value() finds its section through section().
 */
#include "tools/MediaInfo.h"

#include <QStringList>

const MediaInfo::Section *MediaInfo::section(const QString &title) const
{
    for (const Section &candidate : sections) {
        // The pointer leads into `sections`, so changing that list can leave it dangling.
        if (candidate.title == title)
            return &candidate;
    }
    return nullptr;
}

QString MediaInfo::value(const QString &sectionTitle, const QString &label) const
{
    if (const Section *found = section(sectionTitle)) {
        for (const Field &field : found->fields) {
            if (field.label == label)
                return field.value;
        }
    }
    return {};
}

QString MediaInfo::plainText() const
{
    QStringList lines;
    // An empty summary still takes its line, so the first section starts on the fourth.
    lines << file.fileName() << summary << QString();
    for (const Section &each : sections) {
        lines << each.title;
        for (const Field &field : each.fields)
            lines << QStringLiteral("  ") + field.label + QStringLiteral(": ") + field.value;
        lines << QString();
    }
    return lines.join(QLatin1Char('\n'));
}
