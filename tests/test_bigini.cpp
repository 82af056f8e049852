// The INI file rules, the number conversion and the text file helpers.
#include "platform/base/bigini.h"
#include "platform/base/convert.h"
#include "platform/base/exceptions.h"
#include "platform/base/textfile.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/qtprint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QDateTime>
#include <functional>
#include <tuple>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QString writeRaw(const QTemporaryDir &dir, const QByteArray &content, const QString &name = QStringLiteral("t.ini"))
{
    const QString p = dir.filePath(name);
    QFile f(p);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return p;
}

QByteArray readRaw(const QString &p)
{
    QFile f(p);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Every entry of a folder, hidden ones included.
QStringList entries(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

TEST(BigIni, ReadingRules)
{
    QTemporaryDir dir;
    const QString p = writeRaw(dir,
        "junk before any section\r\n"
        "[Main]\r\n"
        "Title=a=b\r\n"
        "Empty=\r\n"
        "Spaces=  kept  \r\n"
        "no equals sign here\r\n"
        "\x01\x02\xff binary=\r\n"
        "[other]\nkey=lf lines\rcr=alone\n");
    const TBigIniFile ini(p);
    struct Case { const char *section, *key, *expected; } cases[] = {
        {"Main", "Title", "a=b"},          // everything after the first "="
        {"MAIN", "title", "a=b"},          // names regardless of letter case
        {"main", "EMPTY", ""},             // present but empty
        {"Main", "Spaces", "  kept  "},    // values are not trimmed
        {"Main", "Missing", "dflt"},       // the reader's default
        {"Nowhere", "Title", "dflt"},      // missing section
        {"Other", "KEY", "lf lines"},      // LF line ends
        {"other", "cr", "alone"},          // CR line ends
    };
    for (const auto &c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, QStringLiteral("dflt")).toStdString(), std::string(c.expected))
            << c.section << "/" << c.key;
    EXPECT_TRUE(ini.ValueExists("main", "empty"));
    EXPECT_FALSE(ini.ValueExists("main", "missing"));
    EXPECT_EQ(ini.ReadSections(), (QStringList{"Main", "other"}));
}

TEST(BigIni, WritingRules)
{
    QTemporaryDir dir;
    const QString p = writeRaw(dir,
        "; comment\r\n"
        "[A]\r\n"
        "KEY1=old\r\n"
        "DESC=x\r\n"
        "\r\n"
        "[B]\r\n"
        "k=v\r\n");
    TBigIniFile ini(p);
    ini.WriteString("a", "key1", "new");      // replaced in place, in the new letter case
    ini.WriteString("A", "desc", "y");
    ini.WriteString("A", "Added", "z");       // appended at the end of its section
    ini.WriteString("C", "first", "1");       // new section at the end of the file
    ini.UpdateFile();
    EXPECT_EQ(readRaw(p),
              QByteArray("; comment\r\n"
                         "[A]\r\n"
                         "key1=new\r\n"
                         "desc=y\r\n"
                         "Added=z\r\n"
                         "\r\n"
                         "[B]\r\n"
                         "k=v\r\n"
                         "[C]\r\n"
                         "first=1\r\n"
                         "\r\n"));

    TBigIniFile again(p);
    again.EraseSection("b");
    again.UpdateFile();
    EXPECT_FALSE(TBigIniFile(p).SectionExists("B"));
    EXPECT_EQ(TBigIniFile(p).ReadString("c", "FIRST", ""), "1");
}

TEST(BigIni, LineLengthCut)
{
    QTemporaryDir dir;
    const QString p = dir.filePath("cut.ini");
    TBigIniFile ini(p);
    ini.WriteString("S", "TITLE", QString(300, 'x'));
    ini.WriteString("S", "desc", QString(256, 'd') + ' ');
    ini.UpdateFile();
    const TBigIniFile back(p);
    EXPECT_EQ(back.ReadString("S", "TITLE", "").size(), 249);
    EXPECT_EQ(back.ReadString("S", "DESC", "").size(), 250);
    // Without a limit (the settings store) nothing is cut.
    TBigIniFile unlimited(dir.filePath("u.ini"), 0);
    unlimited.WriteString("S", "k", QString(1000, 'y'));
    unlimited.UpdateFile();
    EXPECT_EQ(TBigIniFile(dir.filePath("u.ini"), 0).ReadString("S", "k", "").size(), 1000);
}

TEST(BigIni, WritesOnlyWhenChanged)
{
    QTemporaryDir dir;
    // LF line ends and an unchanged value: the file is left alone.
    const QString p = writeRaw(dir, "[VERSION]\nversion=2.0\n");
    // Dated an hour back, so that a write now would show in its time.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-3600);
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.setFileTime(before, QFileDevice::FileModificationTime));
    }
    ASSERT_EQ(QFileInfo(p).lastModified(), before);
    TBigIniFile ini(p);
    ini.WriteString("version", "version", "2.0"); // same key and value, section in another case
    EXPECT_FALSE(ini.modified());
    ini.UpdateFile();
    EXPECT_EQ(readRaw(p), QByteArray("[VERSION]\nversion=2.0\n"));
    EXPECT_EQ(QFileInfo(p).lastModified(), before);

    // A missing file that nobody writes to is not created.
    TBigIniFile none(dir.filePath("none.ini"));
    none.UpdateFile();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("none.ini")));
}

