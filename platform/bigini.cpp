/*
 * Keeps an INI file in memory as its raw bytes plus a list of sections. Each section has its head
 * decoded at load, while its body stays a byte range until first used. linesOf decodes and parses
 * a body into Line entries on demand, and findKey builds a case-insensitive key index over those
 * lines lazily. m_sectionIndex maps each name to its first section. Writes change parsed lines and
 * set m_modified; writeLines then emits each section as parsed lines, as its untouched byte range,
 * or line by line from the bytes, feeding text() or encoded().
 */
#include "platform/bigini.h"
#include "platform/convert.h"
#include "platform/exceptions.h"
#include "platform/textfile.h"

#include <QFileInfo>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>

namespace {

// An empty line counts as blank.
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
    // Gives the next line without its terminator and returns false once m_pos reaches m_end. For
    // "a\r\nb" it gives "a" (CR LF, position 3), then "b" (no CR LF, position 5), then false.
    bool next(QByteArrayView &line)
    {
        if (m_pos >= m_end)
            return false;
        const qsizetype start = m_pos;
        qsizetype i = start;
        // Eight bytes at a time while none of them is CR or LF.
        constexpr quint64 ones = 0x0101010101010101ULL;
        constexpr quint64 highs = 0x8080808080808080ULL;
        quint64 anyWord = 0;
        while (i + 8 <= m_end) {
            quint64 w;
            std::memcpy(&w, m_data + i, 8);
            // XOR with CR in every byte makes each CR byte of the word zero; the next line does
            // the same for LF.
            const quint64 cr = w ^ (ones * '\r');
            const quint64 lf = w ^ (ones * '\n');
            // Subtracting one from every byte and masking with the complement sets a byte's high
            // bit where that byte was zero. So this is nonzero exactly when the word holds a CR or
            // LF, and the byte loop below then finds its place.
            if ((((cr - ones) & ~cr) | ((lf - ones) & ~lf)) & highs)
                break;
            // Words wholly inside the line are ORed together, so one test of their high bits tells
            // whether any byte was 0x80 or above.
            anyWord |= w;
            i += 8;
        }
        unsigned char any = (anyWord & highs) ? 0x80 : 0;
        for (; i < m_end; ++i) {
            const auto b = static_cast<unsigned char>(m_data[i]);
            // Most bytes fail the cheap first test, as CR and LF are both at most '\r'.
            if (b <= '\r' && (b == '\r' || b == '\n'))
                break;
            any |= b;
        }
        line = QByteArrayView(m_data + start, i - start);
        m_ascii = any < 0x80;
        // CR LF counts only when both bytes lie inside the range; a lone CR or LF advances by one
        // byte.
        m_crLf = i + 1 < m_end && m_data[i] == '\r' && m_data[i + 1] == '\n';
        m_pos = i + (m_crLf ? 2 : 1);
        return true;
    }

private:
    const char *m_data;
    qsizetype m_pos;
    qsizetype m_end;
    bool m_crLf = false;
    bool m_ascii = false;
};

// Whether a line is a section head, "[name]" after blanks, told from its
// bytes where that is certain: 1 yes, 0 no, -1 the decoded line must tell.
int headFromBytes(QByteArrayView line)
{
    // Blanks are the ASCII space and the controls from tab through CR; the first other byte
    // decides.
    for (char c : line) {
        const auto b = static_cast<unsigned char>(c);
        if (b == ' ' || (b >= '\t' && b <= '\r'))
            continue;
        if (b >= 0x80)
            return -1; // perhaps a blank of another kind
        return b == '[' ? 1 : 0;
    }
    // An empty or all-blank line is no head.
    return 0;
}

} // namespace

// Consistent with QString::compare(Qt::CaseInsensitive): code point by code
// point, each simply case folded.
size_t TBigIniFile::NoCase::hash(const QString &name, size_t seed) noexcept
{
    // Each code point, lowercased when ASCII and case folded otherwise, is XORed in before h is
    // multiplied by a fixed constant. Names that compare equal ignoring case therefore hash alike
    // for any seed.
    size_t h = seed ^ size_t(0xcbf29ce484222325ULL);
    const QChar *p = name.constData();
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i].unicode();
        if (c < 0x80) {
            if (c >= 'A' && c <= 'Z')
                c += 'a' - 'A';
        } else {
            // A surrogate pair is joined into one code point before folding; a lone surrogate is
            // folded as it stands.
            if (QChar::isHighSurrogate(c) && i + 1 < n && p[i + 1].isLowSurrogate())
                c = QChar::surrogateToUcs4(char16_t(c), p[++i].unicode());
            c = QChar::toCaseFolded(c);
        }
        h = (h ^ c) * size_t(0x100000001b3ULL);
    }
    return h;
}

void TBigIniFile::Section::forgetIndex()
{
    // The next findKey rebuilds the index from the lines; this is needed whenever line positions
    // or keys change.
    keys.clear();
    indexed = false;
}

