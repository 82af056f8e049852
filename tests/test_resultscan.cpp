// The rank engine table, the request addresses of the rank check and of the
// Search page, and the result page scan.
#include "rank/resultscan.h"
#include "rank/sitesearch.h"
#include "tests/support/qtprint.h"

#include <QList>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// One check of the result scan: the page bytes, the marker that opens each result, the terminator
// that ends a result's link, the site looked for, and the result number the scan must give.
struct ScanCase {
    const char *name;
    const char *page;
    const char *marker;
    const char *terminator;
    const char *site;
    // The 1-based number of the first result whose link holds the site, or 0 when no link holds it
    // or the site is empty.
    int expected;
};

const ScanCase kScanCases[] = {
        {"second link holds the site", "87%</b> http://www.other.com/ x 80%</b> http://www.mysite.com/a.htm y",
         "%</b>", " ", "mysite.com", 2},
        {"site typed in capitals", "87%</b> http://www.other.com/ x 80%</b> http://www.mysite.com/a.htm y", "%</b>",
         " ", "MYSITE.COM", 2},
        {"link written in capitals", "1%</b> http://WWW.MySite.COM/ ", "%</b>", " ", "mysite.com", 1},
        {"site anywhere inside the link", "1%</b> http://go.example/?u=mysite.com ", "%</b>", " ", "mysite.com", 1},
        {"empty site never matches", "1%</b> http://www.mysite.com/ ", "%</b>", " ", "", 0},
        {"no marker", "http://www.mysite.com/ ", "%</b>", " ", "mysite.com", 0},
        {"empty page", "", "%</b>", " ", "mysite.com", 0},
        {"marker without http: after it", "1%</b> www.mysite.com", "%</b>", " ", "mysite.com", 0},
        {"two markers before one link, the next marker is result 2",
         "1%</b> a 2%</b> http://a.com/ 3%</b> http://www.mysite.com/ ", "%</b>", " ", "mysite.com", 2},
        {"a link without terminator runs to the end", "1%</b> http://a.com/mysite.com", "%</b>", " ", "mysite.com",
         1},
        {"a link without terminator that misses the site", "1%</b> http://a.com/x", "%</b>", " ", "mysite.com", 0},
        {"a line break is an ordinary character", "1%</b> http://a.com/\r\nmysite.com ", "%</b>", " ",
         "mysite.com", 1},
        {"a site cut by a line break is not found", "1%</b> http://www.my\r\nsite.com/ ", "%</b>", " ",
         "mysite.com", 0},
        {"marker case matters", "<a href=\"http://www.mysite.com/\"><b>", "HREF", "<b>", "mysite.com", 0},
        {"scheme in capitals is not seen", "1%</b> HTTP://www.mysite.com/ http://b.com/ ", "%</b>", " ",
         "mysite.com", 0},
        {"text between markers is skipped", "1%</b> http://a.com/ mysite.com 2%</b> http://b.com/ ", "%</b>", " ",
         "mysite.com", 0},
        {"Yahoo", "<li><a HREF=\"http://a.com/\">A</a><b>x</b><li><a HREF=\"http://www.mysite.com/\">M</a><b>",
         "HREF", "<b>", "www.mysite.com", 2},
        {"HotBot", "1. </B><A HREF=\"http://a.com/\">A</A> 99%</font> 2. </B><A HREF=\"http://mysite.com/\">M</A> "
                   "98%</font>",
         ". </B>", "%</font>", "mysite.com", 2},
        {"WebCrawler", "90% </B><A HREF=\"http://a.com/\">A</A> 80% </B><A HREF=\"http://b.com/\">B</A>", "% </B>",
         "</A>", "b.com", 2},
};

// The scan of `page` given to a ResultScan in pieces cut at `cuts`.
int scanInPieces(const ScanCase &c, QByteArrayView page, const QList<qsizetype> &cuts)
{
    // A fresh scan per call, so no state carries over from one cut pattern to the next.
    ResultScan scan;
    // The scan needs start before any feed.
    scan.start(c.marker, c.terminator, QString::fromUtf8(c.site));
    // cuts holds page offsets in rising order, and each piece runs from the previous cut to this
    // one. Cuts {3, 6} on a 10-byte page give pieces of 3, 3 and 4 bytes; a cut at 0 or at the
    // page size gives an empty piece.
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        scan.feed(page.sliced(from, cut - from));
        from = cut;
    }
    // The bytes after the last cut, or the whole page when cuts is empty.
    scan.feed(page.sliced(from));
    // finish gives the result number; as the table shows, a link still open at the end counts as
    // running to the page end.
    return scan.finish();
}

} // namespace