TEST(BigIni, FailedWriteKeepsOldFile)
{
    QTemporaryDir dir;
    const QString p = writeRaw(dir, "[S]\r\nk=old\r\n");
    TBigIniFile ini(p);
    ini.WriteString("S", "k", "new");
    {
        const FileSizeLimit fullDisk(4);
        EXPECT_THROW(ini.UpdateFile(), EInOutError);
    }
    EXPECT_EQ(readRaw(p), QByteArray("[S]\r\nk=old\r\n"));
    EXPECT_EQ(entries(dir), QStringList{"t.ini"});
    EXPECT_TRUE(ini.modified()); // still to be written
    ini.UpdateFile();
    EXPECT_EQ(readRaw(p), QByteArray("[S]\r\nk=new\r\n"));
}

TEST(BigIni, UnwritableTargetRaises)
{
    QTemporaryDir dir;
    TBigIniFile ini(dir.filePath("missing-folder/x.ini"));
    ini.WriteString("S", "k", "v");
    EXPECT_THROW(ini.UpdateFile(), EInOutError);
}

TEST(Convert, WholeNumbers)
{
    // Typed numbers take "$" for hexadecimal; the settings' numbers also "0x".
    struct Case { const char *text; bool ok; int32_t value; bool settingOk; } cases[] = {
        {"80", true, 80, true}, {"  42", true, 42, true}, {"-1", true, -1, true}, {"+7", true, 7, true},
        {"$1", true, 1, true}, {"$50", true, 80, true}, {"$FFFFFFFF", true, -1, true},
        {"0x1", false, 0, true}, {"0XfF", false, 0, true}, {"0x50", false, 0, true},
        {"70000", true, 70000, true}, {"2147483647", true, INT32_MAX, true},
        {"-2147483648", true, INT32_MIN, true}, {"2147483648", false, 0, false},
        {"$100000000", false, 0, false}, {"-$1", false, 0, false}, {"-0x1", false, 0, false},
        {"", false, 0, false}, {" ", false, 0, false}, {"yes", false, 0, false},
        {"8080 ", false, 0, false}, {"1.5", false, 0, false}, {"$", false, 0, false},
        {"0x", false, 0, false}, {"- 1", false, 0, false}, {"\t1", false, 0, false},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromLatin1(c.text);
        const auto typed = tryStrToInt(text);
        EXPECT_EQ(typed.has_value(), c.ok) << c.text;
        if (c.ok && typed) {
            EXPECT_EQ(*typed, c.value) << c.text;
        }
        const auto setting = trySettingToInt(text);
        EXPECT_EQ(setting.has_value(), c.settingOk) << c.text;
        if (c.ok && setting) {
            EXPECT_EQ(*setting, c.value) << c.text;
        }
    }
    EXPECT_EQ(trySettingToInt(QStringLiteral("0XfF")), 255);
    try {
        StrToInt(QStringLiteral("0x50"));
        FAIL();
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("'0x50' is not a valid integer value"));
    }
}

