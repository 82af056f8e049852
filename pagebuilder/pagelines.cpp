/*
 * Builds the Page Builder's entry page as a list of text lines for the caller to write.
 * pageKeywordList and pageKeywordText join the sixteen keywords in two ways: a comma-separated
 * list, and a running text with the title and description in front. pageLines escapes each field
 * once at the start. It then emits the head with its meta tags and the optional forwarding script,
 * and a body of two tables that show the title, the description and the keyword text. A footer
 * links to the maker's home page. The lines come in a fixed order, and the header's line counts
 * depend on that order.
 */
#include "pagebuilder/pagelines.h"
#include "platform/base/escape.h"
#include "platform/base/textfile.h"

namespace {

// kTableOpen leaves its tag open and kTableColours closes it. The two are always emitted as
// consecutive lines, and the line break between them separates the attributes.
const QString kTableOpen = QStringLiteral(
    "<table border=\"4\" width=\"70%\" cellspacing=\"0\" cellpadding=\"0\" bordercolor=\"#000080\"");
const QString kTableColours = QStringLiteral("bordercolorlight=\"#0000C6\" bordercolordark=\"#000080\">");

} // namespace

// keywords always holds 16 entries, so the result always has 15 ", " separators. For example, K1
// "a", K2 "b" and the rest empty give "a, b" followed by fourteen more ", ".
QString pageKeywordList(const PageFields &fields)
{
    QString out = fields.keywords[0];
    for (size_t i = 1; i < fields.keywords.size(); ++i)
        out += QStringLiteral(", ") + fields.keywords[i];
    return out;
}

// With title "Shop", description "Tools" and every keyword empty, this gives "Shop Tools" followed
// by sixteen blanks.
QString pageKeywordText(const PageFields &fields)
{
    QString out = fields.title + QLatin1Char(' ') + fields.description;
    for (const QString &k : fields.keywords)
        out += QLatin1Char(' ') + k;
    return out;
}

