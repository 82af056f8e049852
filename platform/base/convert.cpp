/*
 * Parses whole numbers from text through one shared routine: it skips leading blanks, picks the
 * base from a "$" prefix or, for settings, "0x", otherwise takes an optional sign, then adds up
 * the digits with a range check after each one. The public functions differ only in allowing "0x"
 * and in raising EConvertError instead of returning nothing.
 */
#include "platform/base/convert.h"
#include "platform/base/exceptions.h"

namespace {

std::optional<int32_t> convert(const QString &text, bool allowZeroX)
{
    int i = 0;
    const int n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    int base = 10;
    if (i < n && text.at(i) == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (allowZeroX && i + 1 < n && text.at(i) == QLatin1Char('0')
               && (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    } else if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        // A sign goes with decimal digits only.
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Empty or all-blank text, or a prefix or sign with no digits after it, does not convert.
    if (i >= n)
        return std::nullopt;
    int64_t value = 0;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        int digit;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = c.unicode() - '0';
        else if (base == 16 && c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            digit = c.unicode() - 'a' + 10;
        else if (base == 16 && c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            digit = c.unicode() - 'A' + 10;
        else
            return std::nullopt;
        // Checking after each digit keeps the running value far inside int64, so it never
        // overflows however long the text is.
        value = value * base + digit;
        // Hexadecimal text may name the full unsigned 32-bit pattern.
        if (value > (base == 16 ? int64_t(0xFFFFFFFF) : int64_t(0x80000000)))
            return std::nullopt;
    }
    // "$FFFFFFFF" adds up to 4294967295, whose 32-bit pattern reads as -1.
    if (base == 16)
        return static_cast<int32_t>(static_cast<uint32_t>(value));
    // The loop's decimal bound of 2147483648 lets "-2147483648" through to INT32_MIN here.
    if (negative)
        return static_cast<int32_t>(-value);
    // "2147483648" passes the loop's bound, which is set for negatives, but is rejected here.
    if (value > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

} // namespace

std::optional<int32_t> tryStrToInt(const QString &text)
{
    return convert(text, false);
}

std::optional<int32_t> trySettingToInt(const QString &text)
{
    return convert(text, true);
}

QString invalidIntegerMessage(const QString &text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

int32_t StrToInt(const QString &text)
{
    auto v = tryStrToInt(text);
    if (!v)
        throw EConvertError(invalidIntegerMessage(text));
    return *v;
}