TEST(TextFile, LinesAndEncodings)
{
    EXPECT_EQ(splitLines("a\r\nb\rc\nd"), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(splitLines("a\r\n\r\nb\r\n"), (QStringList{"a", "", "b"}));
    EXPECT_EQ(splitLines("\r\n"), (QStringList{""}));
    EXPECT_TRUE(splitLines("").isEmpty());
    EXPECT_EQ(decodeText("caf\xc3\xa9"), QString::fromUtf8("caf\xc3\xa9"));
    EXPECT_EQ(decodeText("caf\xe9 \x80"), QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac")); // Windows-1252
    EXPECT_EQ(decodeText("\xEF\xBB\xBFx"), QStringLiteral("x"));
}

TEST(TextFile, FailedAtomicWriteKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString p = writeRaw(dir, "old content", QStringLiteral("f.vrx"));
    QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    const QByteArray big(64 * 1024, 'n');
    struct Case { const char *what; rlim_t limit; } cases[] = {
        {"nothing fits", 0}, {"half fits", 32 * 1024}, {"all but one byte", 64 * 1024 - 1},
    };
    for (const auto &c : cases) {
        const FileSizeLimit fullDisk(c.limit);
        try {
            writeFileAtomic(p, big);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EInOutError &e) {
            EXPECT_TRUE(e.message().contains(p)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("File too large"))) << e.message().toStdString();
        }
        EXPECT_EQ(readRaw(p), QByteArray("old content")) << c.what;
        EXPECT_EQ(entries(dir), QStringList{"f.vrx"}) << c.what; // no temporary file left
    }
    // With room the file is replaced, keeping its permissions.
    writeFileAtomic(p, big);
    EXPECT_EQ(readRaw(p), big);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(p).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(entries(dir), QStringList{"f.vrx"});
}

// Any name the file system takes can be written, also one near its length
// limit: the temporary file's name is cut to fit.
TEST(TextFile, NamesUpToTheLengthLimit)
{
    const QString e = QString::fromUtf8("\xc3\xa9"); // two bytes
    struct Case { const char *what; QString name; } cases[] = {
        {"241 bytes", QString(237, 'r') + ".htm"},
        {"242 bytes", QString(238, 'r') + ".htm"},
        {"255 bytes", QString(251, 'r') + ".htm"},
        {"255 bytes, two-byte characters", e.repeated(125) + "a.htm"},
        {"254 bytes, two-byte characters", e.repeated(125) + ".htm"},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString p = dir.filePath(c.name);
        writeFileAtomic(p, "first");
        writeFileAtomic(p, "second"); // over an existing file too
        EXPECT_EQ(readRaw(p), QByteArray("second")) << c.what;
        EXPECT_EQ(entries(dir), QStringList{c.name}) << c.what;
        {
            const FileSizeLimit fullDisk(3);
            EXPECT_THROW(writeFileAtomic(p, "third"), EInOutError) << c.what;
        }
        EXPECT_EQ(readRaw(p), QByteArray("second")) << c.what;
        EXPECT_EQ(entries(dir), QStringList{c.name}) << c.what;
    }
    // A name the file system refuses is refused.
    QTemporaryDir dir;
    try {
        writeFileAtomic(dir.filePath(QString(256, 'r')), "x");
        ADD_FAILURE() << "no error";
    } catch (const EInOutError &err) {
        EXPECT_TRUE(err.message().contains(QStringLiteral("File name too long"))) << err.message().toStdString();
    }
    EXPECT_TRUE(entries(dir).isEmpty());
}

TEST(TextFile, PipesAndDevicesAreNotRead)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.vrx");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &p : {fifo, QStringLiteral("/dev/zero"), dir.path()}) {
        try {
            readTextFile(p); // would wait for a writer, or never end
            ADD_FAILURE() << p.toStdString();
        } catch (const EInOutError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Cannot read file \"%1\": it is not a regular file.").arg(p));
        }
        EXPECT_THROW(TBigIniFile{p}, EInOutError) << p.toStdString();
    }
    // A pipe is not replaced by a write either.
    EXPECT_THROW(writeFileAtomic(fifo, "x"), EInOutError);
    EXPECT_FALSE(QFileInfo(fifo).isFile());
    // A missing file is missing, not an error, for the INI file.
    EXPECT_TRUE(TBigIniFile(dir.filePath("none.ini")).ReadSections().isEmpty());
    EXPECT_THROW(readTextFile(dir.filePath("none.ini")), EInOutError);
}

