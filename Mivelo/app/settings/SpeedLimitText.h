#pragma once

#include <QLocale>
#include <QString>

#include <optional>

// The text of the speed-limit field of the Advanced pane, in megabytes per
// second. A typed number is kept as typed: the field sets no bounds (the
// stepper beside it does) and rounds nothing; the engine's rounding is
// Settings::speedLimitKilobytes.
class SpeedLimitText
{
public:
    SpeedLimitText() = delete;

    // The number a typed text holds: digits with at most one decimal mark,
    // a comma or a point whatever the interface's language ("12,5", "0.2",
    // ",5"), spaces around it ignored. None for anything else: an empty
    // text, a sign, a group separator ("1.000,5"), an exponent, words.
    static std::optional<double> parse(const QString &text);

    // The value as the field shows it in `locale`: one fractional digit at
    // most for the values the stepper gives ("5", "2,5"), as many as a typed
    // value needs to read back as itself ("0,03"), never a group separator.
    static QString format(double megabytes, const QLocale &locale);
};
