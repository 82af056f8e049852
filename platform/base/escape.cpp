/*
 * Escapes or encodes outside text for HTML, JavaScript strings, form and address encoding, file
 * names, command lines and placeholder patterns, each in one pass over the characters. Both
 * percent encoders share one template that writes into a buffer sized for the worst case and then
 * cuts it to length.
 */
#include "platform/base/escape.h"

#include <QByteArray>

namespace {

const char kHex[] = "0123456789ABCDEF";

bool unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
           || c == '_' || c == '.' || c == '~';
}

} // namespace

QString htmlEscape(const QString &text)
{
    QString out;
    // Reserves an eighth extra for entities, each of which turns one character into four to six.
    out.reserve(text.size() + text.size() / 8);
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += ch;
        }
    }
    return out;
}

QString jsStringEscape(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\'': out += QLatin1String("\\'"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case 0x2028: out += QLatin1String("\\u2028"); break;
        case 0x2029: out += QLatin1String("\\u2029"); break;
        case '<':
            // Inside a script element "</script", "<!--" and "<script" change
            // how the rest of the page is read; without a "<" none of them
            // can stand in the string.
            out += QLatin1String("\\x3C");
            break;
        default:
            if (c < 0x20)
                out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
            else
                out += QChar(c);
        }
    }
    return out;
}

namespace {

// Percent-encodes the text's UTF-8 bytes outside letters, digits and "-_.~";
// `blank` and `plus` say what a blank and a "+" become instead of %XX.
unsigned char unitOf(char c) { return static_cast<unsigned char>(c); }
// Reached only for text whose characters are all below 0x80, as encodeBytes checks first, so the
// cast loses nothing.
unsigned char unitOf(QChar c) { return static_cast<unsigned char>(c.unicode()); } // ASCII only

template <typename Units>
QString encodeUnits(const Units &units, char blank, bool keepPlus)
{
    QString out(units.size() * 3, Qt::Uninitialized);
    QChar *o = out.data();
    for (const auto unit : units) {
        // A unit outside the kept sets becomes "%" and two hex digits, from its high and low four
        // bits; "é", UTF-8 bytes C3 A9, becomes "%C3%A9".
        const unsigned char c = unitOf(unit);
        // formEncode passes '+' as blank, so "a b" gives "a+b". percentEncode passes 0 and
        // keepPlus, so "a b" gives "a%20b" and "+" stays as it is.
        if (unreserved(c) || (keepPlus && c == '+')) {
            *o++ = QLatin1Char(char(c));
        } else if (c == ' ' && blank) {
            *o++ = QLatin1Char(blank);
        } else {
            *o++ = QLatin1Char('%');
            *o++ = QLatin1Char(kHex[c >> 4]);
            *o++ = QLatin1Char(kHex[c & 0x0F]);
        }
    }
    // The buffer holds three characters per unit for the worst case; this cuts it back to the
    // characters actually written.
    out.truncate(o - out.constData());
    return out;
}

QString encodeBytes(const QString &text, char blank, bool keepPlus)
{
    // ASCII text is its own UTF-8: its characters are encoded as they are.
    for (const QChar ch : text)
        if (ch.unicode() >= 0x80)
            return encodeUnits(text.toUtf8(), blank, keepPlus);
    return encodeUnits(QStringView(text), blank, keepPlus);
}

} // namespace

QString formEncode(const QString &value) { return encodeBytes(value, '+', false); }

QString percentEncode(const QString &text) { return encodeBytes(text, 0, true); }

QString safeFileName(const QString &text)
{
    QString out = text;
    // Only these characters are replaced, one for one, so the name keeps its length.
    for (QChar &ch : out)
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch.unicode() < 0x20 || ch.unicode() == 0x7F)
            ch = QLatin1Char('_');
    return out;
}

bool isSafeCommandText(const QString &text)
{
    for (const QChar ch : text)
        if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n') || ch.unicode() == 0)
            return false;
    return true;
}

QString fillPlaceholders(QLatin1String pattern, const std::function<QString(QLatin1String)> &value)
{
    QString out;
    qsizetype pos = 0;
    // Each turn copies text up to the next "{" and replaces "{name}" with value(name). With no "}"
    // after a "{", the rest is copied as written and the loop ends. For example, "/a/{id}" with
    // value("id") = "7" gives "/a/7".
    while (pos < pattern.size()) {
        const qsizetype open = pattern.indexOf(QLatin1Char('{'), pos);
        const qsizetype close = open < 0 ? -1 : pattern.indexOf(QLatin1Char('}'), open);
        if (close < 0) {
            out += pattern.sliced(pos);
            break;
        }
        out += pattern.sliced(pos, open - pos);
        out += value(pattern.sliced(open + 1, close - open - 1));
        pos = close + 1;
    }
    return out;
}

QString oneLineText(const QString &text, qsizetype maxLength)
{
    // Cuts the text before replacing characters, so maxLength counts UTF-16 units of the original;
    // a maxLength of 0 gives an empty text.
    QString out = maxLength < 0 ? text : text.left(maxLength);
    for (QChar &c : out)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return out;
}