TEST(TextFile, FilesLargerThanTheLimitAreRefusedUnread)
{
    QTemporaryDir dir;
    // Sparse files: the size costs no disk and, when refused, no reading.
    const auto sized = [&](const char *name, qint64 size) {
        const QString p = dir.filePath(QString::fromLatin1(name));
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(size)) << name;
        return p;
    };
    const struct {
        const char *name;
        qint64 size;
        bool read;
    } cases[] = {
        {"limit.vrx", kMaxReadFileBytes, true},
        {"over.vrx", kMaxReadFileBytes + 1, false},
        {"huge.vrx", 20LL * 1024 * 1024 * 1024, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = sized(c.name, c.size);
        if (c.read) {
            EXPECT_EQ(readFileBytes(p).size(), c.size);
            continue;
        }
        const QString message = QStringLiteral("Cannot read file \"%1\": it is larger than 64 MB.").arg(p);
        try {
            readLines(p);
            ADD_FAILURE();
        } catch (const EInOutError &e) {
            EXPECT_EQ(e.message(), message);
        }
        try {
            TBigIniFile ini(p);
            ADD_FAILURE();
        } catch (const EInOutError &e) {
            EXPECT_EQ(e.message(), message);
        }
        EXPECT_EQ(QFileInfo(p).size(), c.size);
    }
}

TEST(TextFile, EncodingIsDecidedPerLine)
{
    struct Case { const char *bytes; const char *utf8; } cases[] = {
        {"caf\xc3\xa9\r\ncaf\xe9\r\n", "caf\xc3\xa9\r\ncaf\xc3\xa9\r\n"},       // UTF-8 line, then Windows-1252
        {"\x93q\x94\ncaf\xc3\xa9", "\xe2\x80\x9cq\xe2\x80\x9d\ncaf\xc3\xa9"}, // LF ends; quotes in 1252
        {"\xEF\xBB\xBF\xc3\xa9\r\xe9", "\xc3\xa9\r\xc3\xa9"},                  // mark dropped, CR ends
        {"ok\r\n\xc3\r\n", "ok\r\n\xc3\x83\r\n"},                                // a cut-off sequence is 1252
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeText(c.bytes), QString::fromUtf8(c.utf8)) << c.bytes;

    // A store mixing both keeps its UTF-8 values when it is written again,
    // and is written all in UTF-8.
    QTemporaryDir dir;
    const QString p = writeRaw(dir,
        "[A]\r\nname=J\xc3\xbcrgen \xe2\x82\xac\r\nold=Gr\xfc\xdf\x65\r\n"
        "[B]\r\nemoji=\xf0\x9f\x98\x80\r\nlatin=\x80 100\r\n");
    TBigIniFile ini(p);
    EXPECT_EQ(ini.ReadString("A", "name", ""), QString::fromUtf8("J\xc3\xbcrgen \xe2\x82\xac"));
    EXPECT_EQ(ini.ReadString("A", "old", ""), QString::fromUtf8("Gr\xc3\xbc\xc3\x9f\x65"));
    ini.WriteString("A", "added", QString::fromUtf8("\xc3\xa5"));
    ini.UpdateFile(); // section B is written without being read
    EXPECT_EQ(readRaw(p), QByteArray(
        "[A]\r\nname=J\xc3\xbcrgen \xe2\x82\xac\r\nold=Gr\xc3\xbc\xc3\x9f\x65\r\nadded=\xc3\xa5\r\n"
        "[B]\r\nemoji=\xf0\x9f\x98\x80\r\nlatin=\xe2\x82\xac 100\r\n"));
}