// findrank scans a whole page in one call and must give each case's expected number.
TEST(FindRank, CountsResultLinksUpToTheSite)
{
    for (const ScanCase &c : kScanCases)
        EXPECT_EQ(findrank(QByteArrayView(c.page), c.marker, c.terminator, QString::fromUtf8(c.site)), c.expected)
            << c.name;
}

TEST(FindRank, PiecesGiveTheOutcomeOfTheWholePage)
{
    // Every cut of the page in two, and pieces of a few bytes each: a
    // marker, "http:", a terminator or the site may straddle pieces.
    for (const ScanCase &c : kScanCases) {
        const QByteArrayView page(c.page);
        // Every split is tried, including those at 0 and at the page size, where one piece is
        // empty: a 20-byte page is tried 21 ways.
        for (qsizetype cut = 0; cut <= page.size(); ++cut)
            EXPECT_EQ(scanInPieces(c, page, {cut}), c.expected) << c.name << ", cut at " << cut;
        // Pieces of 1 to 8 bytes: shorter and longer than the texts sought.
        for (qsizetype size = 1; size <= 8; ++size) {
            QList<qsizetype> cuts;
            // Cuts at multiples of size below the page size: size 3 on an 8-byte page gives cuts
            // {3, 6} and pieces of 3, 3 and 2 bytes.
            for (qsizetype at = size; at < page.size(); at += size)
                cuts << at;
            EXPECT_EQ(scanInPieces(c, page, cuts), c.expected) << c.name << ", pieces of " << size;
        }
    }
    // A scan started again forgets the page before.
    ResultScan scan;
    scan.start("%</b>", " ", QStringLiteral("mysite.com"));
    scan.feed("1%</b> http://a.com/ 2%</b> http://www.my");
    scan.start("%</b>", " ", QStringLiteral("mysite.com"));
    // The second page begins with the rest of that site. Kept state would join the two parts into
    // mysite.com as result 2, after a.com. A fresh scan sees no marker before "site.com/" and
    // finds the site at result 1.
    scan.feed("site.com/ 1%</b> http://mysite.com/ ");
    EXPECT_EQ(scan.finish(), 1);
}

TEST(FindRank, PiecesAreNotKept)
{
    // A 4 MB page in pieces of 16 KB: a long run of results, then one link
    // without an end. Only a few bytes are held between pieces.
    QByteArray page;
    // About 2 MB of result lines whose links hold other.example, many times the size of one 16 KB
    // piece.
    while (page.size() < 2 * 1024 * 1024)
        page += "<p>1%</b> <a href=\"http://www.other.example/page.html\">x</a>\r\n";
    // The last link has no terminator and runs 2 MB to the page end, so one open link spans some
    // 128 pieces.
    page += "<p>1%</b> http://www.other.example/" + QByteArray(2 * 1024 * 1024, 'x');
    ResultScan scan;
    scan.start("%</b>", " ", QStringLiteral("www.mysite.com"));
    // The largest heldBytes value seen after any piece.
    qsizetype mostHeld = 0;
    for (qsizetype at = 0; at < page.size(); at += 16384) {
        // std::min trims the last piece to the bytes that are left.
        scan.feed(QByteArrayView(page).sliced(at, std::min<qsizetype>(16384, page.size() - at)));
        mostHeld = std::max(mostHeld, scan.heldBytes());
    }
    EXPECT_EQ(scan.finish(), 0);
    // Under 64 bytes: neither a 16 KB piece nor the 2 MB open link is kept between feeds.
    EXPECT_LT(mostHeld, 64);
}

TEST(FindRank, FoldsOnlyTheLettersAToZ)
{
    // The site and the link are compared byte for byte after A..Z are folded.
    const QByteArray page = QStringLiteral("1%</b> http://www.m\u00fcnchen.de/ ").toUtf8();
    // Only M is folded. The non-ASCII letter is the same UTF-8 byte pair in the page and in the
    // site, so the site is found at result 1.
    EXPECT_EQ(findrank(page, "%</b>", " ", QStringLiteral("M\u00fcnchen.de")), 1);
    // The upper-case form of that letter has other UTF-8 bytes and is not folded, so the scan
    // gives 0.
    EXPECT_EQ(findrank(page, "%</b>", " ", QStringLiteral("M\u00dcnchen.de")), 0);
}

