#include "platform/base/bigini.h"
#include "platform/base/exceptions.h"
#include "platform/base/textfile.h"

#include <QStringEncoder>

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool isBlank(QStringView line)
{
    for (QChar c : line)
        if (!c.isSpace())
            return false;
    return true;
}

// Records where a name is first found; a later duplicate does not count.
template <typename Key>
void addFirst(QHash<Key, qsizetype> &index, const Key &key, qsizetype at)
{
    auto it = index.find(key);
    if (it == index.end())
        index.insert(key, at);
}

// Walks the lines of a stretch of text, which end in CR LF, CR or LF; a line
// break after the last line adds no line. One pass over the bytes, which
// also tells whether a line is all ASCII.
class LineWalker {
public:
    LineWalker(const QByteArray &bytes, qsizetype begin, qsizetype end)
        : m_data(bytes.constData()), m_pos(begin), m_end(end) {}
    qsizetype position() const { return m_pos; }
    // Whether the last line given was ended by CR LF.
    bool endedByCrLf() const { return m_crLf; }
    // Whether the last line given is all ASCII.
    bool ascii() const { return m_ascii; }
    bool next(QByteArrayView &line)
    {
        if (m_pos >= m_end)
            return false;
        const qsizetype start = m_pos;
        const qsizetype end = m_end;
        const char *data = m_data;
        qsizetype i = start;
        unsigned high = 0;
#if defined(__SSE2__)
        // Sixteen bytes at a time: where the first CR or LF is, and whether
        // any byte before it is beyond ASCII.
        while (i + 16 <= end) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
            const unsigned breaks = unsigned(_mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')))));
            const unsigned highs = unsigned(_mm_movemask_epi8(v));
            if (breaks) {
                const unsigned n = unsigned(__builtin_ctz(breaks));
                high |= highs & ((1u << n) - 1);
                i += n;
                goto found;
            }
            high |= highs;
            i += 16;
        }
#endif
        for (; i < end; ++i) {
            const auto b = static_cast<unsigned char>(data[i]);
            if (b == '\r' || b == '\n')
                break;
            high |= b & 0x80;
        }
#if defined(__SSE2__)
    found:
#endif
        line = QByteArrayView(data + start, i - start);
        m_ascii = high == 0;
        m_crLf = i + 1 < end && data[i] == '\r' && data[i + 1] == '\n';
        // The last line may have no line break: the walk then stops at the end.
        m_pos = i == end ? end : i + (m_crLf ? 2 : 1);
        return true;
    }

private:
    const char *m_data;
    qsizetype m_pos;
    qsizetype m_end;
    bool m_crLf = false;
    bool m_ascii = false;
};

bool isAsciiBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

char16_t asciiLower(char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c + ('a' - 'A')) : c; }

// The hash of an ASCII key regardless of letter case, the same from its
// bytes as from its characters.
size_t asciiKeyHash(size_t h, char16_t c) { return (h ^ asciiLower(c)) * size_t(0x100000001b3ULL); }
constexpr size_t kHashStart = size_t(0xcbf29ce484222325ULL);

size_t asciiKeyHash(QByteArrayView key)
{
    size_t h = kHashStart;
    for (const char c : key)
        h = asciiKeyHash(h, char16_t(static_cast<unsigned char>(c)));
    return h;
}

size_t asciiKeyHash(QStringView key)
{
    size_t h = kHashStart;
    for (const QChar c : key)
        h = asciiKeyHash(h, c.unicode());
    return h;
}

// The key of a line as parseLine() finds it, [begin, end) in the line: before
// the first "=", blanks around it cut off, neither empty nor starting with
// ";". False when the line has none.
bool keyOfLine(QByteArrayView line, qsizetype &begin, qsizetype &end, qsizetype &eq)
{
    const auto *eqAt = static_cast<const char *>(std::memchr(line.data(), '=', size_t(line.size())));
    eq = eqAt ? eqAt - line.data() : -1;
    if (eq <= 0)
        return false;
    begin = 0;
    end = eq;
    while (begin < end && isAsciiBlank(line[begin]))
        ++begin;
    while (end > begin && isAsciiBlank(line[end - 1]))
        --end;
    return begin < end && line[begin] != ';';
}

