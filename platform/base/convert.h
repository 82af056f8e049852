#pragma once
#include <QString>
#include <cstdint>
#include <optional>

// Whole-number conversion of text typed by the user or read from a data file
// (the proxy port, an engine's extra field count): leading blanks, then an
// optional sign followed by decimal digits, or "$" followed by hexadecimal
// digits; nothing may follow the digits. Decimal values outside the 32-bit
// range do not convert; hexadecimal text may name any 32-bit pattern
// ("$FFFFFFFF" is -1).
std::optional<int32_t> tryStrToInt(const QString &text);

// As tryStrToInt, but raises EConvertError "'<text>' is not a valid integer
// value" when the text does not convert.
int32_t StrToInt(const QString &text);

// The numbers of the settings store (the on/off settings): as tryStrToInt,
// and hexadecimal digits may also follow "0x" or "0X".
std::optional<int32_t> trySettingToInt(const QString &text);

// The message of a failed conversion.
QString invalidIntegerMessage(const QString &text);
