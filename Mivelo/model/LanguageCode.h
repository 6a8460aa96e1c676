#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Language codes as streams and settings write them: two letters ("de"),
// three ("deu", or the older "ger"), with or without a region ("de-AT",
// "pt_BR"), in any letter case. Every place that chooses a sound by the
// listener's languages compares them here, so that a stream's "deu" is the
// setting's "de" and the reverse. Pure functions, callable from any thread.
namespace LanguageCode {

// The three letters of ISO 639-2/T ("ita") for a code of two letters or
// three, with or without a region ("it", "it-IT", "IT", "ita"; "ger" gives
// "deu"); three letters the locale data does not know stay as they are.
// Nothing for a code that names no language (two unknown letters, a name,
// anything but letters).
std::optional<QString> isoTag(const QString &code);

// Whether a stream in the language `stream` is one a listener asks for with
// `wanted`: the same language however either is written ("de", "deu",
// "ger"), and, when `wanted` names a region, that region ("de-AT" takes
// "de-AT" and "deu-AT", not "de-DE"); a `wanted` without one takes every
// region. False when either is empty.
bool matches(const QString &stream, const QString &wanted);

// The ways a code may be written for the same language: the code as
// written, then its other ISO 639 codes (two letters, the three letters
// of ISO 639-2/T and the older ISO 639-2/B), each with the code's region
// when it names one ("de" gives "de", "deu", "ger"; "pt-BR" gives "pt-BR",
// "por-BR"). The code alone for one that names no language.
QStringList spellings(const QString &code);

} // namespace LanguageCode
