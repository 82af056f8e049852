#include "rank/sitesearch.h"
#include "platform/base/escape.h"

namespace {

// One engine's address pieces; the encoded text goes between them, and an empty tail adds nothing.
struct ResultPage {
    const char *before; // path and query up to the text
    const char *after;  // what follows the text
};

// In the order of RankEngine.
constexpr ResultPage kResultPages[kRankEngineCount] = {
    {"/Titles?col=WW&qt=url%3A", "&lk=ip-noframes"},
    {"/search?p=", ""},
    {"/cgi-bin/query?pg=q&what=web&kl=XX&q=", ""},
    {"/search.gw?search=", "&lk=excite_netfind_us"},
    {"/cgi-bin/pursuit?etemp=error_nojava&mtemp=nojava&adv=1&cat=lycos&npl=matchmode%3Dand%26adv%3D1&query=", ""},
    {"/search.gw?trace=a&search=", ""},
    {"/hResult.html/?SM=MC&MT=", "&DV=7&RG=.com&DC=10&DE=2&OPs=MDRTP&_v=2&DU=days&SW=web&search.x=20&search.y=9"},
    {"/cgi-bin/WebQuery?searchText=", ""},
};

} // namespace

QString resultPageAddress(RankEngine engine, const QString &browseHost, const QString &text)
{
    // The enum's value indexes the table directly, so kResultPages must keep RankEngine's order.
    const ResultPage &page = kResultPages[static_cast<int>(engine)];
    QString t = text;
    // Blanks become "+" before encoding; percentEncode keeps "+", so it reaches the address as the
    // blank's sign.
    t.replace(QLatin1Char(' '), QLatin1Char('+'));
    return QStringLiteral("http://") + browseHost + QLatin1String(page.before) + percentEncode(t)
           + QLatin1String(page.after);
}
