#pragma once
#include <QString>
#include <cstdint>
#include <optional>

// Whole-number conversion as the program reads numbers typed by the user or
// stored in its files: leading blanks, then an optional sign and decimal
// digits, or "$" / "0x" / "0X" followed by hexadecimal digits; nothing may
// follow the digits. Values outside the 32-bit range do not convert.
std::optional<int32_t> tryStrToInt(const QString &text);

// As tryStrToInt, but raises EConvertError "'<text>' is not a valid integer
// value" when the text does not convert.
int32_t StrToInt(const QString &text);

// The message of a failed conversion.
QString invalidIntegerMessage(const QString &text);
