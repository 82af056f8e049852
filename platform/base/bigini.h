#pragma once
// INI files as the program keeps them: sections of "key=value" lines.
//
// - Section and key names match regardless of letter case and of blanks
//   around them; a section name runs from its "[" to the last "]" of its line.
// - A missing key yields the reader's default.
// - A value is everything after the first "=" of its line, kept as it is.
// - A line of key, "=" and value holds at most maxLineLength characters
//   (UTF-16 units); a longer value is cut when written (and a longer line
//   when read), never inside a character.
// - A line break inside a written value becomes a blank.
// - Writing replaces a present key in place (in the letter case written now),
//   appends a missing key at the end of its section and a missing section at
//   the end of the file.
// - UpdateFile() writes the file back only when its content changed, and then
//   atomically, every line ended by CR LF.
// Lines that are neither a section head nor "key=value" are kept but ignored.
// Where a section or a key occurs twice, the first one counts.
// Sections and keys are found through indexes, so reading or writing a few
// keys of a large file costs about as much as reading and writing the file.
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

class TBigIniFile {
public:
    static constexpr int DefaultMaxLineLength = 255;

    // Loads the file; a missing file reads as a file without sections. Raises
    // EInOutError when the file exists but cannot be read.
    explicit TBigIniFile(const QString &fileName, int maxLineLength = DefaultMaxLineLength);
    // The same for a file whose content has been read already.
    TBigIniFile(const QString &fileName, const QByteArray &content, int maxLineLength = DefaultMaxLineLength);

    const QString &fileName() const { return m_fileName; }

    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    void WriteString(const QString &section, const QString &key, const QString &value);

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
        QString raw;             // the line as it stands
        QString key;             // the key when the line is "key=value"
        qsizetype valuePos = -1; // where the value starts in raw; -1 when not "key=value"
        bool isPair() const { return valuePos >= 0; }
        QString value() const { return raw.mid(valuePos); }
    };
    // A name that matches regardless of letter case, for the indexes.
    struct NoCase {
        QString name;
        friend bool operator==(const NoCase &a, const NoCase &b) noexcept { return same(a.name, b.name); }
        // QString::compare(Qt::CaseInsensitive) == 0, quicker for ASCII names.
        static bool same(const QString &a, const QString &b) noexcept;
        friend size_t qHash(const NoCase &k, size_t seed) noexcept { return hash(k.name, seed); }
        static size_t hash(const QString &name, size_t seed) noexcept;
    };
    struct Section {
        QString head;  // the section head line as it stands
        QString name;
        // A loaded section's lines stay in the loaded bytes, [bodyBegin,
        // bodyEnd), until they are first needed.
        mutable bool parsed = true;
        mutable qsizetype bodyBegin = 0;
        mutable qsizetype bodyEnd = 0;
        // How those bytes are laid out, worked out when first needed: -1 not
        // known yet, else Layout flags.
        mutable signed char layout = -1;
        // Where each key of an unparsed section of plain lines is in the
        // loaded bytes, sorted by the key's hash and, for equal hashes, by
        // place; built at the second look-up.
        struct ByteKey {
            size_t hash;
            qsizetype keyBegin;
            qsizetype keyLength;
            qsizetype valueBegin;
            qsizetype valueEnd;
        };
        mutable std::vector<ByteKey> byteKeys;
        mutable bool byteIndexed = false;
        mutable int byteLookups = 0;
        mutable std::vector<Line> lines;
        // The first line of each key; built when the section is first searched.
        mutable QHash<NoCase, qsizetype> keys;
        mutable bool indexed = false;
        void forgetIndex();
    };

    // Index of the first section of that name, -1 when missing.
    qsizetype findSection(const QString &name) const;
    // The section's lines, taken from the loaded bytes when first needed.
    std::vector<Line> &linesOf(const Section &s) const;
    // The first line of the key in the section, -1 when missing.
    qsizetype findKey(const Section &s, const QString &key) const;
    const Line *findLine(const QString &section, const QString &key) const;
    // Layout of a section's loaded bytes.
    enum Layout {
        Plain = 1,    // ASCII lines within the length
        Verbatim = 2, // plain, each line ended by CR LF: written as they are
    };
    int layoutOf(const Section &s) const;
    // A key's value looked up in an unparsed section's loaded bytes, without
    // taking its lines apart.
    enum class ByteLookup { Found, Missing, NotHere };
    ByteLookup lookUpInBytes(const Section &s, const QString &key, QString *value) const;
    // Takes the loaded bytes apart into sections.
    void load();
    void addSection(const QString &name, Line first);
    void indexSections();
    static Line parseLine(const QString &raw);
    // How much of a line is kept: at most the line length, never half a character.
    qsizetype keptLength(QStringView line) const;
    QString decodeCut(QByteArrayView line, bool ascii) const;
    template <typename Sink>
    void writeLines(Sink &sink) const;
    qsizetype sizeHint() const;
    // The file's content as written: text() in UTF-8.
    QByteArray encoded() const;

    QString m_fileName;
    int m_maxLineLength;
    QByteArray m_bytes;           // the file's content as loaded
    std::vector<Line> m_preamble; // lines before the first section
    std::vector<Section> m_sections;
    QHash<NoCase, qsizetype> m_sectionIndex; // the first section of each name
    // The section name looked up last, and what was found.
    struct SectionLookup {
        QString name;
        qsizetype index = -1;
        bool valid = false;
    };
    mutable SectionLookup m_lastLookup;
    bool m_modified = false;
};
