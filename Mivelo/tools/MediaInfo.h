#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QUuid>

// The technical details of one local media file as the media-information
// window shows them: a one-line summary and titled sections of label/value
// rows, every text ready to show. Made by MediaProbe from ffprobe's answer;
// a plain value that may be copied between threads.
//
// Sections and rows get a fresh identifier when they are made, so two
// readings of one file hold equal texts but different identifiers;
// operator== compares the texts only.
struct MediaInfo
{
    // One label/value row.
    struct Field
    {
        QUuid id = QUuid::createUuid();
        QString label;
        QString value;

        Field() = default;
        Field(QString label, QString value) : label(std::move(label)), value(std::move(value)) {}
        bool operator==(const Field &other) const { return label == other.label && value == other.value; }
    };

    // A titled group of rows. `symbol` names the symbol shown beside the
    // title ("doc", "film", "waveform", "captions.bubble",
    // "doc.badge.gearshape", "photo", "list.bullet").
    struct Section
    {
        QUuid id = QUuid::createUuid();
        QString title;
        QString symbol;
        QList<Field> fields;

        Section() = default;
        Section(QString title, QString symbol, QList<Field> fields = {})
            : title(std::move(title)), symbol(std::move(symbol)), fields(std::move(fields)) {}
        bool operator==(const Section &other) const
        {
            return title == other.title && symbol == other.symbol && fields == other.fields;
        }
    };

    // The file that was read.
    QUrl file;
    // Parts joined by " · "; may be empty.
    QString summary;
    // In display order.
    QList<Section> sections;

    // The section with this title, or nullptr.
    const Section *section(const QString &title) const;
    // The value of the first row with this label in the section with this
    // title, or an empty text when there is none.
    QString value(const QString &sectionTitle, const QString &label) const;

    // Everything as plain text: the file name, the summary, an empty line,
    // then each section's title, its rows as "  label: value" and an empty
    // line. Lines end with a line feed.
    QString plainText() const;

    bool operator==(const MediaInfo &other) const = default;
};

Q_DECLARE_METATYPE(MediaInfo)