TEST(BigIni, LineBreaksInValuesBecomeBlanks)
{
    struct Case { const char *value; const char *stored; } cases[] = {
        {"two\r\nlines", "two  lines"},
        {"a\nb\rc", "a b c"},
        {"pasted\n[LastSaved]\nURL=evil", "pasted [LastSaved] URL=evil"},
        {"\r\n", "  "},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString p = dir.filePath("s.ini");
        {
            TBigIniFile ini(p);
            ini.WriteString("Site", "TITLE", QString::fromLatin1(c.value));
            ini.WriteString("Site", "URL", "kept");
            ini.UpdateFile();
        }
        EXPECT_EQ(readRaw(p), QByteArray("[Site]\r\nTITLE=") + c.stored + "\r\nURL=kept\r\n\r\n") << c.value;
        const TBigIniFile back(p);
        EXPECT_EQ(back.ReadSections(), QStringList{"Site"});
        EXPECT_EQ(back.ReadString("Site", "URL", ""), QStringLiteral("kept"));
    }
}

TEST(BigIni, CutNeverSplitsACharacter)
{
    const QString face = QString::fromUtf8("\xf0\x9f\x98\x80"); // outside the Basic Multilingual Plane
    const QString e = QString::fromUtf8("\xc3\xa9");
    struct Case { QString value; QString stored; } cases[] = {
        {QString(248, 'x') + face, QString(248, 'x')},               // would end on half the character
        {QString(247, 'x') + face, QString(247, 'x') + face},        // ends exactly on it
        {QString(249, 'x') + face, QString(249, 'x')},               // entirely beyond
        {QString(248, 'x') + e + e, QString(248, 'x') + e},          // other characters: one unit each
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString p = dir.filePath("cut.ini");
        TBigIniFile ini(p);
        ini.WriteString("S", "TITLE", c.value);
        ini.UpdateFile();
        EXPECT_EQ(TBigIniFile(p).ReadString("S", "TITLE", "?"), c.stored) << c.value.size();
        EXPECT_FALSE(readRaw(p).contains('?'));
        // A line read from a file is cut the same way, also when written back unread.
        writeRaw(dir, "[S]\r\nTITLE=" + c.value.toUtf8() + "\r\n[T]\r\nTITLE=" + c.value.toUtf8() + "\r\n",
                 QStringLiteral("long.ini"));
        TBigIniFile read(dir.filePath("long.ini"));
        EXPECT_EQ(read.ReadString("S", "TITLE", "?"), c.stored);
        read.WriteString("S", "other", "1");
        read.UpdateFile();
        EXPECT_EQ(TBigIniFile(dir.filePath("long.ini")).ReadString("T", "TITLE", "?"), c.stored);
    }
}