bool sameAsciiKey(const char *stored, qsizetype length, const QString &key)
{
    if (length != key.size())
        return false;
    for (qsizetype i = 0; i < length; ++i)
        if (asciiLower(char16_t(static_cast<unsigned char>(stored[i]))) != asciiLower(key[i].unicode()))
            return false;
    return true;
}

} // namespace

// Consistent with QString::compare(Qt::CaseInsensitive): code point by code
// point, each simply case folded.
size_t TBigIniFile::NoCase::hash(const QString &name, size_t seed) noexcept
{
    size_t h = seed ^ size_t(0xcbf29ce484222325ULL);
    const QChar *p = name.constData();
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i].unicode();
        if (c < 0x80) {
            if (c >= 'A' && c <= 'Z')
                c += 'a' - 'A';
        } else {
            if (QChar::isHighSurrogate(c) && i + 1 < n && p[i + 1].isLowSurrogate())
                c = QChar::surrogateToUcs4(char16_t(c), p[++i].unicode());
            c = QChar::toCaseFolded(c);
        }
        h = (h ^ c) * size_t(0x100000001b3ULL);
    }
    return h;
}

bool TBigIniFile::NoCase::same(const QString &a, const QString &b) noexcept
{
    const qsizetype n = a.size();
    if (n == b.size()) {
        const char16_t *p = reinterpret_cast<const char16_t *>(a.constData());
        const char16_t *q = reinterpret_cast<const char16_t *>(b.constData());
        qsizetype i = 0;
        for (; i < n && p[i] < 0x80 && q[i] < 0x80; ++i)
            if (p[i] != q[i] && asciiLower(p[i]) != asciiLower(q[i]))
                return false;
        if (i == n)
            return true;
    }
    // Beyond ASCII, or of other lengths (a letter may fold to one of
    // another length): the full comparison.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void TBigIniFile::Section::forgetIndex()
{
    keys.clear();
    indexed = false;
}

TBigIniFile::TBigIniFile(const QString &fileName, int maxLineLength)
    : m_fileName(fileName), m_maxLineLength(maxLineLength)
{
    std::optional<QByteArray> bytes = readFileBytesIfExists(fileName);
    if (!bytes)
        return;
    m_bytes = std::move(*bytes);
    load();
}

TBigIniFile::TBigIniFile(const QString &fileName, const QByteArray &content, int maxLineLength)
    : m_fileName(fileName), m_maxLineLength(maxLineLength), m_bytes(content)
{
    load();
}

void TBigIniFile::load()
{
    const qsizetype begin = m_bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const char *data = m_bytes.constData();
    const qsizetype size = m_bytes.size();
    // Only the section heads are taken apart now, found by their "[": a
    // section's other lines when the section is first used.
    qsizetype from = begin;
    while (from < size) {
        const auto *bracket = static_cast<const char *>(std::memchr(data + from, '[', size_t(size - from)));
        if (!bracket)
            break;
        const qsizetype at = bracket - data;
        qsizetype lineStart = at;
        while (lineStart > begin && data[lineStart - 1] != '\r' && data[lineStart - 1] != '\n')
            --lineStart;
        // A head when nothing but blanks comes before the "[" in its line.
        int head = 1;
        for (qsizetype i = lineStart; i < at && head == 1; ++i) {
            const auto c = static_cast<unsigned char>(data[i]);
            if (c >= 0x80)
                head = -1; // perhaps a blank of another kind: the decoded line tells
            else if (!isAsciiBlank(char(c)))
                head = 0;
        }
        // A "[" beyond the line length is cut off: the decoded line tells.
        if (head == 1 && m_maxLineLength > 0 && at - lineStart >= m_maxLineLength)
            head = -1;
        LineWalker walk(m_bytes, lineStart, size);
        QByteArrayView line;
        walk.next(line);
        from = walk.position();
        if (head == 0)
            continue;
        const QString decoded = decodeCut(line, walk.ascii());
        const QStringView trimmed = QStringView(decoded).trimmed();
        if (head < 0 && !trimmed.startsWith(QLatin1Char('[')))
            continue;
        if (m_sections.empty()) {
            // The lines before the first section.
            LineWalker before(m_bytes, begin, lineStart);
            QByteArrayView pre;
            while (before.next(pre))
                m_preamble.push_back(parseLine(decodeCut(pre, before.ascii())));
        } else {
            m_sections.back().bodyEnd = lineStart;
        }
        // The name runs to the last "]", so that a name holding one reads back whole.
        const qsizetype close = trimmed.lastIndexOf(QLatin1Char(']'));
        Section sec;
        sec.name = (close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1)).trimmed().toString();
        sec.head = decoded;
        sec.parsed = false;
        sec.bodyBegin = sec.bodyEnd = from;
        addFirst(m_sectionIndex, NoCase{sec.name}, qsizetype(m_sections.size()));
        m_sections.push_back(std::move(sec));
    }
    if (!m_sections.empty()) {
        m_sections.back().bodyEnd = size;
    } else {
        LineWalker walk(m_bytes, begin, size);
        QByteArrayView line;
        while (walk.next(line))
            m_preamble.push_back(parseLine(decodeCut(line, walk.ascii())));
    }
}

