// Building engine requests: description line, pair splitting, form encoding,
// the category table, the field string from an engine data file, the
// built-in request addresses, and the engine data shipped in data/.
#include "frame/implsettings.h"
#include "platform/base/bigini.h"
#include "platform/base/convert.h"
#include "platform/base/exceptions.h"
#include "platform/base/textfile.h"
#include "submit/categories.h"
#include "submit/enginerequest.h"
#include "submit/overrides.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// ---------------------------------------------------------------- helpers

struct TextCase {
    const char *input;
    const char *expected;
};

// The site address used by fullSite; kAddrEnc is the form it takes in a field string, with each
// ':' turned into %3A and each '/' into %2F, so "http:" becomes "http%3A".
const char *kAddr = "http://www.example.com/";
const char *kAddrEnc = "http%3A%2F%2Fwww.example.com%2F";

// Returns a site with every field set, so a test that expects a fill-in must clear that field
// first; the third keyword holds '&' to show that keywords are encoded, the '&' becoming %26.
SiteFields fullSite()
{
    SiteFields s;
    s.url = QString::fromLatin1(kAddr);
    s.title = QStringLiteral("My Site");
    s.name = QStringLiteral("Jo Doe");
    s.email = QStringLiteral("jo@example.com");
    s.company = QStringLiteral("Acme");
    s.address = QStringLiteral("1 Main St");
    s.city = QStringLiteral("Springfield");
    s.state = QStringLiteral("IL");
    s.zip = QStringLiteral("62701");
    s.country = QStringLiteral("USA");
    s.phone = QStringLiteral("555-1234");
    s.fax = QStringLiteral("555-5678");
    s.descText = QStringLiteral("Fine things");
    s.keys[0] = QStringLiteral("k1");
    s.keys[1] = QStringLiteral("k2");
    s.keys[2] = QStringLiteral("k&3");
    s.keys[3] = QStringLiteral("k4");
    s.category = QStringLiteral("Personal");
    return s;
}

// Starts from the defaults and gives override slot i the host "host<i+1>.test", so an expected
// address shows its slot: slot 0 gives host1.test and slot 17 host18.test. Slot 5 instead carries
// a numeric host with a port, to show that the port goes into the address unchanged.
ImplementerSettings testSettings()
{
    ImplementerSettings s = ImplementerSettings::defaults();
    for (int i = 0; i < kOverrideCount; ++i)
        s.overrideHosts[i] = QStringLiteral("host%1.test").arg(i + 1);
    s.overrideHosts[5] = QStringLiteral("127.0.0.1:8080"); // Lycos, with a port
    // The account number and the segment go into the built-in addresses of two engines as they
    // stand; the tests only compare them back.
    s.infospaceAccount = QStringLiteral("12345678");
    s.anzwersSegment = QStringLiteral("ABCDEFGHIJ0123456789ABCDEF0123456789ABCD");
    return s;
}

// Fixture that writes one engine data file into a fresh temporary folder for each test and builds
// a request from it; settings comes from testSettings, so built-in addresses use the test hosts.
class EngineFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ImplementerSettings settings = testSettings();

    // Writes data/<name>.vrx with the given INI text (LF turned into CR LF)
    // and returns its path.
    QString writeEngine(const QString &name, const QString &ini)
    {
        // The data file path lies under data/, so that folder must exist before the file is
        // written.
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        const QString path = engineDataFilePath(dir.path() + QLatin1Char('/'), name);
        QString text = ini;
        // Shipped data files use CR LF line ends, as the shipped-data tests below check, so test
        // files are given the same form.
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        writeFileAtomic(path, text.toUtf8());
        return path;
    }

    EngineRequest build(const QString &name, const QString &ini, SiteFields &site,
                        QString &descline, int &category)
    {
        // The path handed to buildEngineRequest is the one writeEngine returned; site, descline
        // and category are passed by reference because the build writes fill-ins, the description
        // line and the category number back into them.
        return buildEngineRequest(writeEngine(name, ini), name, site, descline, category,
                                  settings);
    }

    // site is taken by value, so fill-ins written by the build never reach the caller; only the
    // field string is returned.
    QString fieldStringFor(const QString &ini, SiteFields site = fullSite())
    {
        QString descline;
        int category = 0;
        return build(QStringLiteral("Test Engine"), ini, site, descline, category).fieldString;
    }
};

// ------------------------------------------------------------ small pieces

