#pragma once

#include <QLocale>
#include <QString>

#include <optional>

// The text of the speed-limit field of the Advanced pane, in megabytes per
// second. A typed number is kept as typed: the field rounds nothing (the
// engine's rounding is Settings::speedLimitKilobytes), and it takes only
// numbers it can show whole: at most three decimals (a thousandth of a
// megabyte is about the engine's one kilobyte) and fewer than a million.
class SpeedLimitText
{
public:
    SpeedLimitText() = delete;

    // Why a finished text cannot be stored.
    enum class Refusal {
        none,            // a number the field takes
        empty,           // nothing but spaces
        notANumber,      // a sign, a group separator, an exponent, words
        tooManyDecimals, // more than maximumDecimals fractional digits
        tooLarge,        // a million or more
    };

    static constexpr int maximumDecimals = 3;
    static constexpr int maximumWholeDigits = 6;
    // The largest number the field takes, and so its widest text.
    static constexpr double largestTaken = 999999.999;

    struct Reading
    {
        std::optional<double> value;
        Refusal refusal = Refusal::none;
    };

    // Digits with at most one decimal mark, a comma or a point whatever the
    // interface's language ("12,5", "0.2", ",5"), spaces around it ignored;
    // zeros after the last decimal do not count ("2,500" is 2,5).
    static Reading read(const QString &text);
    // The number a typed text holds; none when read() refuses it.
    static std::optional<double> parse(const QString &text);

    // The value as the field shows it in `locale`: the fewest digits that
    // give the stored number back ("5", "2,5", "0,03", and a number stored
    // by hand, "0,0000001", whole too), never a group separator.
    static QString format(double megabytes, const QLocale &locale);
};