TEST(BigIni, IndexKeepsTheFileRules)
{
    QTemporaryDir dir;
    const QString p = writeRaw(dir,
        "[Dup]\r\nk=first\r\nK=second\r\n\r\n"
        "[\xc3\x84rger]\nX=1\n"
        "[dup]\r\nk=other section\r\nonly=here\r\n"
        "[Tail]\r\na=1\r\n\r\n\r\n");
    TBigIniFile ini(p);
    struct Read { const char *section, *key, *expected; } reads[] = {
        {"DUP", "k", "first"},              // first section, first key
        {"dup", "only", "-"},               // the second section of a name is not seen
        {"\xc3\xa4RGER", "x", "1"},         // letter case beyond ASCII
        {"tail", "A", "1"},
    };
    for (const auto &r : reads)
        EXPECT_EQ(ini.ReadString(QString::fromUtf8(r.section), r.key, "-"), QString::fromLatin1(r.expected))
            << r.section << "/" << r.key;
    ini.WriteString("dUP", "K", "replaced");   // replaces the first "k" in place
    ini.WriteString("tail", "b", "2");         // appended in order of writing,
    ini.WriteString("TAIL", "c", "3");         // before the trailing blank lines
    ini.WriteString("Tail", "B", "2b");
    ini.DeleteKey("Dup", "k");                 // the second "K" now counts
    EXPECT_EQ(ini.ReadString("Dup", "k", "-"), QStringLiteral("second"));
    ini.WriteString("Dup", "k", "again");
    ini.EnsureSection("TAIL");                 // present: nothing added
    ini.UpdateFile();
    EXPECT_EQ(readRaw(p), QByteArray(
        "[Dup]\r\nk=again\r\n\r\n"
        "[\xc3\x84rger]\r\nX=1\r\n"
        "[dup]\r\nk=other section\r\nonly=here\r\n"
        "[Tail]\r\na=1\r\nB=2b\r\nc=3\r\n\r\n\r\n"));
    EXPECT_EQ(TBigIniFile(p).ReadSection("tail"), (QStringList{"a", "B", "c"}));

    // Erasing a name removes every section of it; a new one goes to the end.
    TBigIniFile again(p);
    again.EraseSection("DUP");
    EXPECT_FALSE(again.SectionExists("dup"));
    EXPECT_EQ(again.ReadString("tail", "c", "-"), QStringLiteral("3"));
    again.WriteString("Dup", "new", "1");
    EXPECT_EQ(again.ReadSections(), (QStringList{QString::fromUtf8("\xc3\x84rger"), "Tail", "Dup"}));
    EXPECT_EQ(again.ReadString("dup", "NEW", "-"), QStringLiteral("1"));
}

// A profile name or a site address is a section name as typed: blanks
// around it or a "]" inside it must not lose the section at the next start.
TEST(BigIni, SectionNamesAsTypedReadBackFromTheFile)
{
    const QStringList names{"My site ", " padded", "a]b", "[x]"};
    QTemporaryDir dir;
    const QString p = dir.filePath("profiles.ini");
    {
        TBigIniFile ini(p);
        for (const QString &name : names)
            ini.WriteString(name, " TITLE ", "for " + name);
        ini.UpdateFile();
    }
    for (const QString &name : names) {
        for (const QString &key : {QStringLiteral("TITLE"), QStringLiteral(" title ")}) {
            // The first look-up walks the loaded bytes, a later one its index
            // or the parsed lines.
            const TBigIniFile back(p);
            EXPECT_TRUE(back.SectionExists(name)) << name.toStdString();
            EXPECT_EQ(back.ReadString(name, key, "-"), "for " + name) << name.toStdString();
            EXPECT_EQ(back.ReadString(name, key, "-"), "for " + name) << name.toStdString();
            EXPECT_TRUE(back.ValueExists(name, key)) << name.toStdString();
        }
    }
    // Written again, each key is replaced in place; erased, each section goes.
    TBigIniFile again(p);
    for (const QString &name : names)
        again.WriteString(name, "TITLE", "again");
    again.EraseSection("My site ");
    again.UpdateFile();
    const TBigIniFile last(p);
    EXPECT_EQ(last.ReadSections(), (QStringList{"padded", "a]b", "[x]"}));
    for (const QString &name : last.ReadSections())
        EXPECT_EQ(last.ReadSection(name), QStringList{"TITLE"}) << name.toStdString();
    EXPECT_EQ(last.ReadString(" padded", "TITLE", "-"), QStringLiteral("again"));
}

