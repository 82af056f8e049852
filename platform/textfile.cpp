/*
 * Reads and writes the program's text files. readTextFile loads the bytes, and decodeText turns
 * them into text: it tries UTF-8 first and otherwise maps each byte by Windows-1252. splitLines
 * then cuts the text into entries. On the way out, joinLinesCrLf ends every entry with CR LF,
 * encodeText makes UTF-8, and writeFileAtomic stores the result through a QSaveFile. Each failure
 * raises EInOutError with the path and Qt's error text.
 */
#include "platform/textfile.h"
#include "platform/exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

QString decodeText(const QByteArray &bytes)
{
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    // One invalid sequence anywhere sends the whole content to the fallback, so a file is never
    // decoded partly one way and partly the other.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;
    // Windows-1252; bytes 0x80-0x9F that it leaves undefined map to the same code point.
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out;
    out.reserve(data.size());
    // Each byte becomes exactly one character, which is why reserving data.size() is enough. Bytes
    // below 0x80 and from 0xA0 up keep their own value as the code point.
    for (char ch : data) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b < 0xA0)
            out.append(QChar(high[b - 0x80]));
        else
            out.append(QChar(b));
    }
    return out;
}

QByteArray encodeText(const QString &text)
{
    return text.toUtf8();
}

QString readTextFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, f.errorString()));
    return decodeText(bytes);
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    const int n = text.size();
    int start = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            // CR followed by LF is a single break. For "a\r\nb" the LF is skipped and start lands
            // on 'b', giving ["a","b"] rather than ["a","","b"].
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    // Text after the last break is the final entry. "a\n" gives only ["a"], and "" gives an empty
    // list.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QStringList readLines(const QString &path)
{
    return splitLines(readTextFile(path));
}

QString joinLinesCrLf(const QStringList &lines)
{
    QString out;
    for (const QString &line : lines) {
        out += line;
        out += QStringLiteral("\r\n");
    }
    return out;
}

void writeFileAtomic(const QString &path, const QByteArray &content)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString()));
    // The write is buffered: a full disk may only show when the buffer is
    // flushed, and commit() does not report that, so flush first.
    if (f.write(content) != content.size() || !f.flush()) {
        const QString why = f.errorString();
        // The error text is taken before cancelWriting, which drops the temporary file so the
        // target stays as it was.
        f.cancelWriting();
        throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, why));
    }
    // Only the commit puts the new content in place of the old file.
    if (!f.commit())
        throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, f.errorString()));
}

void writeLines(const QString &path, const QStringList &lines)
{
    writeFileAtomic(path, encodeText(joinLinesCrLf(lines)));
}
