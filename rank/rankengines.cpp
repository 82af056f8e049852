/*
 * Holds the rank engine table and looks engines up in it. The table is built at compile time, and
 * the static_asserts check that row i describes engine i and that the settings have one rank host
 * per row, so rankEngineInfo and the host lookups can index by the enum value directly.
 */
#include "rank/rankengines.h"

#include "frame/implsettings.h"

// Rows that page with one query keep firstRequest and laterRequest equal; AolNetFind, Excite and
// HotBot set firstPageAlways and use a different query for the first page. Every step is 50 except
// InfoSeek's 25 and Alta Vista's 10.
constexpr std::array<RankEngineInfo, kRankEngineCount> kRankEngines = {{
    {RankEngine::Infoseek, 25, false, "Checking InfoSeek results ", "Checking InfoSeek results ",
     "Checked InfoSeek", "%</b>", " ",
     "/Titles?qt={p}&lk=ip-noframes&st={i+1}&rf=0&nh=25",
     "/Titles?qt={p}&lk=ip-noframes&st={i+1}&rf=0&nh=25"},
    {RankEngine::Yahoo, 50, false, "Checking Yahoo results ", "Checking Yahoo results ", "Checked Yahoo",
     "HREF", "<b>",
     "/search?o=1&p={p}&d=y&n=50&n=50&n=50&hc=5&hs=952&h=s&b={i}",
     "/search?o=1&p={p}&d=y&n=50&n=50&n=50&hc=5&hs=952&h=s&b={i}"},
    {RankEngine::AltaVista, 10, false, "Checking Alta Vista results ", "Checking Alta Vista results ",
     "Checked Alta Vista", "<dt><font size=-1><b>", " ",
     "/cgi-bin/query?pg=q&stq=40&what=web&kl=XX&q={p}&navig{i}.x=11&navig{i}.y=12",
     "/cgi-bin/query?pg=q&stq=40&what=web&kl=XX&q={p}&navig{i}.x=11&navig{i}.y=12"},
    {RankEngine::AolNetFind, 50, true, "Checking NetFind results ", "Checking NetFind results ",
     "Checked AOL Net Find", "geneva,arial\">", " ",
     "/search.gw?search={p}&Search=Find%21&look=excite_netfind_us&sorig=rpage&perPage=50&showSummary=false",
     "/search.gw?lk=excite_netfind_us&c=web&start={i}&showSummary=false&s={p}&perPage=50"},
    {RankEngine::Lycos, 50, false, "Checking Lycos results ", "Checking Lycos results ", "Checked Lycos",
     "%]", " ",
     "/cgi-bin/pursuit?cat=lycos&first={i}&maxhits=50&be=2&query={p}&matchmode=and&results=terse&adv=1"
     "&mtemp=nojava&etemp=error_nojava",
     "/cgi-bin/pursuit?cat=lycos&first={i}&maxhits=50&be=2&query={p}&matchmode=and&results=terse&adv=1"
     "&mtemp=nojava&etemp=error_nojava"},
    {RankEngine::Excite, 50, true, "Checking Excite results ", "Checking Excite results ", "Checked Excite",
     "% </B></FONT>", " ",
     "/search.gw?search={p}&Search=Find%21&sorig=rpage&perPage=50&showSummary=false",
     "/search.gw?c=web&start={i}&showSummary=false&s={p}&perPage=50"},
    {RankEngine::HotBot, 50, true, "Checking Hot Bot results ", "Checking HotBot results ", "Checked Hot Bot",
     ". </B>", "%</font>",
     "/{T}/hResult.html?SM=MC&MT={p}&DV=7&RG=.com&DC=50&DE=0&OPs=MDRTP&_v=2&DU=days&SW=web"
     "&search.x=25&search.y=11",
     "/{T}/hResult.html?DV=7&OPs=MDRTP&MT={p}&base={i-50}&DE=0&RG=.com&DC=50&DU=days&_v=2&NUMMOD=0"
     "&act.next.x=5&act.next.y=15"},
    {RankEngine::WebCrawler, 50, false, "Checking WC results ", "Checking WC results ", "Checked Web Crawler",
     "% </B>", "</A>",
     "/cgi-bin/WebQuery?search={p}&src=wc_more&perPage=50&start={i}",
     "/cgi-bin/WebQuery?search={p}&src=wc_more&perPage=50&start={i}"},
}};

namespace {

// Row i is engine i, whose hosts are the settings' rankHosts[i] and browseHosts[i].
constexpr bool rowsInEngineOrder()
{
    // A plain loop in a constexpr function, so the check runs at compile time; any row out of
    // place stops the build through the static_assert below.
    for (std::size_t i = 0; i < kRankEngines.size(); ++i)
        if (kRankEngines[i].engine != static_cast<RankEngine>(i))
            return false;
    return true;
}
static_assert(rowsInEngineOrder(), "the rank engine table is out of the engines' order");
// Ties the table to kRankHostCount from the settings; adding an engine needs an enum value, a row
// here and a host entry together.
static_assert(kRankHostCount == kRankEngines.size(), "the rank hosts and the rank engine table differ in size");

} // namespace

// No range check: the static_asserts make every RankEngine value index its own row, for example
// AltaVista (2) gives the row with a step of 10.
const RankEngineInfo &rankEngineInfo(RankEngine engine) { return kRankEngines[static_cast<size_t>(engine)]; }
