#include "platform/bigini.h"
#include "platform/convert.h"
#include "platform/exceptions.h"
#include "platform/textfile.h"

#include <QFileInfo>

TBigIniFile::TBigIniFile(const QString &fileName, int maxLineLength)
    : m_fileName(fileName), m_maxLineLength(maxLineLength)
{
    if (!QFileInfo::exists(fileName))
        return;
    const QStringList lines = splitLines(readTextFile(fileName));
    for (const QString &rawLine : lines) {
        const QString raw = cut(rawLine);
        const QString trimmed = raw.trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            const int close = trimmed.indexOf(QLatin1Char(']'));
            Section s;
            s.head = raw;
            s.name = (close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1)).trimmed();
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
    if (m_maxLineLength > 0 && line.size() > m_maxLineLength)
        return line.left(m_maxLineLength);
    return line;
}

TBigIniFile::Line TBigIniFile::parseLine(const QString &raw)
{
    Line l;
    l.raw = raw;
    const int eq = raw.indexOf(QLatin1Char('='));
    if (eq > 0) {
        const QString key = raw.left(eq).trimmed();
        if (!key.isEmpty() && !key.startsWith(QLatin1Char(';'))) {
            l.isPair = true;
            l.key = key;
            l.value = raw.mid(eq + 1);
        }
    }
    return l;
}

TBigIniFile::Section *TBigIniFile::findSection(const QString &name)
{
    for (auto &s : m_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

const TBigIniFile::Section *TBigIniFile::findSection(const QString &name) const
{
    return const_cast<TBigIniFile *>(this)->findSection(name);
}

QString TBigIniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    if (const Section *s = findSection(section))
        for (const Line &l : s->lines)
            if (l.isPair && l.key.compare(key, Qt::CaseInsensitive) == 0)
                return l.value;
    return defaultValue;
}

int TBigIniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    const auto v = tryStrToInt(ReadString(section, key, QString()));
    return v ? *v : defaultValue;
}

void TBigIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    const QString raw = cut(key + QLatin1Char('=') + value);
    Line line = parseLine(raw);
    if (!line.isPair) { // a key that cannot be stored as a pair
        line.isPair = true;
        line.key = key;
        line.value = raw.mid(key.size() + 1);
    }
    Section *s = findSection(section);
    if (!s) {
        Section ns;
        ns.head = QLatin1Char('[') + section + QLatin1Char(']');
        ns.name = section;
        ns.lines.push_back(std::move(line));
        ns.lines.push_back(Line{});
        m_sections.push_back(std::move(ns));
        m_modified = true;
        return;
    }
    for (Line &l : s->lines) {
        if (l.isPair && l.key.compare(key, Qt::CaseInsensitive) == 0) {
            if (l.raw != line.raw) {
                l = std::move(line);
                m_modified = true;
            }
            return;
        }
    }
    // Append after the section's last non-empty line, keeping its trailing blank lines.
    auto pos = s->lines.end();
    while (pos != s->lines.begin() && (pos - 1)->raw.trimmed().isEmpty())
        --pos;
    s->lines.insert(pos, std::move(line));
    m_modified = true;
}

void TBigIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

bool TBigIniFile::SectionExists(const QString &section) const
{
    return findSection(section) != nullptr;
}

bool TBigIniFile::ValueExists(const QString &section, const QString &key) const
{
    if (const Section *s = findSection(section))
        for (const Line &l : s->lines)
            if (l.isPair && l.key.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

QStringList TBigIniFile::ReadSection(const QString &section) const
{
    QStringList keys;
    if (const Section *s = findSection(section))
        for (const Line &l : s->lines)
            if (l.isPair)
                keys.append(l.key);
    return keys;
}

QStringList TBigIniFile::ReadSections() const
{
    QStringList names;
    for (const auto &s : m_sections)
        names.append(s.name);
    return names;
}

void TBigIniFile::EraseSection(const QString &section)
{
    for (auto it = m_sections.begin(); it != m_sections.end();) {
        if (it->name.compare(section, Qt::CaseInsensitive) == 0) {
            it = m_sections.erase(it);
            m_modified = true;
        } else {
            ++it;
        }
    }
}

void TBigIniFile::DeleteKey(const QString &section, const QString &key)
{
    Section *s = findSection(section);
    if (!s)
        return;
    for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
        if (it->isPair && it->key.compare(key, Qt::CaseInsensitive) == 0) {
            s->lines.erase(it);
            m_modified = true;
            return;
        }
    }
}

void TBigIniFile::EnsureSection(const QString &section)
{
    if (findSection(section))
        return;
    Section ns;
    ns.head = QLatin1Char('[') + section + QLatin1Char(']');
    ns.name = section;
    ns.lines.push_back(Line{});
    m_sections.push_back(std::move(ns));
    m_modified = true;
}

QString TBigIniFile::text() const
{
    QStringList out;
    for (const Line &l : m_preamble)
        out.append(l.raw);
    for (const auto &s : m_sections) {
        out.append(s.head);
        for (const Line &l : s.lines)
            out.append(l.raw);
    }
    return joinLinesCrLf(out);
}

void TBigIniFile::UpdateFile()
{
    if (!m_modified)
        return;
    writeFileAtomic(m_fileName, encodeText(text()));
    m_modified = false;
}
