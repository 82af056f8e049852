// The INI file rules, the number conversion and the text file helpers.
#include "platform/bigini.h"
#include "platform/convert.h"
#include "platform/exceptions.h"
#include "platform/textfile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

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
        "[other]\nkey=lf lines\n");
    const TBigIniFile ini(p);
    struct Case { const char *section, *key, *expected; } cases[] = {
        {"Main", "Title", "a=b"},          // everything after the first "="
        {"MAIN", "title", "a=b"},          // names regardless of letter case
        {"main", "EMPTY", ""},             // present but empty
        {"Main", "Spaces", "  kept  "},    // values are not trimmed
        {"Main", "Missing", "dflt"},       // the reader's default
        {"Nowhere", "Title", "dflt"},      // missing section
        {"Other", "KEY", "lf lines"},      // LF line ends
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
    const QDateTime before = QFileInfo(p).lastModified();
    QThread::msleep(20);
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
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    if (QFileInfo(dir.path()).isWritable()) { // running as root: permissions do not stop us
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        GTEST_SKIP() << "folder permissions are not enforced for this user";
    }
    EXPECT_THROW(ini.UpdateFile(), EInOutError);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(readRaw(p), QByteArray("[S]\r\nk=old\r\n"));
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
