#pragma once
// Putting outside text (from controls, data files, import files, servers)
// into the places the program writes it to. One helper per kind of place.
#include <QString>

#include <functional>

// Text or an attribute value of an HTML page: "&", "<", ">" and the double
// quote become entities.
QString htmlEscape(const QString &text);

// The inside of a JavaScript string literal (single or double quoted, inside
// a <script> element): backslash, both quotes, line breaks and other
// control characters, the two Unicode line separators and every "<" (as
// \x3C) are escaped.
QString jsStringEscape(const QString &text);

// application/x-www-form-urlencoded form of the text's UTF-8 bytes: a blank
// becomes "+", letters, digits and "-_.~" stay, every other byte is %XX.
QString formEncode(const QString &value);

// A text for a request address (path or query): every UTF-8 byte outside
// letters, digits and "-_.~" becomes %XX, except "+", which passes unchanged
// (it stands for a blank).
QString percentEncode(const QString &text);

// One file name directly in its folder, made from outside text: "/", "\" and
// control characters become "_".
QString safeFileName(const QString &text);

// True when the text may be sent as (part of) one protocol command line: it
// holds no CR, LF or NUL.
bool isSafeCommandText(const QString &text);

// A pattern with placeholders, as the built-in request tables write
// addresses: each "{name}" becomes value(name), the rest stays as written (an
// unclosed "{" included).
QString fillPlaceholders(QLatin1String pattern, const std::function<QString(QLatin1String)> &value);

// Outside text (a server's reply, a setting) quoted in a one-line message:
// every control character (line breaks, escape sequences, DEL, C1 codes)
// becomes a blank, and at most maxLength characters are kept (all when
// maxLength is negative).
QString oneLineText(const QString &text, qsizetype maxLength = -1);
// How much of an outside text a failure message quotes.
constexpr qsizetype kMaxQuotedText = 200;