// Keys are looked up in the loaded bytes until a section is first written or
// listed; what they find must be what the parsed lines give, and the sections
// must be the ones a line-by-line reading finds.
TEST(BigIni, LookupsInTheLoadedBytesReadAsTheParsedLines)
{
    QTemporaryDir dir;
    const QByteArray longValue(300, 'v');
    const QByteArray blanks(300, ' ');
    const QString p = writeRaw(dir,
        "\xEF\xBB\xBF; before any section [not a head]\r\n"
        "[A]\r\n"
        "key=1\r\n"
        "  Spaced  = 2\r\n"
        ";comment=3\r\n"
        "=4\r\n"
        "  =5\r\n"
        "KEY=dup\r\n"
        "k\xc3\xa9y=6\r\n"
        "long=" + longValue + "\r\n"
        "x=[not a head]\r\n"
        " " + blanks + "[cut off, not a head]\r\n"
        "\xc2\xa0[B]\r\n"                    // a blank beyond ASCII before the head
        "\xe2\x84\xaa=kelvin\r\n"              // the Kelvin sign is a "k" regardless of case
        "k=plain\r\n"
        "[C]\rcr=only\rlines=yes\r"
        "\t [D] trailing\nlf=1\nLF=2\n"
        "[E]\r\nlast=no line end");
    const QStringList sections{"A", "B", "C", "D", "E"};
    const TBigIniFile parsed(p);
    for (const QString &s : sections)
        parsed.ReadSection(s); // every section taken apart into lines
    EXPECT_EQ(parsed.ReadSections(), sections);

    const QStringList keys{"key", "KEY", "spaced", ";comment", "", "long", "x", QString::fromUtf8("k\xc3\xa9y"),
                           "k", "K", "cr", "lines", "lf", "last", "missing", "[B]"};
    for (const QString &s : sections) {
        for (const QString &k : keys) {
            const QString expected = parsed.ReadString(s, k, "-");
            // The first look-up of a section walks its lines, later ones use
            // an index of its keys.
            const TBigIniFile first(p);
            EXPECT_EQ(first.ReadString(s, k, "-"), expected) << s.toStdString() << "/" << k.toStdString();
            EXPECT_EQ(TBigIniFile(p).ValueExists(s, k), parsed.ValueExists(s, k)) << s.toStdString() << "/" << k.toStdString();
            const TBigIniFile later(p);
            later.ReadString(s, "missing", "-");
            EXPECT_EQ(later.ReadString(s, k, "-"), expected) << s.toStdString() << "/" << k.toStdString();
            EXPECT_EQ(later.ValueExists(s, k), parsed.ValueExists(s, k)) << s.toStdString() << "/" << k.toStdString();
        }
    }
    EXPECT_EQ(parsed.ReadString("A", "key", "-"), QStringLiteral("1"));
    EXPECT_EQ(parsed.ReadString("A", "long", "-").size(), 250);
    EXPECT_EQ(parsed.ReadString("B", "K", "-"), QStringLiteral("kelvin"));
    EXPECT_EQ(TBigIniFile(p).ReadSections(), sections);
    // Written back untouched, the file keeps its bytes but for the line ends
    // and cuts.
    TBigIniFile copy(p);
    copy.WriteString("E", "added", "1");
    copy.UpdateFile();
    const TBigIniFile back(p);
    EXPECT_EQ(back.ReadSections(), sections);
    for (const QString &s : sections)
        for (const QString &k : keys)
            EXPECT_EQ(back.ReadString(s, k, "-"), parsed.ReadString(s, k, "-")) << s.toStdString() << "/" << k.toStdString();
}

