/*
 * Converts between the typed speed limit and its number. read() separates whole and decimal digits
 * in one scan, drops the zeros that carry no value, checks the limits on what is left and only
 * then converts; parse() keeps just the value. format() writes a number in a form that read() can
 * take back.
 */
#include "app/settings/SpeedLimitText.h"

#include <cmath>

SpeedLimitText::Reading SpeedLimitText::read(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {std::nullopt, Refusal::empty};
    QString whole;
    QString decimals;
    bool mark = false;
    // Only the digits 0 to 9 and a first mark pass, so "1.234,5" is refused at its second mark and
    // "-1" at its sign.
    for (const QChar c : trimmed) {
        if (c >= u'0' && c <= u'9')
            (mark ? decimals : whole) += c;
        else if ((c == u',' || c == u'.') && !mark)
            mark = true;
        else
            return {std::nullopt, Refusal::notANumber};
    }
    if (whole.isEmpty() && decimals.isEmpty())
        return {std::nullopt, Refusal::notANumber};
    // Zeros go before the digits are counted, so "0000012" has two whole digits, not seven. One
    // digit stays, and "000" becomes "0".
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    while (decimals.endsWith(u'0'))
        decimals.chop(1);
    if (whole.size() > maximumWholeDigits)
        return {std::nullopt, Refusal::tooLarge};
    if (decimals.size() > maximumDecimals)
        return {std::nullopt, Refusal::tooManyDecimals};
    bool ok = false;
    // The C locale reads the point as the decimal mark in every interface language. The added
    // zeros fill an empty side: ",5" is read as "0.50" and "12" as "12.0".
    const double value =
        QLocale::c().toDouble((whole.isEmpty() ? QStringLiteral("0") : whole) + u'.' + decimals + u'0', &ok);
    if (!ok || !std::isfinite(value))
        return {std::nullopt, Refusal::notANumber};
    return {value, Refusal::none};
}

std::optional<double> SpeedLimitText::parse(const QString &text)
{
    return read(text).value;
}

QString SpeedLimitText::format(double megabytes, const QLocale &locale)
{
    QLocale plain = locale;
    // A group separator would be misread on the way back: in Italian 1234 would show as "1.234",
    // which read() takes as a little over one.
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(megabytes, 'f', QLocale::FloatingPointShortest);
}