int TBigIniFile::layoutOf(const Section &s) const
{
    if (s.layout < 0) {
        int layout = Plain | Verbatim;
        LineWalker walk(m_bytes, s.bodyBegin, s.bodyEnd);
        QByteArrayView line;
        while (layout && walk.next(line)) {
            if (!walk.ascii() || (m_maxLineLength > 0 && line.size() > m_maxLineLength))
                layout = 0;
            else if (!walk.endedByCrLf())
                layout &= ~Verbatim;
        }
        s.layout = static_cast<signed char>(layout);
    }
    return s.layout;
}

qsizetype TBigIniFile::keptLength(QStringView line) const
{
    if (m_maxLineLength <= 0 || line.size() <= m_maxLineLength)
        return line.size();
    qsizetype n = m_maxLineLength;
    // Never half a character: a surrogate pair stays whole or goes.
    if (line.at(n - 1).isHighSurrogate() && line.at(n).isLowSurrogate())
        --n;
    return n;
}

QString TBigIniFile::decodeCut(QByteArrayView line, bool ascii) const
{
    // ASCII reads the same in UTF-8 and in Latin-1, which is quicker to decode.
    QString text = ascii ? QString::fromLatin1(line) : decodeLine(line);
    text.truncate(keptLength(text));
    return text;
}

TBigIniFile::Line TBigIniFile::parseLine(const QString &raw)
{
    Line l;
    l.raw = raw;
    const qsizetype eq = raw.indexOf(QLatin1Char('='));
    if (eq > 0) {
        const QStringView key = QStringView(raw).left(eq).trimmed();
        if (!key.isEmpty() && !key.startsWith(QLatin1Char(';'))) {
            l.key = key.toString();
            l.valuePos = eq + 1;
        }
    }
    return l;
}

std::vector<TBigIniFile::Line> &TBigIniFile::linesOf(const Section &s) const
{
    if (!s.parsed) {
        LineWalker walk(m_bytes, s.bodyBegin, s.bodyEnd);
        QByteArrayView line;
        while (walk.next(line))
            s.lines.push_back(parseLine(decodeCut(line, walk.ascii())));
        s.parsed = true;
        s.byteKeys = {};
        s.byteIndexed = false;
    }
    return s.lines;
}

