#pragma once
// INI files as the program keeps them: sections of "key=value" lines.
//
// - Section and key names match regardless of letter case.
// - A missing key yields the reader's default.
// - A value is everything after the first "=" of its line, kept as it is.
// - A line of key, "=" and value holds at most maxLineLength characters; a
//   longer value is cut when written (and a longer line when read).
// - Writing replaces a present key in place (in the letter case written now),
//   appends a missing key at the end of its section and a missing section at
//   the end of the file.
// - updateFile() writes the file back only when its content changed, and then
//   atomically, every line ended by CR LF.
// Lines that are neither a section head nor "key=value" are kept but ignored.
#include <QString>
#include <QStringList>
#include <vector>

class TBigIniFile {
public:
    static constexpr int DefaultMaxLineLength = 255;

    // Loads the file; a missing file reads as a file without sections. Raises
    // EInOutError when the file exists but cannot be read.
    explicit TBigIniFile(const QString &fileName, int maxLineLength = DefaultMaxLineLength);

    const QString &fileName() const { return m_fileName; }

    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    int ReadInteger(const QString &section, const QString &key, int defaultValue) const;
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    QStringList ReadSection(const QString &section) const; // key names in file order
    QStringList ReadSections() const;                     // section names in file order
    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &key);
    // Adds an empty section when it is missing.
    void EnsureSection(const QString &section);

    bool modified() const { return m_modified; }
    // Writes the file back when its content changed; raises EInOutError when
    // that fails (the file on disk then stays as it was).
    void UpdateFile();
    // The file's content as it would be written.
    QString text() const;

private:
    struct Line {
        QString raw;   // the line as it stands
        QString key;   // the key when the line is "key=value", else empty
        QString value;
        bool isPair = false;
    };
    struct Section {
        QString head;  // the section head line as it stands
        QString name;
        std::vector<Line> lines;
    };

    Section *findSection(const QString &name);
    const Section *findSection(const QString &name) const;
    static Line parseLine(const QString &raw);
    QString cut(const QString &line) const;

    QString m_fileName;
    int m_maxLineLength;
    std::vector<Line> m_preamble; // lines before the first section
    std::vector<Section> m_sections;
    bool m_modified = false;
};
