#include "platform/bigini.h"
#include "platform/convert.h"
#include "platform/exceptions.h"
#include "platform/textfile.h"

#include <QFileInfo>

#include <algorithm>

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

qsizetype TBigIniFile::Section::find(const QString &key) const
{
    if (!indexed) {
        keys.clear();
        keys.reserve(qsizetype(lines.size()));
        for (qsizetype i = 0; i < qsizetype(lines.size()); ++i)
            if (lines[size_t(i)].isPair())
                addFirst(keys, NoCase{lines[size_t(i)].key}, i);
        indexed = true;
    }
    return keys.value(NoCase{key}, -1);
}

void TBigIniFile::Section::forgetIndex()
{
    keys.clear();
    indexed = false;
}

TBigIniFile::TBigIniFile(const QString &fileName, int maxLineLength)
    : m_fileName(fileName), m_maxLineLength(maxLineLength)
{
    if (!QFileInfo::exists(fileName))
        return;
    const QString text = readTextFile(fileName);
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        const QString raw = cut(text.mid(start, end - start));
        if (end < n && text[end] == QLatin1Char('\r') && end + 1 < n && text[end + 1] == QLatin1Char('\n'))
            ++end;
        start = end + 1;

        const QStringView trimmed = QStringView(raw).trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
            Section s;
            s.head = raw;
            s.name = (close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1)).trimmed().toString();
            addFirst(m_sectionIndex, NoCase{s.name}, qsizetype(m_sections.size()));
            m_sections.push_back(std::move(s));
            continue;
        }
        Line l = parseLine(raw);
        if (m_sections.empty())
            m_preamble.push_back(std::move(l));
        else
            m_sections.back().lines.push_back(std::move(l));
    }
}

QString TBigIniFile::cut(const QString &line) const
{
    if (m_maxLineLength > 0 && line.size() > m_maxLineLength) {
        qsizetype n = m_maxLineLength;
        // Never half a character: a surrogate pair stays whole or goes.
        if (line.at(n - 1).isHighSurrogate() && line.at(n).isLowSurrogate())
            --n;
        return line.left(n);
    }
    return line;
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
    const qsizetype i = sec.find(key);
    return i < 0 ? nullptr : &sec.lines[size_t(i)];
}

void TBigIniFile::indexSections()
{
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
    const auto v = tryStrToInt(ReadString(section, key, QString()));
    return v ? *v : defaultValue;
}

void TBigIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    // A value stays on its line.
    QString oneLine = value;
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString raw = cut(key + QLatin1Char('=') + oneLine);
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
    const qsizetype found = s.find(key);
    if (found >= 0) {
        Line &l = s.lines[size_t(found)];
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
    size_t pos = s.lines.size();
    while (pos > 0 && isBlank(s.lines[pos - 1].raw))
        --pos;
    if (s.indexed)
        addFirst(s.keys, NoCase{line.key}, qsizetype(pos));
    s.lines.insert(s.lines.begin() + qsizetype(pos), std::move(line));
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
        for (const Line &l : m_sections[size_t(s)].lines)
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
    const qsizetype i = s.find(key);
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

QString TBigIniFile::text() const
{
    qsizetype size = 0;
    for (const Line &l : m_preamble)
        size += l.raw.size() + 2;
    for (const auto &s : m_sections) {
        size += s.head.size() + 2;
        for (const Line &l : s.lines)
            size += l.raw.size() + 2;
    }
    QString out;
    out.reserve(size);
    const QLatin1StringView crlf("\r\n");
    for (const Line &l : m_preamble)
        out.append(l.raw).append(crlf);
    for (const auto &s : m_sections) {
        out.append(s.head).append(crlf);
        for (const Line &l : s.lines)
            out.append(l.raw).append(crlf);
    }
    return out;
}

void TBigIniFile::UpdateFile()
{
    if (!m_modified)
        return;
    writeFileAtomic(m_fileName, encodeText(text()));
    m_modified = false;
}