TBigIniFile::TBigIniFile(const QString &fileName, int maxLineLength)
    : m_fileName(fileName), m_maxLineLength(maxLineLength)
{
    // A missing file leaves no bytes, no preamble and no sections.
    if (!QFileInfo::exists(fileName))
        return;
    m_bytes = readFileBytes(fileName);
    // Nothing before begin is ever written back, so a UTF-8 byte order mark is dropped on the next
    // write.
    const qsizetype begin = m_bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // Only the section heads are taken apart now; a section's other lines
    // when the section is first used.
    LineWalker walk(m_bytes, begin, m_bytes.size());
    qsizetype lineStart = begin;
    QByteArrayView line;
    while (walk.next(line)) {
        // A line over the limit is judged after decoding and cutting, since its bytes alone do not
        // show what the cut keeps.
        int head = m_maxLineLength > 0 && line.size() > m_maxLineLength ? -1 : headFromBytes(line);
        QString decoded;
        // Only possible heads and preamble lines are decoded here; body lines stay as bytes.
        if (head != 0 || m_sections.empty()) {
            decoded = decodeCut(line);
            if (head < 0)
                head = QStringView(decoded).trimmed().startsWith(QLatin1Char('[')) ? 1 : 0;
        }
        if (head == 1) {
            if (!m_sections.empty())
                m_sections.back().bodyEnd = lineStart;
            const QStringView trimmed = QStringView(decoded).trimmed();
            const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
            Section s;
            // The name is the text between '[' and the first ']', trimmed, or all after '[' when
            // no ']' follows. So "[ Main ] ; x" and "[Main" both give "Main".
            s.name = (close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1)).trimmed().toString();
            s.head = decoded;
            s.parsed = false;
            s.verbatim = true;
            s.bodyBegin = s.bodyEnd = walk.position();
            // A repeated section name is kept and written back, but lookups reach only its first
            // occurrence.
            addFirst(m_sectionIndex, NoCase{s.name}, qsizetype(m_sections.size()));
            m_sections.push_back(std::move(s));
        } else if (m_sections.empty()) {
            m_preamble.push_back(parseLine(decoded));
        } else if (Section &body = m_sections.back(); body.verbatim) {
            // A body stays verbatim only while every line ends in CR LF, is all ASCII and fits the
            // limit; its bytes are then exactly what writeLines would produce. A lone LF, a
            // non-ASCII byte or an unterminated last line clears the flag for good.
            body.verbatim = walk.endedByCrLf() && walk.ascii()
                            && (m_maxLineLength <= 0 || line.size() <= m_maxLineLength);
        }
        lineStart = walk.position();
    }
    if (!m_sections.empty())
        m_sections.back().bodyEnd = m_bytes.size();
}

qsizetype TBigIniFile::keptLength(QStringView line) const
{
    // A limit of zero or below means no limit.
    if (m_maxLineLength <= 0 || line.size() <= m_maxLineLength)
        return line.size();
    // With limit 255 and a surrogate pair at indexes 254 and 255, n becomes 254, so the whole pair
    // is dropped.
    qsizetype n = m_maxLineLength;
    // Never half a character: a surrogate pair stays whole or goes.
    if (line.at(n - 1).isHighSurrogate() && line.at(n).isLowSurrogate())
        --n;
    return n;
}

QString TBigIniFile::decodeCut(QByteArrayView line) const
{
    QString text = decodeLine(line);
    text.truncate(keptLength(text));
    return text;
}

TBigIniFile::Line TBigIniFile::parseLine(const QString &raw)
{
    Line l;
    l.raw = raw;
    const qsizetype eq = raw.indexOf(QLatin1Char('='));
    // The first '=' splits key from value, so a value may hold '='. A leading '=', a key that
    // trims to empty or one starting with ';' leaves a non-pair line. "  name = x" gives key
    // "name" and valuePos 8.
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
    // Parsed once, on first use. This const method fills the cached lines, and callers may change
    // the returned vector in place.
    if (!s.parsed) {
        LineWalker walk(m_bytes, s.bodyBegin, s.bodyEnd);
        QByteArrayView line;
        while (walk.next(line))
            s.lines.push_back(parseLine(decodeCut(line)));
        s.parsed = true;
    }
    return s.lines;
}

qsizetype TBigIniFile::findKey(const Section &s, const QString &key) const
{
    // Each key maps to its first pair line, so a later duplicate is never read or written while
    // the first remains.
    if (!s.indexed) {
        const std::vector<Line> &lines = linesOf(s);
        s.keys.clear();
        s.keys.reserve(qsizetype(lines.size()));
        for (qsizetype i = 0; i < qsizetype(lines.size()); ++i)
            if (lines[size_t(i)].isPair())
                addFirst(s.keys, NoCase{lines[size_t(i)].key}, i);
        s.indexed = true;
    }
    return s.keys.value(NoCase{key}, -1);
}

qsizetype TBigIniFile::findSection(const QString &name) const
{
    return m_sectionIndex.value(NoCase{name}, -1);
}

const TBigIniFile::Line *TBigIniFile::findLine(const QString &section, const QString &key) const
{
    const qsizetype s = findSection(section);
    if (s < 0)
        return nullptr;
    const Section &sec = m_sections[size_t(s)];
    const qsizetype i = findKey(sec, key);
    // The pointer refers into the section's vector and is invalid once lines are inserted or
    // erased there.
    return i < 0 ? nullptr : &sec.lines[size_t(i)];
}

