#include "app/settings/SpeedLimitText.h"

#include <cmath>

std::optional<double> SpeedLimitText::parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    QString plain;
    plain.reserve(trimmed.size());
    bool mark = false;
    bool digits = false;
    for (const QChar c : trimmed) {
        if (c >= u'0' && c <= u'9') {
            digits = true;
            plain += c;
        } else if ((c == u',' || c == u'.') && !mark) {
            mark = true;
            plain += u'.';
        } else {
            return std::nullopt;
        }
    }
    if (!digits)
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString SpeedLimitText::format(double megabytes, const QLocale &locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    // The fewest fractional digits that give the value back.
    constexpr int mostDigits = 6;
    int digits = 0;
    while (digits < mostDigits) {
        const double scale = std::pow(10.0, digits);
        if (std::abs(std::round(megabytes * scale) / scale - megabytes) <= 1e-9 * std::max(1.0, std::abs(megabytes)))
            break;
        ++digits;
    }
    return plain.toString(megabytes, 'f', digits);
}