TEST(Descline, EachLineFollowedByOneBlank)
{
    // buildDescline puts one blank after each line of the memo. CR LF and a lone LF both end a
    // line, and a break at the very end opens no new line: "abc\ndef\n" holds the lines "abc" and
    // "def" and gives "abc def ".
    const TextCase cases[] = {
        {"", ""},
        {"abc", "abc "},
        {"abc\r\ndef", "abc def "},
        {"abc\ndef\n", "abc def "},        // a final line break adds no line
        {"abc\r\n\r\ndef", "abc  def "},   // an empty middle line counts
        {"\r\n", " "},                     // only a line break: one empty line
        {"\n\n", "  "},
        {"trailing ", "trailing  "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(buildDescline(QString::fromLatin1(c.input)), QString::fromLatin1(c.expected))
            << "memo: " << c.input;
}

TEST(Splitpair, SplitsAtFirstDelimiter)
{
    struct Case {
        const char *text;
        bool ok;
        const char *left;
        const char *right;
    } cases[] = {
        {"submit,Add URL", true, "submit", "Add URL"},
        {"a,b,c", true, "a", "b,c"},
        {",value", true, "", "value"},
        {"name,", true, "name", ""},
        {"flag", false, "?", "?"},
        {"", false, "?", "?"},
    };
    for (const auto &c : cases) {
        // left and right start as "?" so the cases show that a failed split leaves both outputs
        // untouched.
        QString left = QStringLiteral("?"), right = QStringLiteral("?");
        EXPECT_EQ(splitpair(QString::fromLatin1(c.text), QStringLiteral(","), left, right), c.ok)
            << c.text;
        EXPECT_EQ(left, QString::fromLatin1(c.left)) << c.text;
        EXPECT_EQ(right, QString::fromLatin1(c.right)) << c.text;
    }
    QString left, right;
    // The delimiter may be longer than one character; the split still happens at its first
    // occurrence, and the rest, later delimiters included, goes to the right.
    EXPECT_TRUE(splitpair(QStringLiteral("a=>b=>c"), QStringLiteral("=>"), left, right));
    EXPECT_EQ(left, QStringLiteral("a"));
    EXPECT_EQ(right, QStringLiteral("b=>c"));
}

TEST(FormEncode, EncodesUtf8Bytes)
{
    // formEncode works on the UTF-8 bytes of the text: letters, digits and "-_.~" stay, a blank
    // becomes '+', and every other byte becomes '%' with two upper-case hex digits, so the
    // two-byte e acute gives two escapes and the euro sign three.
    const TextCase cases[] = {
        {"", ""},
        {"A&B=C d", "A%26B%3DC+d"},
        {"http://x.com/a?b=1", "http%3A%2F%2Fx.com%2Fa%3Fb%3D1"},
        {"AZaz09-_.~", "AZaz09-_.~"},
        {"*+,%", "%2A%2B%2C%25"},
        {"k1, ", "k1%2C+"},
        {"\xc3\xa9\xe2\x82\xac", "%C3%A9%E2%82%AC"}, // e acute, euro sign
        {"\r\n", "%0D%0A"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formEncode(QString::fromUtf8(c.input)), QString::fromLatin1(c.expected))
            << c.input;
}

TEST(CategoryTable, NumbersAndRepeatedTexts)
{
    const auto &table = categoryTable();
    // Entries 0 to kLastCategoryNumber carry their own index as number. categoryTexts holds 139
    // texts, and each entry from index 139 on repeats the text of the entry its number points at.
    ASSERT_EQ(table.size(), 148u);
    for (int n = 0; n <= kLastCategoryNumber; ++n)
        EXPECT_EQ(table[n].number, n);
    EXPECT_EQ(categoryTexts().size(), 139);
    // The repeated block keeps its numbers.
    for (size_t i = 139; i < table.size(); ++i)
        EXPECT_EQ(table[i].text, table[table[i].number].text);

    // categoryNumberFor looks the text up by exact comparison and returns previous when it is not
    // found, so an unknown or empty text keeps the number of the site before. Different texts can
    // share a number, as the two texts giving 30 show, and a text must be written as the table
    // stores it: "Transportation = General" with a single '=' is found, while the form with "=>"
    // is not.
    struct Case {
        const char *text;
        int previous;
        int expected;
    } cases[] = {
        {"Arts & Entertainment => General", 99, 0},
        {"Communications => Advertising", 0, 30},
        {"Travel => Publications", 0, 30},
        {"Travel => Agents", 0, 31},
        {"Computer => Consultants", 0, 36},
        {"Computer => Services", 0, 40},
        {"Consumer => General", 0, 46},
        {"Personal", 0, 100},
        {"Transportation = General", 0, 117},
        {"Transportation => Helecopter", 0, 123},
        {"Travel => Hotels", 0, 136},
        {"Transportation => General", 7, 7}, // not a text of the table
        {"personal", 100, 100},              // letter case counts
        {"Personal ", 5, 5},                 // so do blanks
        {"SELECT A CATEGORY ", 0, 0},
        {"", 42, 42},
    };
    for (const auto &c : cases)
        EXPECT_EQ(categoryNumberFor(QString::fromLatin1(c.text), c.previous), c.expected)
            << c.text;
}

// ------------------------------------------------------------ field string

TEST_F(EngineFileTest, TwoPairsInOrder)
{
    // The file lists TITLE before URL, yet the URL pair comes first: pairs follow a fixed field
    // order, not the file's. Each pair is the name from the file, '=', the encoded value and a
    // closing '&'.
    EXPECT_EQ(fieldStringFor(QStringLiteral("[Fields]\nTITLE=t\nURL=u\n[ExtraFields]\nextrafields=0\n")),
              QStringLiteral("u=%1&t=My+Site&").arg(QString::fromLatin1(kAddrEnc)));
}

TEST_F(EngineFileTest, AllFieldsInFixedOrderWithEncodedValues)
{
    // Keys in the file in another order and letter case; section names too.
    const QString ini = QStringLiteral(
        "[SITE]\nACTION=http://engine.test/add\nMETHOD=POST\nURL=http://engine.test/\n"
        "[fields]\ncategory=cat\nkeywords=kw\ndesc=d\nfax=f\nphone=p\ncountry=co\nzip=z\n"
        "state=s\ncity=ci\naddress=ad\ncompany=cm\nemail=e\nname=n\ntitle=t\nurl=u\n"
        "[Categories]\n100=Personal/Home\n[ExtraFields]\nextrafields=1\nExtra1=go,Add+URL\n");
    // The title holds '&', '=' and a blank to show that site values are encoded; the category
    // value and the extra field are written as the file has them, which is why "Personal/Home"
    // keeps its slash and "Add+URL" its '+'.
    SiteFields site = fullSite();
    site.title = QStringLiteral("A&B=C d");
    QString descline;
    int category = 0;
    const EngineRequest req = build(QStringLiteral("Test Engine"), ini, site, descline, category);
    // The keywords are joined with ", " after every slot, filled or not, which is where the long
    // run of "%2C+" comes from; the description ends in '+' because the description line puts a
    // blank after its last line.
    EXPECT_EQ(req.fieldString,
              QStringLiteral("u=%1&t=A%26B%3DC+d&n=Jo+Doe&e=jo%40example.com&cm=Acme&"
                             "ad=1+Main+St&ci=Springfield&s=IL&z=62701&co=USA&p=555-1234&"
                             "f=555-5678&d=Fine+things+&kw=k1%2C+k2%2C+k%263%2C+k4%2C+%2C+%2C+"
                             "%2C+%2C+%2C+%2C+%2C+%2C+%2C+%2C+%2C+%2C+%2C+&cat=Personal/Home&"
                             "go=Add+URL&")
                  .arg(QString::fromLatin1(kAddrEnc)));
    EXPECT_EQ(req.action, QStringLiteral("http://engine.test/add"));
    EXPECT_EQ(req.method, QStringLiteral("POST"));
    EXPECT_EQ(req.homePage, QStringLiteral("http://engine.test/"));
    // categoryValue is the text that the [Categories] key 100 gives, 100 being the table number of
    // "Personal".
    EXPECT_EQ(req.categoryValue, QStringLiteral("Personal/Home"));
    EXPECT_FALSE(req.siteAddressEmpty);
    EXPECT_EQ(descline, QStringLiteral("Fine things "));
    EXPECT_EQ(category, 100);
}

TEST_F(EngineFileTest, OnlyFirstKeywordGivesSeventeenSeparators)
{
    SiteFields site = fullSite();
    // Every slot is cleared before the first is set again; the value is still "k1" followed by 17
    // encoded separators, since empty slots add their ", " too.
    site.keys = {};
    site.keys[0] = QStringLiteral("k1");
    QString expected = QStringLiteral("kw=k1");
    for (int i = 0; i < 17; ++i)
        expected += QStringLiteral("%2C+");
    expected += QLatin1Char('&');
    EXPECT_EQ(fieldStringFor(QStringLiteral("[Fields]\nKEYWORDS=kw\n[ExtraFields]\nextrafields=0\n"), site),
              expected);
}

TEST_F(EngineFileTest, EmptyValuesGetFillIns)
{
    // The engine names only TITLE and DESC; every fill-in is written all the same.
    const QString ini =
        QStringLiteral("[Fields]\nTITLE=t\nDESC=d\n[ExtraFields]\nextrafields=0\n");
    // Only the address is set, so every other field takes its fill-in. The fill-ins are written
    // into site itself, even for fields the data file does not name, and the first keyword slot
    // takes the site address.
    SiteFields site;
    site.url = QString::fromLatin1(kAddr);
    // descline starts with a stale value to show that the build replaces it rather than appending
    // to it.
    QString descline = QStringLiteral("stale");
    int category = 0;
    const EngineRequest req = build(QStringLiteral("E"), ini, site, descline, category);
    // Only the TITLE and DESC pairs appear, their fill-ins encoded with each blank as '+'.
    EXPECT_EQ(req.fieldString, QStringLiteral("t=None+Entered&d=No+Description+Entered&"));
    EXPECT_EQ(site.title, QStringLiteral("None Entered"));
    EXPECT_EQ(site.name, QStringLiteral("None Entered"));
    EXPECT_EQ(site.email, QStringLiteral("None@Entered"));
    EXPECT_EQ(site.company, QStringLiteral("None Entered"));
    EXPECT_EQ(site.address, QStringLiteral("None Entered"));
    EXPECT_EQ(site.city, QStringLiteral("None Entered"));
    EXPECT_EQ(site.state, QStringLiteral("NA"));
    EXPECT_EQ(site.zip, QStringLiteral("00000"));
    EXPECT_EQ(site.country, QStringLiteral("NA"));
    EXPECT_EQ(site.phone, QStringLiteral("000-000-0000"));
    EXPECT_EQ(site.fax, QStringLiteral("000-000-0000"));
    EXPECT_EQ(site.keys[0], QString::fromLatin1(kAddr));
    EXPECT_TRUE(site.descText.isEmpty()); // the description box itself stays empty
    // With an empty memo the description line is the fill-in text, without the trailing blank that
    // buildDescline would add.
    EXPECT_EQ(descline, QStringLiteral("No Description Entered"));

    // A description of a single line break is a blank, not empty.
    site.descText = QStringLiteral("\r\n");
    // A memo of one line break is not empty, so buildDescline runs and, as in the Descline cases,
    // gives a single blank instead of the fill-in.
    build(QStringLiteral("E"), ini, site, descline, category);
    EXPECT_EQ(descline, QStringLiteral(" "));
}

TEST_F(EngineFileTest, EmptySiteAddressStopsBeforeAnyFillIn)
{
    // The address is empty here. The results show the order of the build: the description line is
    // made first, then the empty address ends the build before fill-ins, the category number, the
    // field string and the extra-field count.
    SiteFields site;
    site.descText = QStringLiteral("abc");
    site.category = QStringLiteral("Personal");
    QString descline;
    int category = 7;
    // No extrafields either: the build stops before it is read.
    const EngineRequest req =
        build(QStringLiteral("E"), QStringLiteral("[Fields]\nURL=u\nTITLE=t\n"), site, descline,
              category);
    EXPECT_TRUE(req.siteAddressEmpty);
    EXPECT_TRUE(req.fieldString.isEmpty());
    EXPECT_TRUE(site.title.isEmpty());
    EXPECT_TRUE(site.keys[0].isEmpty());
    EXPECT_EQ(descline, QStringLiteral("abc "));
    EXPECT_EQ(category, 7);
}

TEST_F(EngineFileTest, CategoryNumberCarriesAcrossSites)
{
    // Number 122 has no key in this [Categories] section, which the last step relies on.
    const QString ini = QStringLiteral(
        "[Fields]\ncategory=cat\n[Categories]\n0=zero\n30=ads\n100=me\n"
        "[ExtraFields]\nextrafields=0\n");
    struct Step {
        const char *category;
        int expectedNumber;
        const char *expectedField;
    } steps[] = {
        {"Travel => Publications", 30, "cat=ads&"},
        {"Personal", 100, "cat=me&"},
        {"Not a category", 100, "cat=me&"},    // unknown text keeps the number
        {"Transportation => Bus", 122, "cat=&"}, // absent key: empty value, pair kept
    };
    // category is shared by all steps, as by the sites of one run: each build starts from the
    // number the previous one left. "Not a category" is not found, so the number stays 100 from
    // the step before and "cat=me&" repeats.
    int category = 0;
    for (const auto &s : steps) {
        SiteFields site = fullSite();
        site.category = QString::fromLatin1(s.category);
        QString descline;
        const EngineRequest req = build(QStringLiteral("E"), ini, site, descline, category);
        EXPECT_EQ(category, s.expectedNumber) << s.category;
        EXPECT_EQ(req.fieldString, QString::fromLatin1(s.expectedField)) << s.category;
    }
    // An unknown text as the first site of a run: number 0.
    SiteFields site = fullSite();
    site.category = QStringLiteral("Not a category");
    QString descline;
    // A fresh counter of 0 together with an unknown text keeps number 0, so the value of key 0 is
    // sent.
    int fresh = 0;
    EXPECT_EQ(build(QStringLiteral("E"), ini, site, descline, fresh).fieldString,
              QStringLiteral("cat=zero&"));
    EXPECT_EQ(fresh, 0);
}

TEST_F(EngineFileTest, ExtraFieldsAsWritten)
{
    // extrafields gives the count, of which only the low 8 bits are used: 256 gives 0, 257 gives 1
    // and -1 gives 255; "$2" is read as 2. Extra1 up to that count are then read in order, each
    // split at its first comma and written unencoded as "name=value&"; an entry without a comma,
    // such as "flag", or an empty one is skipped.
    struct Case {
        const char *extras;
        const char *expected;
    } cases[] = {
        {"extrafields=3\nExtra1=submit,Add URL\nExtra2=a,b,c\nExtra3=flag\n", "submit=Add URL&a=b,c&"},
        {"extrafields=2\nExtra1=x,1\n", "x=1&"},
        {"extrafields=1\nExtra1=x,1\nExtra2=y,2\n", "x=1&"},
        {"extrafields=2\nExtra1=\nExtra2=n%20,v&w\n", "n%20=v&w&"},
        {"extrafields=0\nExtra1=x,1\n", ""},
        {"extrafields=256\nExtra1=x,1\n", ""},               // low 8 bits: 0
        {"extrafields=257\nExtra1=x,1\nExtra2=y,2\n", "x=1&"}, // low 8 bits: 1
        {"extrafields=-1\nExtra1=x,1\nExtra255=z,9\nExtra256=no,no\n", "x=1&z=9&"}, // 255
        {"extrafields=$2\nExtra1=x,1\nExtra2=y,2\n", "x=1&y=2&"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fieldStringFor(QStringLiteral("[ExtraFields]\n") + QString::fromLatin1(c.extras)),
                  QString::fromLatin1(c.expected))
            << c.extras;
}

TEST_F(EngineFileTest, BadExtraFieldCountIsConversionError)
{
    // The count must read as a whole number that fits: text, an empty value, a missing key or
    // section, a fraction and 4294967296 each raise EConvertError with the text quoted in the
    // message, a missing key being quoted as ''.
    struct Case {
        const char *ini;
        const char *message;
    } cases[] = {
        {"[ExtraFields]\nextrafields=abc\n", "'abc' is not a valid integer value"},
        {"[ExtraFields]\nextrafields=\n", "'' is not a valid integer value"},
        {"[ExtraFields]\nExtra1=a,b\n", "'' is not a valid integer value"},
        {"[Fields]\nURL=u\n", "'' is not a valid integer value"},
        {"[ExtraFields]\nextrafields=1.5\n", "'1.5' is not a valid integer value"},
        {"[ExtraFields]\nextrafields=4294967296\n", "'4294967296' is not a valid integer value"},
    };
    for (const auto &c : cases) {
        SiteFields site = fullSite();
        site.title.clear();
        site.category = QStringLiteral("Personal");
        QString descline;
        int category = 0;
        try {
            build(QStringLiteral("E"), QString::fromLatin1(c.ini), site, descline, category);
            // Reaching this line means build returned instead of throwing.
            ADD_FAILURE() << "no error for " << c.ini;
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(c.message));
        }
        // What came before the count has been done.
        EXPECT_EQ(site.title, QStringLiteral("None Entered"));
        EXPECT_EQ(category, 100);
    }
}

TEST_F(EngineFileTest, AbsentSiteKeysReadEmpty)
{
    QString descline;
    int category = 0;
    SiteFields site = fullSite();
    // Without [Fields] no pair is written, and without [SITE] the action, method and home page all
    // read as empty strings; the build still succeeds because the extra-field count is present.
    const EngineRequest req = build(QStringLiteral("E"),
                                    QStringLiteral("[ExtraFields]\nextrafields=0\n"), site,
                                    descline, category);
    EXPECT_TRUE(req.fieldString.isEmpty());
    EXPECT_TRUE(req.action.isEmpty());
    EXPECT_TRUE(req.method.isEmpty());
    EXPECT_TRUE(req.homePage.isEmpty());
}

// --------------------------------------------------------------- overrides

TEST_F(EngineFileTest, EveryBuiltInAddressReplacesTheAction)
{
    // Each engine of the table, its request built from a data file of its
    // own: the action is the built-in address, whatever ACTION says.
    const QString ini = QStringLiteral("[SITE]\nACTION=http://action.test/\nMETHOD=GET\nURL=http://home.test/\n"
                                       "[Fields]\nURL=u\ncategory=c\n[Categories]\n100=cv/1\n"
                                       "[ExtraFields]\nextrafields=0\n");
    // A is the encoded site address and E the encoded e-mail, its '@' becoming %40; both appear in
    // most of the built-in addresses below.
    const QString A = QString::fromLatin1(kAddrEnc);
    const QString E = QStringLiteral("jo%40example.com");
    const struct {
        const char *engine;
        // The host in each expected address comes from the override slot of that engine in
        // testSettings, and the query holds site values run through formEncode, with keywords
        // joined by '+' and the category value "cv/1" left unencoded.
        QString address;
    } cases[] = {
        {"Infoseek", "http://host1.test/AddURL/addurl?sv=IS&lk=ip-noframes&nh=10&url=" + A
                         + "&CAT=Add%2FUpdate+URL&pg=URL.html"},
        {"Meta Data", "http://host2.test/cgi-bin/RDU/Harvest/admin.cgi?url=" + A
                          + "&node=Rootnodes&Depth=0&max_url=1"},
        {"Lycos UK", "http://host3.test/cgi-bin/spider_now.pl?query=" + A + "&email=" + E},
        {"Lycos Germany", "http://host4.test/cgi-bin/spider_now.pl?query=" + A + "&email=" + E},
        {"Lycos Sweden", "http://host5.test/cgi-bin/urlSave?url=" + A},
        {"Lycos", "http://127.0.0.1:8080/cgi-bin/spider_now.pl?query=" + A + "&email=" + E},
        {"Intersearch", "http://host7.test/cgi-bin/add?u=" + A},
        {"Infospace", "http://host8.test/_1_12345678__info/homepage?type=biz&title=My+Site&url=" + A
                          + "&keywords=k1+k2+k%263+k4&org=Acme&city=Springfield&state=IL&country=USA"
                            "&name=Jo+Doe&email=" + E
                          + "&phone=555-1234&fax=555-5678&descrip=Fine+things+&arbooos=1"},
        {"HotBot", "http://host9.test/addurl2.html?newurl=" + A + "&email=" + E},
        {"Fireball", "http://host10.test/register-fireball.fcg?url=" + A + "&action=register"},
        {"Eule", "http://host11.test/cgi-bin/addurl.exe?URL=" + A},
        {"Scrub The Web", "http://host12.test/cgi-bin/addurl.cgi?action=Add+Listing&Title=My+Site&Email=" + E
                              + "&URL=" + A + "&cat=cv/1&Description=Fine+things+&Keywords=k1+k2+k%263+k4"},
        {"Northern Light", "http://host13.test/cgi-bin/urlsubmit.pl?page=" + A + "&contact=Jo+Doe&email=" + E
                               + "&sb.x=37&sb.y=9"},
        {"Austronaut", "http://host14.test/cgi-bin/url.pl?url=" + A},
        {"Ariana", "http://host15.test/abin/addurl.pl?url=" + A},
        {"Anzwers", "http://host16.test/ABCDEFGHIJ0123456789ABCDEF0123456789ABCD/addurl.html?newurl=" + A
                        + "&email=" + E + "&Send=Send"},
        {"Euro Seek Links", "http://host17.test/page?page=addurl2&ifl=uk&urlen=" + A + "&name=Jo+Doe&email=" + E
                                + "&sitename=My+Site&desc=Fine+things+&cat=cv/1&country=IL"},
        {"Alta Vista", "http://host18.test/cgi-bin/newurl?ad=1&q=" + A},
    };
    // covered collects each name tested, so the final check fails if overrideEngineNames holds an
    // engine with no case here, or a case names an engine it lacks.
    QSet<QString> covered;
    for (const auto &c : cases) {
        const QString engine = QString::fromLatin1(c.engine);
        covered.insert(engine);
        SiteFields site = fullSite();
        QString descline;
        int category = 0;
        const EngineRequest req = build(engine, ini, site, descline, category);
        EXPECT_EQ(req.action, c.address) << c.engine;
        // The built-in address replaces only the action: the method still comes from METHOD, and
        // the field string is built as for any other engine.
        EXPECT_EQ(req.method, QStringLiteral("GET")) << c.engine;
        EXPECT_EQ(req.fieldString, QStringLiteral("u=%1&c=cv/1&").arg(A)) << c.engine;
    }
    // Every engine of the table has its case.
    const auto &names = overrideEngineNames();
    EXPECT_EQ(covered, QSet<QString>(names.begin(), names.end()));
}

TEST(RequestOverrides, NamesMatchExactly)
{
    const ImplementerSettings settings = testSettings();
    const SiteFields site = fullSite();
    const QString action = QStringLiteral("http://action.test/add");
    // Override names match only by exact comparison, so a change of letter case, a leading or
    // trailing blank or a missing blank leaves the given action unchanged.
    for (const char *name : {"lycos", "Lycos ", " Lycos", "LYCOS UK", "Lycos UK ", "AltaVista",
                             "Scrub the Web", ""}) {
        EXPECT_EQ(applyRequestOverrides(QString::fromLatin1(name), action, site, QString(),
                                        QString(), settings),
                  action)
            << '"' << name << '"';
    }
    // A name that begins another name still gets its own address: the two results start with the
    // hosts of slots 5 and 2.
    const QString lycos = applyRequestOverrides(QStringLiteral("Lycos"), action, site, QString(),
                                                QString(), settings);
    const QString lycosUk = applyRequestOverrides(QStringLiteral("Lycos UK"), action, site,
                                                  QString(), QString(), settings);
    EXPECT_TRUE(lycos.startsWith(QStringLiteral("http://127.0.0.1:8080/")));
    EXPECT_TRUE(lycosUk.startsWith(QStringLiteral("http://host3.test/")));
}

TEST(RequestOverrides, EmptyKeywordKeepsItsSeparator)
{
    const ImplementerSettings settings = testSettings();
    SiteFields site = fullSite();
    // The four keys are joined with '+' between them whether empty or not, so an empty third key
    // gives "k2++k4"; the fifth key is not part of the value.
    site.keys[2].clear();
    site.keys[4] = QStringLiteral("k5"); // only key1 to key4 are sent
    const QString infospace = applyRequestOverrides(QStringLiteral("Infospace"), QString(), site,
                                                    QString(), QString(), settings);
    const QString scrub = applyRequestOverrides(QStringLiteral("Scrub The Web"), QString(), site,
                                                QString(), QString(), settings);
    EXPECT_TRUE(infospace.contains(QStringLiteral("&keywords=k1+k2++k4&org="))) << infospace.toStdString();
    EXPECT_TRUE(scrub.endsWith(QStringLiteral("&Keywords=k1+k2++k4"))) << scrub.toStdString();
}

TEST_F(EngineFileTest, OverrideUsesFillInsAndKeepsFieldString)
{
    // A POST engine with a built-in address: the field string is built as
    // usual and the method stays the data file's.
    const QString ini = QStringLiteral(
        "[SITE]\nACTION=http://ignored.test/add\nMETHOD=POST\nURL=http://www.euroseek.test/\n"
        "[Fields]\nURL=u\nSTATE=st\ncategory=c\n[Categories]\n100=pers\n"
        "[ExtraFields]\nextrafields=1\nExtra1=go,1\n");
    SiteFields site = fullSite();
    // The state is cleared so that its fill-in "NA" shows in both the field string and the
    // built-in address, which proves that the address is built after the fill-ins; the title with
    // '&' and '=' shows that the address encodes site values too.
    site.state.clear();
    site.title = QStringLiteral("A&B=C d");
    QString descline;
    int category = 0;
    const EngineRequest req =
        build(QStringLiteral("Euro Seek Links"), ini, site, descline, category);
    EXPECT_EQ(req.method, QStringLiteral("POST"));
    EXPECT_EQ(req.homePage, QStringLiteral("http://www.euroseek.test/"));
    EXPECT_EQ(req.fieldString,
              QStringLiteral("u=%1&st=NA&c=pers&go=1&").arg(QString::fromLatin1(kAddrEnc)));
    EXPECT_EQ(req.action,
              QStringLiteral("http://host17.test/page?page=addurl2&ifl=uk&urlen=%1&name=Jo+Doe"
                             "&email=jo%40example.com&sitename=A%26B%3DC+d&desc=Fine+things+"
                             "&cat=pers&country=NA")
                  .arg(QString::fromLatin1(kAddrEnc)));
}

// ------------------------------------------------------------ shipped data

QString dataDir()
{
    // The source folder is fixed at compile time through the macro VEXLOR_SOURCE_DIR, so these
    // tests read the data folder of the source tree itself.
    return QStringLiteral(VEXLOR_SOURCE_DIR "/data/");
}

// Every LF must be part of a CR LF and so must every CR, so the first two checks fail on a lone LF
// or a lone CR; the file must also end in CR LF, which an empty file does not.
void expectCrLfOnly(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n')) << path.toStdString();
    EXPECT_EQ(bytes.count("\r\n"), bytes.count('\r')) << path.toStdString();
    EXPECT_TRUE(bytes.endsWith("\r\n")) << path.toStdString();
}

TEST(ShippedData, CategoryListAndVersion)
{
    expectCrLfOnly(dataDir() + "categories.vrx");
    // The category file must list the same texts as categoryTexts, line by line and in the same
    // order.
    EXPECT_EQ(readLines(dataDir() + "categories.vrx"), categoryTexts());
    QFile version(dataDir() + "vrversion.vrx");
    ASSERT_TRUE(version.open(QIODevice::ReadOnly));
    // The version file is compared byte for byte, the blank line at its end included.
    EXPECT_EQ(version.readAll(), QByteArray("[VERSION]\r\nversion=2.0\r\n\r\n"));
}

TEST(ShippedData, EngineIndexAndDataFiles)
{
    const QString indexPath = dataDir() + "sites.vrx";
    expectCrLfOnly(indexPath);
    const QStringList engines = readLines(indexPath);
    const QSet<QString> listed(engines.begin(), engines.end());
    // Turning the list into a set drops repeats, so equal sizes mean that no name occurs twice.
    EXPECT_EQ(listed.size(), engines.size()) << "duplicate names in the engine index";

    // The major engines and the engines with a built-in address.
    QStringList required = {"AOL NetFind", "Excite",         "HotBot",     "Infoseek",
                            "Lycos",       "Magellan",       "Vexlor Search", "Webcrawler",
                            "Alta Vista",  "Yahoo"};
    // The names with a built-in address come from overrideEngineNames, so adding one there also
    // makes it required in the index.
    for (const QString &name : overrideEngineNames())
        required.append(name);
    // Exactly those: no engine that sends a site's data to a host nobody asked for.
    const QSet<QString> wanted(required.begin(), required.end());
    // Equality means the index holds exactly these names: one missing and one extra both fail.
    EXPECT_EQ(listed, wanted);

    // Every engine file in the folder is listed.
    const QStringList files =
        QDir(dataDir()).entryList({QStringLiteral("*.vrx")}, QDir::Files);
    for (const QString &file : files) {
        // chopped(4) drops the ".vrx" suffix; the four skipped names are not expected in the
        // engine index.
        const QString base = file.chopped(4);
        if (base == "categories" || base == "sites" || base == "vrversion" || base == "custeng")
            continue;
        EXPECT_TRUE(listed.contains(base)) << "unlisted data file " << file.toStdString();
    }

    QStringList allNumbers;
    for (int n = 0; n <= kLastCategoryNumber; ++n)
        allNumbers.append(QString::number(n));
    const ImplementerSettings settings = ImplementerSettings::defaults();
    for (const QString &name : engines) {
        SCOPED_TRACE(name.toStdString());
        const QString path = engineDataFilePath(QStringLiteral(VEXLOR_SOURCE_DIR "/"), name);
        ASSERT_TRUE(QFileInfo::exists(path));
        expectCrLfOnly(path);
        const TBigIniFile ini(path);
        // Both lists are sorted as strings, so the order of keys in the file does not matter, but
        // each number from 0 to kLastCategoryNumber must be a key, with no extra keys, and each
        // must give a non-empty value.
        QStringList keys = ini.ReadSection(QStringLiteral("Categories"));
        keys.sort();
        QStringList want = allNumbers;
        want.sort();
        EXPECT_EQ(keys, want);
        for (const QString &k : allNumbers)
            EXPECT_FALSE(ini.ReadString("Categories", k, QString()).isEmpty()) << k.toStdString();
        // The count is read as the build reads it: tryStrToInt gives no value where the build
        // would throw, and the same low-8-bit mask limits which Extra entries must split at a
        // comma.
        const auto count = tryStrToInt(ini.ReadString("ExtraFields", "extrafields", QString()));
        ASSERT_TRUE(count.has_value());
        for (int k = 1; k <= (*count & 0xFF); ++k) {
            QString left, right;
            EXPECT_TRUE(splitpair(ini.ReadString("ExtraFields", "Extra" + QString::number(k),
                                                 QString()),
                                  ",", left, right))
                << k;
        }
        EXPECT_TRUE(ini.ReadString("SITE", "ACTION", QString()).startsWith("http://"));
        const QString method = ini.ReadString("SITE", "METHOD", QString());
        EXPECT_TRUE(method == "POST" || method == "GET") << method.toStdString();
        EXPECT_TRUE(ini.ReadString("SITE", "URL", QString()).startsWith("http://"));
        EXPECT_FALSE(ini.ReadString("Fields", "URL", QString()).isEmpty());

        // A whole build runs through.
        SiteFields site = fullSite();
        QString descline;
        int category = 0;
        // A full build with fullSite and the default settings must give a non-empty field string
        // and an http action, whether the action comes from the file or from a built-in address.
        const EngineRequest req =
            buildEngineRequest(path, name, site, descline, category, settings);
        EXPECT_FALSE(req.fieldString.isEmpty());
        EXPECT_TRUE(req.action.startsWith("http://"));
    }
}

} // namespace

// The request built from the main window writes its fill-ins into the Site Data page.
#include "frame/submitUnit.h"
#include "tests/support/basefolder.h"
#include "tests/support/uidriver.h"
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>

TEST(RequestFromWindow, FillInsReachThePage)
{
    TestBase base;
    // The data file is written under the name Tiny, the engine name that buildRequest is given
    // below.
    base.write("data/Tiny.vrx",
               "[Fields]\r\nURL=u\r\nTITLE=t\r\nKEYWORDS=k\r\ncategory=c\r\n"
               "[Categories]\r\n100=pers\r\n"
               "[ExtraFields]\r\nextrafields=0\r\n"
               "[SITE]\r\nACTION=http://127.0.0.1/add\r\nMETHOD=POST\r\nURL=http://tiny\r\n");
    DialogAnswerer answers;
    TForm1 form;
    // Only the address and the category are set on the form, so every other field takes its
    // fill-in, and the form's widgets show those fill-ins after the build.
    form.url->setText(QStringLiteral("http://a.example"));
    form.category->setEditText(QStringLiteral("Personal"));
    int number = 0;
    // number works like the category counter of buildEngineRequest: "Personal" gives 100.
    const EngineRequest r = form.buildRequest(QStringLiteral("Tiny"), number);
    EXPECT_EQ(number, 100);
    EXPECT_EQ(form.title->text(), QStringLiteral("None Entered"));
    EXPECT_EQ(form.state->text(), QStringLiteral("NA"));
    EXPECT_EQ(form.key1->text(), QStringLiteral("http://a.example"));
    EXPECT_EQ(form.descline, QStringLiteral("No Description Entered"));
    EXPECT_EQ(form.desc->toPlainText(), QString()); // the box itself is not changed
    EXPECT_TRUE(r.fieldString.startsWith(QStringLiteral("u=http%3A%2F%2Fa.example&t=None+Entered&")));
    EXPECT_TRUE(r.fieldString.endsWith(QStringLiteral("&c=pers&")));
    EXPECT_EQ(r.action, QStringLiteral("http://127.0.0.1/add"));

    // The description goes into the request as the box holds it.
    form.desc->setPlainText(QStringLiteral("Fast\u00A0cheap\nand good"));
    form.buildRequest(QStringLiteral("Tiny"), number);
    // The no-break space stays as it is and the single line break becomes a blank, the same
    // joining that buildDescline does, with a blank after the last line.
    EXPECT_EQ(form.descline, QStringLiteral("Fast\u00A0cheap and good "));
}
