/*
 * Names audio tracks for lists, picks the one to preselect and turns tracks into stored JSON and
 * back. Titles start from the language code: the "-orig" mark is taken off, ICU names the rest in
 * the interface's language, and the kind adds its own mark. The choice of a track compares base
 * languages first and ranks kinds only among the tracks that match.
 */
#include "model/AudioTrack.h"

#include "base/StoredJson.h"
#include "model/LanguageCode.h"
#include "model/Settings.h"

#include <QCoreApplication>
#include <QHash>
#include <QLocale>

#include <unicode/uloc.h>

using namespace StoredJson;

namespace {

const QString originalSuffix = QStringLiteral("-orig");

// A lower number is preferred. An unknown kind ranks ahead of a machine-translated one.
int kindPriority(AudioTrack::Kind kind)
{
    switch (kind) {
    case AudioTrack::Kind::original:
        return 0;
    case AudioTrack::Kind::dubbed:
        return 1;
    case AudioTrack::Kind::unknown:
        return 2;
    case AudioTrack::Kind::autoDubbed:
        return 3;
    }
    return 2;
}

QString capitalizedFirst(const QString &text)
{
    if (text.isEmpty())
        return text;
    // A first character outside the basic plane takes two UTF-16 units; both are upper-cased
    // together, since half a pair has no upper case.
    const qsizetype firstLength = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return text.left(firstLength).toUpper() + text.mid(firstLength);
}

} // namespace

std::optional<QString> localizedLanguageName(const QString &identifier)
{
    if (identifier.isEmpty())
        return std::nullopt;
    const QByteArray id = identifier.toUtf8();
    // The interface's language, not the process locale: under "C" the
    // locale service would name no language at all.
    const QByteArray display = Settings::interfaceLanguage().toUtf8();
    UChar buffer[256];
    UErrorCode status = U_ZERO_ERROR;
    // This call only tests whether the language has a name: ICU falls back to the code itself and
    // reports it with U_USING_DEFAULT_WARNING. The next call overwrites the text.
    uloc_getDisplayLanguage(id.constData(), display.constData(), buffer, 256, &status);
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING)
        return std::nullopt;
    status = U_ZERO_ERROR;
    // Names the whole identifier, region included, where the call above named the language alone.
    const int32_t length = uloc_getDisplayName(id.constData(), display.constData(), buffer, 256, &status);
    if (U_FAILURE(status) || length <= 0)
        return std::nullopt;
    // A name of exactly 256 units fills the buffer without a terminator, so the length is passed
    // along; a longer one has already failed as an overflow.
    return QString(reinterpret_cast<const QChar *>(buffer), std::min<int32_t>(length, 256));
}

QString AudioTrack::baseLanguage(const QString &code)
{
    // A code of hyphens only leaves no pieces and is returned as it is.
    const QStringList pieces = code.split(u'-', Qt::SkipEmptyParts);
    return (pieces.isEmpty() ? code : pieces.first()).toLower();
}

// The order of languages outweighs the kind: with "en" before "it", a dubbed English track wins
// over an original Italian one.
std::optional<AudioTrack> AudioTrack::preferredTrack(const QList<AudioTrack> &tracks,
                                                     const QStringList &languages,
                                                     bool allowAutoDubbed)
{
    for (const QString &language : languages) {
        const QString base = baseLanguage(language);
        const AudioTrack *best = nullptr;
        for (const AudioTrack &track : tracks) {
            // Skipped before matching, so that a language with machine dubbings only gives way to
            // the next one.
            if (track.kind == Kind::autoDubbed && !allowAutoDubbed)
                continue;
            // "deu" and "ger" are the "de" asked for, and the reverse.
            if (baseLanguage(track.code) != base && !LanguageCode::matches(track.code, base))
                continue;
            // The strict comparison keeps the earlier of two tracks of equal rank.
            if (!best || kindPriority(track.kind) < kindPriority(best->kind))
                best = &track;
        }
        if (best)
            return *best;
    }
    return std::nullopt;
}

QString AudioTrack::languageTitle(const QString &code)
{
    const std::optional<QString> languageName = localizedLanguageName(QString(code).remove(originalSuffix));
    if (!languageName)
        return code;
    const QString name = capitalizedFirst(*languageName);
    if (code.endsWith(originalSuffix))
        return QCoreApplication::translate("AudioTrack", "%1 (originale)").arg(name);
    return name;
}

QString AudioTrack::displayName() const
{
    const QString name = languageTitle(code);
    switch (kind) {
    case Kind::original:
        // A code ending in "-orig" already says so in its title.
        if (code.endsWith(originalSuffix) && name != code)
            return name;
        // Also reached by a "-orig" code without a known name: its title is the bare code, which
        // lacks the translated mark.
        return QCoreApplication::translate("AudioTrack", "%1 (originale)").arg(name);
    case Kind::dubbed:
        return QCoreApplication::translate("AudioTrack", "%1 (doppiato)").arg(name);
    case Kind::autoDubbed:
        return QCoreApplication::translate("AudioTrack", "%1 (traduzione automatica)").arg(name);
    case Kind::unknown:
        break;
    }
    return name;
}

void AudioTrack::write(Writer &writer) const
{
    // readJson() requires both keys under these same names.
    writer.beginObject();
    writer.field(QLatin1String("code"), code);
    writer.field(QLatin1String("kind"), kind);
    writer.endObject();
}

QJsonObject AudioTrack::toJson() const
{
    return toObject(*this);
}

AudioTrack AudioTrack::readJson(const Value &value)
{
    const Value o = object(value);
    AudioTrack track;
    track.code = field(o, QLatin1String("code"), string);
    track.kind = field(o, QLatin1String("kind"), enumeration<Kind>);
    return track;
}

std::optional<AudioTrack> AudioTrack::fromJson(const QJsonValue &value)
{
    return tryRead<AudioTrack>(value);
}

size_t qHash(const AudioTrack &track, size_t seed)
{
    // Covers the same two fields as operator==, so equal tracks hash alike.
    return qHashMulti(seed, track.code, int(track.kind));
}