TBigIniFile::ByteLookup TBigIniFile::lookUpInBytes(const Section &s, const QString &askedKey, QString *value) const
{
    const QString key = askedKey.trimmed(); // as the keys of the lines are
    // A key beyond ASCII may match an ASCII one regardless of case (the
    // Kelvin sign is a "k"): such keys go through the parsed lines.
    if (s.parsed)
        return ByteLookup::NotHere;
    for (const QChar c : key)
        if (c.unicode() >= 0x80)
            return ByteLookup::NotHere;
    const auto found = [&](qsizetype valueBegin, qsizetype valueEnd) {
        if (value)
            *value = QString::fromLatin1(m_bytes.constData() + valueBegin, valueEnd - valueBegin);
        return ByteLookup::Found;
    };
    // The first look-up walks the lines; a section looked up again gets an
    // index of its keys.
    if (!s.byteIndexed && s.byteLookups++ == 0) {
        if (key.isEmpty())
            return ByteLookup::Missing; // no line has an empty key
        const char16_t first = asciiLower(key[0].unicode());
        LineWalker walk(m_bytes, s.bodyBegin, s.bodyEnd);
        QByteArrayView line;
        qsizetype b, e, eq;
        while (walk.next(line)) {
            if (line.isEmpty())
                continue;
            // Most lines start with another letter than the key.
            const auto c = static_cast<unsigned char>(line[0]);
            if (c < 0x80 && !isAsciiBlank(char(c)) && asciiLower(c) != first)
                continue;
            if (walk.ascii() && (m_maxLineLength <= 0 || line.size() <= m_maxLineLength)) {
                if (keyOfLine(line, b, e, eq) && sameAsciiKey(line.data() + b, e - b, key)) {
                    const qsizetype at = line.data() - m_bytes.constData();
                    return found(at + eq + 1, at + line.size());
                }
            } else if (const Line l = parseLine(decodeCut(line, walk.ascii())); l.isPair() && NoCase::same(l.key, key)) {
                if (value)
                    *value = l.value();
                return ByteLookup::Found;
            }
        }
        return ByteLookup::Missing;
    }
    if (!s.byteIndexed) {
        // Only a section of plain lines has its keys indexed in its bytes;
        // the walk tells its layout too.
        if (s.layout >= 0 && !(s.layout & Plain))
            return ByteLookup::NotHere;
        s.byteKeys.clear();
        int layout = Plain | Verbatim;
        LineWalker walk(m_bytes, s.bodyBegin, s.bodyEnd);
        QByteArrayView line;
        qsizetype b, e, eq;
        while (walk.next(line)) {
            if (!walk.ascii() || (m_maxLineLength > 0 && line.size() > m_maxLineLength)) {
                s.layout = 0;
                s.byteKeys = {};
                return ByteLookup::NotHere;
            }
            if (!walk.endedByCrLf())
                layout &= ~Verbatim;
            if (!keyOfLine(line, b, e, eq))
                continue;
            const qsizetype at = line.data() - m_bytes.constData();
            s.byteKeys.push_back({asciiKeyHash(line.sliced(b, e - b)), at + b, e - b, at + eq + 1, at + line.size()});
        }
        s.layout = static_cast<signed char>(layout);
        // Equal hashes in the order of the lines: the first line of a key counts.
        std::sort(s.byteKeys.begin(), s.byteKeys.end(), [](const Section::ByteKey &x, const Section::ByteKey &y) {
            return x.hash != y.hash ? x.hash < y.hash : x.keyBegin < y.keyBegin;
        });
        s.byteIndexed = true;
    }
    const size_t hash = asciiKeyHash(QStringView(key));
    auto it = std::lower_bound(s.byteKeys.begin(), s.byteKeys.end(), hash,
                               [](const Section::ByteKey &k, size_t h) { return k.hash < h; });
    for (; it != s.byteKeys.end() && it->hash == hash; ++it)
        if (sameAsciiKey(m_bytes.constData() + it->keyBegin, it->keyLength, key))
            return found(it->valueBegin, it->valueEnd);
    return ByteLookup::Missing;
}

qsizetype TBigIniFile::findKey(const Section &s, const QString &key) const
{
    if (!s.indexed) {
        const std::vector<Line> &lines = linesOf(s);
        s.keys.clear();
        s.keys.reserve(qsizetype(lines.size()));
        for (qsizetype i = 0; i < qsizetype(lines.size()); ++i)
            if (lines[size_t(i)].isPair())
                addFirst(s.keys, NoCase{lines[size_t(i)].key}, i);
        s.indexed = true;
    }
    return s.keys.value(NoCase{key.trimmed()}, -1);
}

qsizetype TBigIniFile::findSection(const QString &name) const
{
    // Look-ups come in runs for one section: the name looked up last is
    // tried first.
    if (m_lastLookup.valid && name == m_lastLookup.name)
        return m_lastLookup.index;
    const qsizetype i = m_sectionIndex.value(NoCase{name.trimmed()}, -1);
    m_lastLookup = {name, i, true};
    return i;
}