void TBigIniFile::indexSections()
{
    // Removing sections shifts later positions, so the whole index is rebuilt; the first
    // occurrence again wins.
    m_sectionIndex.clear();
    for (qsizetype i = 0; i < qsizetype(m_sections.size()); ++i)
        addFirst(m_sectionIndex, NoCase{m_sections[size_t(i)].name}, i);
}

void TBigIniFile::addSection(const QString &name, Line first)
{
    Section ns;
    ns.head = QLatin1Char('[') + name + QLatin1Char(']');
    ns.name = name;
    if (first.isPair())
        ns.lines.push_back(std::move(first));
    // The empty line gives the new section a trailing blank line, and WriteString inserts later
    // keys before it.
    ns.lines.push_back(Line{});
    addFirst(m_sectionIndex, NoCase{ns.name}, qsizetype(m_sections.size()));
    m_sections.push_back(std::move(ns));
    m_modified = true;
}

QString TBigIniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    if (const Line *l = findLine(section, key))
        return l->value();
    return defaultValue;
}

int TBigIniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    // An absent key reads as an empty string, which does not convert, so the default is returned.
    const auto v = tryStrToInt(ReadString(section, key, QString()));
    return v ? *v : defaultValue;
}

void TBigIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    // A value stays on its line.
    QString oneLine = value;
    // A CR or LF would split the line in the written file, and the rest would be read back as
    // lines of its own.
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString raw = key + QLatin1Char('=') + oneLine;
    // The cut covers the whole line: with limit 255 and a 5-letter key, at most 249 value
    // characters remain.
    raw.truncate(keptLength(raw));
    Line line = parseLine(raw);
    if (!line.isPair()) { // a key that cannot be stored as a pair
        line.key = key;
        // The cut may have made raw shorter than the key, so valuePos is kept within raw.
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
        // Writing the same text again leaves m_modified as it was, so UpdateFile writes nothing.
        if (l.raw != line.raw) {
            const bool sameKey = l.key.compare(line.key, Qt::CaseInsensitive) == 0;
            l = std::move(line);
            // A key that differs beyond letter case would leave the index pointing to a line under
            // another name.
            if (!sameKey)
                s.forgetIndex();
            m_modified = true;
        }
        return;
    }
    // Append after the section's last non-empty line, keeping its trailing
    // blank lines. Only blank lines follow, so no indexed line moves.
    size_t pos = lines.size();
    // Lines "a=1", "b=2", "", "" give pos 2, so the new key follows "b=2" and both blank lines
    // stay last.
    while (pos > 0 && isBlank(lines[pos - 1].raw))
        --pos;
    addFirst(s.keys, NoCase{line.key}, qsizetype(pos));
    lines.insert(lines.begin() + qsizetype(pos), std::move(line));
    m_modified = true;
}

void TBigIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

bool TBigIniFile::SectionExists(const QString &section) const
{
    return findSection(section) >= 0;
}

bool TBigIniFile::ValueExists(const QString &section, const QString &key) const
{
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
    // Every section of that name goes, duplicates that lookups never reached included.
    const auto gone = std::remove_if(m_sections.begin(), m_sections.end(), [&](const Section &s) {
        return s.name.compare(section, Qt::CaseInsensitive) == 0;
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
    // Only the first line of the key goes; a later duplicate becomes the one found next. Later
    // positions shift, so the index is dropped.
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
    // add and addAscii end each line with CR LF; a verbatim block passes its own CR LF endings
    // through.
    for (const Line &l : m_preamble)
        sink.add(l.raw);
    for (const auto &s : m_sections) {
        sink.add(s.head);
        if (s.parsed) {
            for (const Line &l : s.lines)
                sink.add(l.raw);
        } else if (s.verbatim) {
            sink.addAsciiBlock(QByteArrayView(m_bytes).sliced(s.bodyBegin, s.bodyEnd - s.bodyBegin));
        } else {
            // Lines in ASCII within the length are written as they were read.
            LineWalker walk(m_bytes, s.bodyBegin, s.bodyEnd);
            QByteArrayView line;
            while (walk.next(line)) {
                // ASCII bytes within the limit are already what decoding would give, so they skip
                // the decode.
                if ((m_maxLineLength <= 0 || line.size() <= m_maxLineLength) && walk.ascii())
                    sink.addAscii(line);
                else
                    sink.add(decodeCut(line));
            }
        }
    }
}

qsizetype TBigIniFile::sizeHint() const
{
    // Only an estimate for reserving space: non-ASCII and cut lines make the real size differ.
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
        // ASCII bytes read as Latin-1 give the same characters without a UTF-8 decode.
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
            // requiredSpace bounds the line's UTF-8 size, and two bytes are added for CR LF. The
            // buffer at least doubles when it grows.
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
    // An eighth to spare covers most multi-byte text without regrowth; out is cut to the bytes
    // used afterwards.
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
    // Cleared only after the write returned; if writeFileAtomic raises, the flag stays set and a
    // later call tries again.
    m_modified = false;
}
