#pragma once

#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

// Names and numbers shown to the user: file names every file system accepts,
// free names in a folder, tidy page titles, and the texts of durations, speeds
// and remaining times. All of them are pure (uniqueFileURL only reads the file
// system) and may be called from any thread.

// Whether a file name cannot hold the character: "/", ":", "\", "?", "%", "*",
// "|", '"', "<", ">", line feed, carriage return, tab, and every control and
// format character (general categories Cc and Cf).
bool isForbiddenFileNameCharacter(char32_t c);

// The longest safe file name, in user-perceived characters.
inline constexpr int safeFileNameMaxCharacters = 180;
// The longest safe file name in bytes of UTF-8: room is left for a counter
// " (9999)" and an extension of up to ten characters after its dot, so that the
// finished name stays within the 255 bytes a Linux file system allows.
inline constexpr int safeFileNameMaxBytes = 255 - 7 - 11;

// A file name made of the text: forbidden characters become spaces, white space
// collapses, spaces and dots go from both ends; an empty result takes the
// fallback instead. The result is cut on a character boundary to at most 180
// characters and safeFileNameMaxBytes bytes.
QString safeFileName(const QString &text, const QString &fallback);

// The address itself when nothing exists at its path, else the first free
// "name (n).ext" beside it for n = 2 … 9999; the address itself when all are taken.
QUrl uniqueFileURL(const QUrl &fileURL);

// A page title tidied up for a suggested file name (counters, hashtags, the site's
// name and separators removed), or nothing when nothing worth keeping is left.
std::optional<QString> cleanedPageTitle(const QString &title, const std::optional<QString> &host);

// "m:ss" below one hour, else "h:mm:ss", from the seconds rounded to the nearest whole.
QString formatDuration(double seconds);

// The byte count of one second in the user's locale, decimal units, then "/s".
QString formatSpeed(double bytesPerSecond);

// "n s" below a minute, else formatDuration; nothing for a negative or
// non-finite number.
std::optional<QString> formatETA(double seconds);

// The fraction × 100 truncated toward zero; 0 for a number that is not finite.
int wholePercent(double fraction);

// The whole percentage with the per cent sign, as the interface's language
// writes it: "42 %" in Italian (a space before the sign), "42%" in English.
// The one form of every percentage the interface shows on its own.
QString formatPercent(double fraction);

// Text primitives shared by the name and label cleaners.

// Whether the character ends a line: line feed, vertical tab, form feed,
// carriage return, next line (U+0085), line and paragraph separators.
bool isLineBreak(QChar c);

// Runs of white space (the Unicode White_Space property, line ends included)
// become one space; white space at both ends goes.
QString collapseWhiteSpace(const QString &text);

// The text with the user part of every address in it ("scheme://user:pass@")
// written as "***", for texts that are shown or logged: an error, a title,
// a status line.
QString withoutUserInfo(const QString &text);
// The number of user-perceived characters (extended grapheme clusters).
int graphemeCount(const QString &text);
// The first n user-perceived characters of the text.
QString leftGraphemes(const QString &text, int n);
// Calls f with every code point of the text; a lone surrogate counts as one.
template<typename F>
void forEachCodePoint(QStringView text, F f)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        f(c);
    }
}
// Whether the text holds an ASCII control character (below 0x20, or DEL).
bool holdsControlCharacter(QStringView text);
// The same for bytes (UTF-8 or any ASCII-compatible encoding).
bool holdsControlCharacter(QByteArrayView bytes);
// The text with every character that a terminal would act on or hide
// written as a visible escape, for outside text that goes to a log: ASCII
// control characters as "\n", "\r", "\t" or "\x1b", other control and
// format characters (C1 controls, direction marks, line and paragraph
// separators, lone surrogates) as "\u{202e}"; a backslash is doubled, so
// that an escape the text wrote itself is told apart. One line always.
QString withVisibleControls(QStringView text);
// Appends one code point to the text.
void appendCodePoint(QString &out, char32_t c);
// Whether the code point is a space separator (Zs) or a tab.
bool isSpaceOrTab(char32_t c);
// The ASCII classes of a character (a code point, a UTF-16 unit or a byte):
// the letters A-Z and a-z, the digits 0-9, and the hexadecimal digits.
constexpr bool isAsciiLetter(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}
constexpr bool isAsciiDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}
constexpr bool isAsciiHexDigit(char32_t c)
{
    return isAsciiDigit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}
// The text without the characters at both ends for which the test holds.
QString trimmedBy(const QString &text, bool (*test)(char32_t));
QStringView trimmedBy(QStringView text, bool (*test)(char32_t));
// The number a text writes in decimal: an optional "+" or "-", then ASCII
// digits only, within the signed 64-bit range; nothing for any other text
// (white space included).
std::optional<qint64> decimalInteger(QStringView text);