TEST(RankEngines, TableRowsInCheckOrder)
{
    // The engine each table row holds, in the order the rank check takes them.
    const RankEngine order[] = {RankEngine::Infoseek,   RankEngine::Yahoo,  RankEngine::AltaVista,
                                RankEngine::AolNetFind, RankEngine::Lycos,  RankEngine::Excite,
                                RankEngine::HotBot,     RankEngine::WebCrawler};
    // The results per page of each row; each page's start offset grows by this step.
    const int steps[] = {25, 50, 10, 50, 50, 50, 50, 50};
    for (int n = 0; n < kRankEngineCount; ++n) {
        EXPECT_EQ(kRankEngines[n].engine, order[n]);
        EXPECT_EQ(kRankEngines[n].step, steps[n]);
    }
    // One row's marker, checked byte for byte.
    EXPECT_EQ(QByteArray(rankEngineInfo(RankEngine::AolNetFind).marker), QByteArray("geneva,arial\">"));
}

TEST(RankEngines, DepthAndPagesFetched)
{
    const struct {
        const char *text;
        int depth;
    } depths[] = {{"abc", 100}, {"", 100}, {"900", 500}, {"500", 500}, {"0", 0}, {"-50", -50}, {"60", 60}};
    // As these pairs show, rankDepth gives 100 for empty text or text that is not a number, and
    // 500 for any value above 500. It gives 0 and negative values back unchanged.
    for (const auto &d : depths)
        EXPECT_EQ(rankDepth(QString::fromLatin1(d.text)), d.depth) << d.text;

    // Counts the pages a check fetches: starts 0, step, 2 × step and so on, for as long as
    // fetchesPage agrees.
    auto pages = [](RankEngine e, int depth) {
        int n = 0;
        for (int i = 0; fetchesPage(rankEngineInfo(e), i, depth); i += rankEngineInfo(e).step)
            ++n;
        return n;
    };
    // With step 50 and depth 60, starts 0 and 50 are fetched, which is 2 pages. Step 25 fetches 0,
    // 25 and 50, which is 3 pages, and step 10 fetches 6. At depth 0 or below some rows fetch no
    // page, while three rows still fetch one. One of those three fetches 2 pages at depth 51.
    const struct {
        RankEngine engine;
        int depth;
        int pages;
    } cases[] = {
        {RankEngine::Yahoo, 60, 2},      {RankEngine::Infoseek, 60, 3},  {RankEngine::AltaVista, 60, 6},
        {RankEngine::Infoseek, 100, 4},  {RankEngine::AltaVista, 100, 10}, {RankEngine::Yahoo, 500, 10},
        {RankEngine::Infoseek, 0, 0},    {RankEngine::Lycos, -50, 0},    {RankEngine::WebCrawler, 0, 0},
        {RankEngine::AolNetFind, 0, 1},  {RankEngine::Excite, -50, 1},   {RankEngine::HotBot, 0, 1},
        {RankEngine::HotBot, 51, 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pages(c.engine, c.depth), c.pages) << int(c.engine) << " depth " << c.depth;
}

TEST(RankEngines, ProgressCaptions)
{
    // The start is the page's 0-based offset: start 50 with step 50 reads as results 51 to 100,
    // and start 75 with step 25 reads as 76 to 100.
    EXPECT_EQ(progressCaption(rankEngineInfo(RankEngine::Yahoo), 50), QStringLiteral("Checking Yahoo results 51 to 100"));
    EXPECT_EQ(progressCaption(rankEngineInfo(RankEngine::Infoseek), 75),
              QStringLiteral("Checking InfoSeek results 76 to 100"));
    // For this row the engine name in the caption at start 0 differs from the name at later
    // starts.
    EXPECT_EQ(progressCaption(rankEngineInfo(RankEngine::HotBot), 0), QStringLiteral("Checking Hot Bot results 1 to 50"));
    EXPECT_EQ(progressCaption(rankEngineInfo(RankEngine::HotBot), 50),
              QStringLiteral("Checking HotBot results 51 to 100"));
}

TEST(RankEngines, RequestAddresses)
{
    // An opaque token passed as the last argument. Only one row's addresses carry it, as their
    // first path segment.
    const QString T = QStringLiteral("HB7X2K9Q0A1B2C3D4E5F60718293A4B5C6D7E8F9");
    const struct {
        RankEngine engine;
        int start;
        const char *address;
    } cases[] = {
        {RankEngine::Infoseek, 0, "http://h:81/Titles?qt=web+site&lk=ip-noframes&st=1&rf=0&nh=25"},
        {RankEngine::Infoseek, 25, "http://h:81/Titles?qt=web+site&lk=ip-noframes&st=26&rf=0&nh=25"},
        {RankEngine::Yahoo, 0, "http://h:81/search?o=1&p=web+site&d=y&n=50&n=50&n=50&hc=5&hs=952&h=s&b=0"},
        {RankEngine::Yahoo, 50, "http://h:81/search?o=1&p=web+site&d=y&n=50&n=50&n=50&hc=5&hs=952&h=s&b=50"},
        {RankEngine::AltaVista, 0,
         "http://h:81/cgi-bin/query?pg=q&stq=40&what=web&kl=XX&q=web+site&navig0.x=11&navig0.y=12"},
        {RankEngine::AltaVista, 10,
         "http://h:81/cgi-bin/query?pg=q&stq=40&what=web&kl=XX&q=web+site&navig10.x=11&navig10.y=12"},
        {RankEngine::AolNetFind, 0,
         "http://h:81/search.gw?search=web+site&Search=Find%21&look=excite_netfind_us&sorig=rpage&perPage=50"
         "&showSummary=false"},
        {RankEngine::AolNetFind, 50,
         "http://h:81/search.gw?lk=excite_netfind_us&c=web&start=50&showSummary=false&s=web+site&perPage=50"},
        {RankEngine::Lycos, 0,
         "http://h:81/cgi-bin/pursuit?cat=lycos&first=0&maxhits=50&be=2&query=web+site&matchmode=and&results=terse"
         "&adv=1&mtemp=nojava&etemp=error_nojava"},
        {RankEngine::Lycos, 50,
         "http://h:81/cgi-bin/pursuit?cat=lycos&first=50&maxhits=50&be=2&query=web+site&matchmode=and"
         "&results=terse&adv=1&mtemp=nojava&etemp=error_nojava"},
        {RankEngine::Excite, 0,
         "http://h:81/search.gw?search=web+site&Search=Find%21&sorig=rpage&perPage=50&showSummary=false"},
        {RankEngine::Excite, 50, "http://h:81/search.gw?c=web&start=50&showSummary=false&s=web+site&perPage=50"},
        {RankEngine::HotBot, 0,
         "http://h:81/HB7X2K9Q0A1B2C3D4E5F60718293A4B5C6D7E8F9/hResult.html?SM=MC&MT=web+site&DV=7&RG=.com&DC=50"
         "&DE=0&OPs=MDRTP&_v=2&DU=days&SW=web&search.x=25&search.y=11"},
        {RankEngine::HotBot, 50,
         "http://h:81/HB7X2K9Q0A1B2C3D4E5F60718293A4B5C6D7E8F9/hResult.html?DV=7&OPs=MDRTP&MT=web+site&base=0"
         "&DE=0&RG=.com&DC=50&DU=days&_v=2&NUMMOD=0&act.next.x=5&act.next.y=15"},
        {RankEngine::HotBot, 100,
         "http://h:81/HB7X2K9Q0A1B2C3D4E5F60718293A4B5C6D7E8F9/hResult.html?DV=7&OPs=MDRTP&MT=web+site&base=50"
         "&DE=0&RG=.com&DC=50&DU=days&_v=2&NUMMOD=0&act.next.x=5&act.next.y=15"},
        {RankEngine::WebCrawler, 0, "http://h:81/cgi-bin/WebQuery?search=web+site&src=wc_more&perPage=50&start=0"},
        {RankEngine::WebCrawler, 50,
         "http://h:81/cgi-bin/WebQuery?search=web+site&src=wc_more&perPage=50&start=50"},
    };
    // The host is passed without a scheme, and the phrase comes with its blanks already written as
    // "+". Some rows build the first page with other parameters than later pages. Most rows carry
    // the 0-based start as it is. One row carries start + 1 (st=26 at 25), one puts the start into
    // a parameter name (navig10), and one gives the start of the page before (base=50 at 100).
    for (const auto &c : cases)
        EXPECT_EQ(rankRequestAddress(rankEngineInfo(c.engine), QStringLiteral("h:81"), c.start,
                                     QStringLiteral("web+site"), T),
                  QString::fromLatin1(c.address))
            << int(c.engine) << " at " << c.start;
}

TEST(RankEngines, PhraseIsPercentEncodedInTheAddress)
{
    const struct {
        const char *phrase;
        const char *query;
    } cases[] = {
        {"three+word+phrase", "three+word+phrase"}, // blanks written back as "+"
        {"rock+&+roll", "rock+%26+roll"},            // "&" does not split the query
        {"c#+tips", "c%23+tips"},                    // "#" does not cut it
        {"caf\xc3\xa9", "caf%C3%A9"},                // UTF-8 bytes
        {"typed later", "typed%20later"},            // a blank typed during a check
        {"a/b?c=d%", "a%2Fb%3Fc%3Dd%25"},
        {"", ""},
    };
    // The phrase goes into this row's p parameter, with an empty token.
    const RankEngineInfo &yahoo = rankEngineInfo(RankEngine::Yahoo);
    // Letters, digits and "+" stay as they are. "&", "#", "/", "?", "=", "%" and a blank are
    // percent-encoded, and UTF-8 bytes are written in upper-case hex. An empty phrase leaves p
    // empty.
    for (const auto &c : cases)
        EXPECT_EQ(rankRequestAddress(yahoo, QStringLiteral("h"), 0, QString::fromUtf8(c.phrase), QString()),
                  QStringLiteral("http://h/search?o=1&p=") + QLatin1String(c.query)
                      + QStringLiteral("&d=y&n=50&n=50&n=50&hc=5&hs=952&h=s&b=0"))
            << c.phrase;
}

TEST(SiteSearch, ResultPageAddresses)
{
    const struct {
        RankEngine engine;
        const char *text;
        const char *address;
    } cases[] = {
        {RankEngine::Infoseek, "www.my site.com", "http://b/Titles?col=WW&qt=url%3Awww.my+site.com&lk=ip-noframes"},
        {RankEngine::Yahoo, "web site", "http://b/search?p=web+site"},
        {RankEngine::AltaVista, "web site", "http://b/cgi-bin/query?pg=q&what=web&kl=XX&q=web+site"},
        {RankEngine::AolNetFind, "web site", "http://b/search.gw?search=web+site&lk=excite_netfind_us"},
        {RankEngine::Lycos, "web site",
         "http://b/cgi-bin/pursuit?etemp=error_nojava&mtemp=nojava&adv=1&cat=lycos&npl=matchmode%3Dand%26adv%3D1"
         "&query=web+site"},
        {RankEngine::Excite, "web site", "http://b/search.gw?trace=a&search=web+site"},
        {RankEngine::HotBot, "web site",
         "http://b/hResult.html/?SM=MC&MT=web+site&DV=7&RG=.com&DC=10&DE=2&OPs=MDRTP&_v=2&DU=days&SW=web"
         "&search.x=20&search.y=9"},
        {RankEngine::WebCrawler, "web site", "http://b/cgi-bin/WebQuery?searchText=web+site"},
        {RankEngine::Yahoo, "", "http://b/search?p="},
        {RankEngine::Yahoo, "rock & roll #1", "http://b/search?p=rock+%26+roll+%231"},
        {RankEngine::Yahoo, "caf\xc3\xa9", "http://b/search?p=caf%C3%A9"},
        {RankEngine::Yahoo, "c++", "http://b/search?p=c++"},
    };
    // Here the text comes as typed. Blanks become "+", a typed "+" stays "+" (as in "c++"), and
    // "&" and "#" are percent-encoded. Each row adds its own fixed parameters, and one row writes
    // the text after "url:", encoded as url%3A.
    for (const auto &c : cases)
        EXPECT_EQ(resultPageAddress(c.engine, QStringLiteral("b"), QString::fromUtf8(c.text)),
                  QString::fromLatin1(c.address))
            << int(c.engine) << " " << c.text;
}