const TBigIniFile::Line *TBigIniFile::findLine(const QString &section, const QString &key) const
{
    const qsizetype s = findSection(section);
    if (s < 0)
        return nullptr;
    const Section &sec = m_sections[size_t(s)];
    const qsizetype i = findKey(sec, key);
    return i < 0 ? nullptr : &sec.lines[size_t(i)];
}

void TBigIniFile::indexSections()
{
    m_lastLookup = {};
    m_sectionIndex.clear();
    for (qsizetype i = 0; i < qsizetype(m_sections.size()); ++i)
        addFirst(m_sectionIndex, NoCase{m_sections[size_t(i)].name}, i);
}

void TBigIniFile::addSection(const QString &name, Line first)
{
    Section ns;
    ns.head = QLatin1Char('[') + name + QLatin1Char(']');
    ns.name = name.trimmed(); // as the head reads back
    if (first.isPair())
        ns.lines.push_back(std::move(first));
    ns.lines.push_back(Line{});
    m_lastLookup = {};
    addFirst(m_sectionIndex, NoCase{ns.name}, qsizetype(m_sections.size()));
    m_sections.push_back(std::move(ns));
    m_modified = true;
}

QString TBigIniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const qsizetype si = findSection(section);
    if (si < 0)
        return defaultValue;
    QString value;
    switch (lookUpInBytes(m_sections[size_t(si)], key, &value)) {
    case ByteLookup::Found:
        return value;
    case ByteLookup::Missing:
        return defaultValue;
    case ByteLookup::NotHere:
        break;
    }
    if (const Line *l = findLine(section, key))
        return l->value();
    return defaultValue;
}

void TBigIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    // A value stays on its line.
    QString oneLine = value;
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString raw = key + QLatin1Char('=') + oneLine;
    raw.truncate(keptLength(raw));
    Line line = parseLine(raw);
    if (!line.isPair()) { // a key that cannot be stored as a pair
        line.key = key;
        line.valuePos = qMin(key.size() + 1, raw.size());
    }
    const qsizetype si = findSection(section);
    if (si < 0) {
        addSection(section, std::move(line));
        return;
    }
    Section &s = m_sections[size_t(si)];
    std::vector<Line> &lines = linesOf(s);
    const qsizetype found = findKey(s, key);
    if (found >= 0) {
        Line &l = lines[size_t(found)];
        if (l.raw != line.raw) {
            const bool sameKey = l.key.compare(line.key, Qt::CaseInsensitive) == 0;
            l = std::move(line);
            if (!sameKey)
                s.forgetIndex();
            m_modified = true;
        }
        return;
    }
    // Append after the section's last non-empty line, keeping its trailing
    // blank lines. Only blank lines follow, so no indexed line moves.
    size_t pos = lines.size();
    while (pos > 0 && isBlank(lines[pos - 1].raw))
        --pos;
    addFirst(s.keys, NoCase{line.key}, qsizetype(pos));
    lines.insert(lines.begin() + qsizetype(pos), std::move(line));
    m_modified = true;
}

bool TBigIniFile::SectionExists(const QString &section) const
{
    return findSection(section) >= 0;
}

bool TBigIniFile::ValueExists(const QString &section, const QString &key) const
{
    const qsizetype si = findSection(section);
    if (si < 0)
        return false;
    switch (lookUpInBytes(m_sections[size_t(si)], key, nullptr)) {
    case ByteLookup::Found:
        return true;
    case ByteLookup::Missing:
        return false;
    case ByteLookup::NotHere:
        break;
    }
    return findLine(section, key) != nullptr;
}

QStringList TBigIniFile::ReadSection(const QString &section) const
{
    QStringList keys;
    const qsizetype s = findSection(section);
    if (s >= 0)
        for (const Line &l : linesOf(m_sections[size_t(s)]))
            if (l.isPair())
                keys.append(l.key);
    return keys;
}

QStringList TBigIniFile::ReadSections() const
{
    QStringList names;
    names.reserve(qsizetype(m_sections.size()));
    for (const auto &s : m_sections)
        names.append(s.name);
    return names;
}