// A file whose last line has no line break reads, writes and is written back
// as the same file with one: section head last (as a hand-added "[hosts]"),
// key last, empty value last, CR line ends, and for both kinds of store.
TEST(BigIni, LastLineWithoutALineBreak)
{
    struct Ending { const char *what; QByteArray content; const char *lineBreak; } endings[] = {
        {"head last", "[a]\r\nk=1\r\n[b]", "\r\n"},
        {"head last, LF", "[a]\nk=1\n[b]", "\n"},
        {"head alone", "[b]", "\r\n"},
        {"key last", "[a]\r\nk=1\r\n[b]\r\nx=2", "\r\n"},
        {"empty value last", "[a]\r\nk=1\r\n[b]\r\nx=", "\r\n"},
        {"CR only", "[a]\rk=1\r[b]\rx=2", "\r"},
        {"CR only, head last", "[a]\rk=1\r[b]", "\r"},
    };
    using Use = std::function<QString(TBigIniFile &)>;
    const auto str = [](bool b) { return b ? QStringLiteral("yes") : QStringLiteral("no"); };
    struct Op { const char *what; Use use; } ops[] = {
        {"ReadString", [](TBigIniFile &f) { return f.ReadString("b", "x", "-") + f.ReadString("a", "k", "-"); }},
        {"ReadString again", [](TBigIniFile &f) { f.ReadString("b", "y", "-"); return f.ReadString("b", "x", "-"); }},
        {"ValueExists", [&](TBigIniFile &f) { return str(f.ValueExists("b", "x")) + str(f.ValueExists("b", "")); }},
        {"SectionExists", [&](TBigIniFile &f) { return str(f.SectionExists("b")) + str(f.SectionExists("")); }},
        {"ReadSection", [](TBigIniFile &f) { return f.ReadSection("b").join(','); }},
        {"ReadSections", [](TBigIniFile &f) { return f.ReadSections().join(','); }},
        {"text", [](TBigIniFile &f) { return f.text(); }},
        {"WriteString to another section", [](TBigIniFile &f) { f.WriteString("a", "k", "9"); return QString(); }},
        {"WriteString new section", [](TBigIniFile &f) { f.WriteString("New", "k", "3"); return QString(); }},
        {"WriteString new key", [](TBigIniFile &f) { f.WriteString("b", "y", "3"); return QString(); }},
        {"WriteString present key", [](TBigIniFile &f) { f.WriteString("b", "x", "3"); return QString(); }},
        {"DeleteKey", [](TBigIniFile &f) { f.DeleteKey("b", "x"); f.DeleteKey("a", "k"); return QString(); }},
        {"EraseSection last", [](TBigIniFile &f) { f.EraseSection("b"); return QString(); }},
        {"EraseSection other", [](TBigIniFile &f) { f.EraseSection("a"); return QString(); }},
        {"EnsureSection", [](TBigIniFile &f) { f.EnsureSection("New"); return QString(); }},
    };
    QTemporaryDir dir;
    for (const int maxLineLength : {TBigIniFile::DefaultMaxLineLength, 0}) {
        for (const Ending &e : endings) {
            for (const Op &op : ops) {
                const auto run = [&](const QByteArray &content, const QString &name) {
                    const QString p = writeRaw(dir, content, name);
                    TBigIniFile ini(p, maxLineLength);
                    const QString seen = op.use(ini);
                    ini.UpdateFile();
                    EXPECT_FALSE(readRaw(p).contains('\0')) << e.what << " / " << op.what;
                    const TBigIniFile back(p, maxLineLength);
                    return std::make_tuple(seen, ini.text(), back.text(), back.ReadSections(),
                                           back.ReadString("b", "x", "-"), back.ReadSection("b"));
                };
                const auto without = run(e.content, QStringLiteral("without.ini"));
                const auto with = run(e.content + e.lineBreak, QStringLiteral("with.ini"));
                EXPECT_EQ(without, with) << e.what << " / " << op.what << " / " << maxLineLength;
            }
        }
    }
    // The reported cases: the new section is found after the last one.
    const QString p = writeRaw(dir, "[First]\r\nTITLE=1\r\n[Last]", QStringLiteral("profiles.ini"));
    TBigIniFile store(p);
    store.WriteString("New", "TITLE", "2");
    store.UpdateFile();
    EXPECT_EQ(readRaw(p), QByteArray("[First]\r\nTITLE=1\r\n[Last]\r\n[New]\r\nTITLE=2\r\n\r\n"));
    EXPECT_EQ(TBigIniFile(p).ReadString("New", "TITLE", "-"), QStringLiteral("2"));
}