QStringList pageLines(const PageFields &fields, const QString &makerHomePage)
{
    // Each field is escaped once, here, and the escaped copies are used everywhere below. The
    // home-page address gets two forms: u for href attributes and uScript for the quoted string
    // inside the script.
    const QString t = htmlEscape(fields.title);
    const QString d = htmlEscape(fields.description);
    const QString u = htmlEscape(fields.homePage);
    const QString uScript = jsStringEscape(fields.homePage);
    // The joined strings are escaped after joining; the ", " and blank separators carry nothing
    // that escaping changes.
    const QString keywordList = htmlEscape(pageKeywordList(fields));
    const QString keywordText = htmlEscape(pageKeywordText(fields));
    // Takes a 1-based keyword number, matching the K1 .. K16 naming; k(1) reads keywords[0].
    auto k = [&](int n) { return htmlEscape(fields.keywords[size_t(n - 1)]); };

    QStringList l;
    l << QStringLiteral("<html>")
      << QStringLiteral("<head><scrolling=\"no\">")
      << QStringLiteral("<META name=\"description\" content=\"") + d + QStringLiteral("\">")
      << QStringLiteral("<META name=\"keywords\" content=\"") + keywordList + QStringLiteral("\">")
      << QStringLiteral("<TITLE>") + t + QStringLiteral("</TITLE>");
    // Both branches of the script's browser test set window.location to the same address, so every
    // browser that runs the script is forwarded.
    if (fields.forward) {
        l << QStringLiteral("<script language=\"JavaScript\">")
          << QStringLiteral("bName = navigator.appName;")
          << QStringLiteral("if (bName == \"Netscape\" )")
          << QStringLiteral("window.location=\"") + uScript + QStringLiteral("\";")
          << QStringLiteral("else")
          << QStringLiteral("window.location=\"") + uScript + QStringLiteral("\"")
          << QStringLiteral("</script>");
    }
    // The hidden input's name carries K1 to K3 and its value K4 to K6, each group joined by ", ".
    l << QStringLiteral("</head>")
      << QStringLiteral("<body bgcolor=\"#000000\">")
      << QStringLiteral("<div align=\"center\"><center>")
      << QStringLiteral("<!-- ") + t + QStringLiteral(" -->")
      << QStringLiteral("<input type=\"hidden\" name=\"") + k(1) + QStringLiteral(", ") + k(2) + QStringLiteral(", ")
             + k(3) + QStringLiteral("\"value=\"") + k(4) + QStringLiteral(", ") + k(5) + QStringLiteral(", ") + k(6)
             + QStringLiteral("\">")
      << kTableOpen << kTableColours
      << QStringLiteral("<tr>")
      << QStringLiteral("<td width=\"100%\" bgcolor=\"#000066\"><h1 align=\"center\"><font color=\"#000066\" "
                        "face=\"Arial\"><small><small><small><small><small><small>")
      << keywordText + QStringLiteral("<br>")
      << QStringLiteral("</small></small></small></small></small></small></font><font color=\"#FFFF00\" "
                        "face=\"Arial\">") + t + QStringLiteral("</font></h1>");
    // An empty image name adds no line, and a non-empty one adds exactly one; the image's alt text
    // is the description.
    if (!fields.image.isEmpty())
        l << QStringLiteral("<p align=\"center\"><img src=\"") + htmlEscape(fields.image) + QStringLiteral("\" alt=\"")
                 + d + QStringLiteral("\">");
    // The forwarding block is four lines against the plain block's three. Together with the seven
    // script lines, that makes the 51 lines of a forwarding page against 43.
    if (fields.forward) {
        l << QStringLiteral("<BR><BR><p align=\"center\"><font face=\"Arial\" color=\"#C0C0C0\"><strong><BR>LJava "
                            "Script Loading. Please")
          << QStringLiteral("wait.</strong></font><br>")
          << QStringLiteral("<font face=\"Arial\" color=\"#FFFF00\"><a href=\"") + u + QStringLiteral("\">Click here</a> </font>")
          << QStringLiteral("<font face=\"Arial\" color=\"#C0C0C0\">if you do not have a java compliant browser</font></p>");
    } else {
        l << QStringLiteral("<BR><BR>")
          << QStringLiteral("<font face=\"Arial\" color=\"#FFFFFF\"><B><CENTER><a href=\"") + u
                 + QStringLiteral("\">Click here</a> </font>")
          << QStringLiteral("<font face=\"Arial\" color=\"#FFFFFF\">to enter</B></CENTER></font></p>");
    }
    // The second table repeats the escaped keyword text three times under the description. Its tag
    // is opened by the same pair of lines as the first table.
    l << QStringLiteral("<p align=\"center\">&nbsp;</td>")
      << QStringLiteral("</tr>")
      << QStringLiteral("</table>")
      << QStringLiteral("</center></div><div align=\"center\"><center>")
      << kTableOpen << kTableColours
      << QStringLiteral("<tr>")
      << QStringLiteral("<td width=\"100%\" bgcolor=\"#000066\"><h1 align=\"center\"><small><font face=\"Arial\"")
      << QStringLiteral("color=\"#FFFFFF\"><small>") + d + QStringLiteral("</small></font></small></h1>")
      << QStringLiteral("<p align=\"center\"><small><small><small><small><font color=\"#000066\" face=\"Arial\">")
      << keywordText + QStringLiteral(" ")
      << keywordText + QStringLiteral(" ")
      << keywordText + QStringLiteral("</font></td>")
      << QStringLiteral("</small></small></small></small></tr>")
      << QStringLiteral("</table>")
      << QStringLiteral("</center></div>")
      << QStringLiteral("<BR><BR><BR><BR>")
      << QStringLiteral("<p align=\"center\"><font face=\"Arial\" color=\"#FFFF00\"><small><small>Page generated "
                        "by</font><font")
      << QStringLiteral("face=\"Arial\" color=\"#00FFFF\"> </font><font face=\"Arial\" color=\"#FF0000\"><em><strong>"
                        "Vexlor</strong></em></font><font")
      << QStringLiteral("face=\"Arial\" color=\"#00FFFF\"> </font><font face=\"Arial\" color=\"#FFFF00\">- Search Engine")
      << QStringLiteral("Submission Software by</font><a href=\"") + htmlEscape(makerHomePage)
             + QStringLiteral("\"><font face=\"Arial\"")
      << QStringLiteral("color=\"#00FFFF\"> Zentrova</small></small></font></a></p>")
      << QStringLiteral("</body>")
      << QStringLiteral("</html>");
    // The list is returned unwritten; line endings and the byte-order mark are left to the writer.
    return l;
}