void TBigIniFile::EraseSection(const QString &section)
{
    if (findSection(section) < 0)
        return;
    const QString name = section.trimmed();
    const auto gone = std::remove_if(m_sections.begin(), m_sections.end(), [&](const Section &s) {
        return s.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    m_sections.erase(gone, m_sections.end());
    indexSections();
    m_modified = true;
}

void TBigIniFile::DeleteKey(const QString &section, const QString &key)
{
    const qsizetype si = findSection(section);
    if (si < 0)
        return;
    Section &s = m_sections[size_t(si)];
    const qsizetype i = findKey(s, key);
    if (i < 0)
        return;
    s.lines.erase(s.lines.begin() + i);
    s.forgetIndex();
    m_modified = true;
}

void TBigIniFile::EnsureSection(const QString &section)
{
    if (findSection(section) < 0)
        addSection(section, Line{});
}

template <typename Sink>
void TBigIniFile::writeLines(Sink &sink) const
{
    for (const Line &l : m_preamble)
        sink.add(l.raw);
    for (const auto &s : m_sections) {
        sink.add(s.head);
        if (s.parsed) {
            for (const Line &l : s.lines)
                sink.add(l.raw);
        } else if (layoutOf(s) & Verbatim) {
            sink.addAsciiBlock(QByteArrayView(m_bytes).sliced(s.bodyBegin, s.bodyEnd - s.bodyBegin));
        } else {
            // Lines in ASCII within the length are written as they were read.
            LineWalker walk(m_bytes, s.bodyBegin, s.bodyEnd);
            QByteArrayView line;
            while (walk.next(line)) {
                if ((m_maxLineLength <= 0 || line.size() <= m_maxLineLength) && walk.ascii())
                    sink.addAscii(line);
                else
                    sink.add(decodeCut(line, walk.ascii()));
            }
        }
    }
}

qsizetype TBigIniFile::sizeHint() const
{
    qsizetype size = 0;
    for (const Line &l : m_preamble)
        size += l.raw.size() + 2;
    for (const auto &s : m_sections) {
        size += s.head.size() + 2;
        if (s.parsed) {
            for (const Line &l : s.lines)
                size += l.raw.size() + 2;
        } else {
            size += s.bodyEnd - s.bodyBegin; // exact for CR LF line ends without cuts
        }
    }
    return size;
}

QString TBigIniFile::text() const
{
    struct {
        QString out;
        void add(QStringView line) { out.append(line).append(QLatin1StringView("\r\n")); }
        void addAscii(QByteArrayView line) { add(QString::fromLatin1(line)); }
        void addAsciiBlock(QByteArrayView lines) { out.append(QString::fromLatin1(lines)); }
    } sink;
    sink.out.reserve(sizeHint());
    writeLines(sink);
    return sink.out;
}

QByteArray TBigIniFile::encoded() const
{
    // UTF-8 straight from the lines, without the whole text in between.
    struct {
        QByteArray out;
        qsizetype used = 0;
        QStringEncoder utf8{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
        void add(QStringView line)
        {
            const qsizetype need = used + utf8.requiredSpace(line.size()) + 2;
            if (need > out.size())
                out.resize(std::max(need, out.size() * 2));
            char *end = utf8.appendToBuffer(out.data() + used, line);
            *end++ = '\r';
            *end++ = '\n';
            used = end - out.constData();
        }
        void addAscii(QByteArrayView line)
        {
            addAsciiBlock(line);
            addAsciiBlock("\r\n");
        }
        void addAsciiBlock(QByteArrayView bytes)
        {
            const qsizetype need = used + bytes.size();
            if (need > out.size())
                out.resize(std::max(need, out.size() * 2));
            std::copy(bytes.begin(), bytes.end(), out.data() + used);
            used = need;
        }
    } sink;
    sink.out.resize(sizeHint() + sizeHint() / 8 + 16);
    writeLines(sink);
    sink.out.truncate(sink.used);
    return sink.out;
}

void TBigIniFile::UpdateFile()
{
    if (!m_modified)
        return;
    writeFileAtomic(m_fileName, encoded());
    m_modified = false;
}
