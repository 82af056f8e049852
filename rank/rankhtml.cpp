/*
 * Builds the HTML ranking report as a list of lines: a heading with the escaped name, a table of
 * date, time, site, key phrase and depth, then one row per ticked engine in the order of
 * data.rows, an optional footnote and a footer linking the address. Some tags are split across two
 * elements, so the lines must be joined with a separator.
 */
#include "rank/rankhtml.h"
#include "platform/base/escape.h"

QString rankHtmlLabel(RankEngine engine)
{
    // One label per RankEngine value in enum order, since the engine is cast to an index; the
    // asterisk on the Yahoo label points at the footnote added below.
    static const char *const labels[kRankEngineCount] = {
        "InfoSeek", "Yahoo*", "Alta Vista", "AOL Net Find", "Lycos", "Excite", "Hot Bot", "Web Crawler",
    };
    return QLatin1String(labels[static_cast<int>(engine)]);
}

QStringList rankHtmlLines(const RankReport &data)
{
    // The name and address are escaped once and reused in the title, the heading and the footer.
    const QString name = htmlEscape(data.name);
    const QString url = htmlEscape(data.address);
    QStringList l;
    // Each << adds one output line; the head, the body and the centred div all open in this first
    // line.
    l << QStringLiteral("<html> <head> <title>") + name
             + QStringLiteral(" Ranking Report</title></head> <body bgcolor=\"#000000\"> <div align=\"center\">");
    l << QStringLiteral("<p align=\"center\"><big><em><strong><big><big><big><font color=\"#0000FF\" "
                        "face=\"Arial\">- </font><font color=\"#FF0000\" face=\"Arial\">");
    l << name
             + QStringLiteral("</font><font color=\"#0000FF\" face=\"Arial\"> "
                              "-</big></big></big></strong></em></big><br>");
    // The letters are spaced with &nbsp; so the words show spread out; splitting them over two
    // elements only adds a line break in the output.
    l << QStringLiteral("<font face=\"Arial\" color=\"#FFFFFF\"><strong>r&nbsp; a&nbsp; n&nbsp; k&nbsp; i");
    l << QStringLiteral("&nbsp; n&nbsp; g&nbsp;&nbsp;&nbsp;&nbsp; r&nbsp; e&nbsp; p&nbsp; o&nbsp; r&nbsp; "
                        "t</strong></font></p>");
    // The table's start tag ends inside this element and continues in the next, whose attributes
    // begin without a leading space, so the lines must be joined with whitespace for the
    // attributes to stay apart.
    l << QStringLiteral("<table border=\"4\" width=\"521\" bordercolor=\"#000080\" bordercolorlight=\"#0000FF\"");
    l << QStringLiteral("bordercolordark=\"#000080\" cellspacing=\"0\">");
    // Date.
    l << QStringLiteral("<tr>");
    l << QStringLiteral("<td bgcolor=\"#400080\" width=\"138\"><em><font face=\"Arial\" "
                        "color=\"#FFFFFF\">Date:</font></em></td>");
    // The Date and Time cells span two columns so they line up with the Depth row, which has three
    // cells.
    l << QStringLiteral("<td bgcolor=\"#400080\" colspan=\"2\" width=\"375\"><font color=\"#FFFF80\" "
                        "face=\"Arial\">")
             + data.date + QStringLiteral("</font></td>");
    l << QStringLiteral("</tr>");
    // Time.
    l << QStringLiteral("<tr>");
    l << QStringLiteral("<td bgcolor=\"#400080\" width=\"138\"><font face=\"Arial\" "
                        "color=\"#FFFFFF\">Time:</font></td>");
    l << QStringLiteral("<td bgcolor=\"#400080\" colspan=\"2\" width=\"375\"><font face=\"Arial\" "
                        "color=\"#FFFF80\">")
             + data.time;
    l << QStringLiteral("</font></td>");
    l << QStringLiteral("</tr>");
    // Site.
    l << QStringLiteral("<tr>");
    l << QStringLiteral("<td bgcolor=\"#400080\" width=\"138\"><font face=\"Arial\" "
                        "color=\"#FFFFFF\">Website searched for:</font></td>");
    l << QStringLiteral("<td bgcolor=\"#400080\" colspan=\"2\" width=\"375\"><font face=\"Arial\" "
                        "color=\"#FFFF80\">")
             + htmlEscape(data.site) + QStringLiteral("</font></td>");
    l << QStringLiteral("</tr>");
    // Key phrase.
    l << QStringLiteral("<tr>");
    l << QStringLiteral("<td bgcolor=\"#400080\" width=\"138\"><font face=\"Arial\" "
                        "color=\"#FFFFFF\">using keywords:</font></td>");
    l << QStringLiteral("<td bgcolor=\"#400080\" colspan=\"2\" width=\"375\"><font color=\"#FFFF80\" "
                        "face=\"Arial\">")
             + htmlEscape(data.phrase);
    l << QStringLiteral("</font></td>");
    l << QStringLiteral("</tr>");
    // Depth.
    l << QStringLiteral("<tr>");
    l << QStringLiteral("<td bgcolor=\"#400080\" width=\"138\"><font face=\"Arial\" "
                        "color=\"#FFFFFF\">Looked in top</font></td>");
    // The depth sits in the middle column between "Looked in top" and "results", reading for
    // example "Looked in top 100 results".
    l << QStringLiteral("<td bgcolor=\"#400080\" width=\"143\"><font color=\"#FFFF80\" face=\"Arial\">")
             + htmlEscape(data.depth) + QStringLiteral("</font></td>");
    l << QStringLiteral("<td bgcolor=\"#400080\" width=\"228\"><font face=\"Arial\" "
                        "color=\"#FFFFFF\">results</font></td>");
    l << QStringLiteral("</tr>");
    l << QStringLiteral("</table>");
    l << QStringLiteral("</center></div>");
    l << QStringLiteral("<p align=\"center\"><font face=\"Arial\" color=\"#FFFFFF\"><strong>r&nbsp; e&nbsp; "
                        "s&nbsp; u");
    l << QStringLiteral("&nbsp; l&nbsp; t&nbsp; s&nbsp; :</strong></font></p>");
    l << QStringLiteral("<div align=\"center\"><center>");
    l << QStringLiteral("<table border=\"4\" width=\"522\" bordercolor=\"#000080\" bordercolorlight=\"#0000FF\"");
    l << QStringLiteral("bordercolordark=\"#000080\" cellspacing=\"0\">");
    // Heading row.
    l << QStringLiteral("<tr>");
    l << QStringLiteral("<td bgcolor=\"#000000\" width=\"212\"><font face=\"Arial\" "
                        "color=\"#FFFF00\"><strong>Engine</strong></font></td>");
    l << QStringLiteral("<td bgcolor=\"#000000\" width=\"235\"><font face=\"Arial\" "
                        "color=\"#FFFF00\"><strong>Position</strong></font></td>");
    l << QStringLiteral("</tr>");
    // Set only inside the loop, so the footnote appears when the Yahoo row is ticked, not merely
    // when it is listed in data.rows.
    bool yahooTicked = false;
    for (const RankRow &row : data.rows) {
        // Unticked rows are left out of the table, so a report with nothing ticked has only the
        // heading row.
        if (!row.ticked)
            continue;
        if (row.engine == RankEngine::Yahoo)
            yahooTicked = true;
        l << QStringLiteral("<tr>");
        l << QStringLiteral("<td bgcolor=\"#400080\" width=\"212\"><font face=\"Arial\" color=\"#FFFFFF\">")
                 + rankHtmlLabel(row.engine) + QStringLiteral("</font></td>");
        // A position above zero is printed as the number, for example 37 gives "37"; 0 (not found
        // or never checked) gives "Not Found".
        l << QStringLiteral("<td bgcolor=\"#400080\" width=\"235\"><font face=\"Arial\" color=\"#FFFF80\">")
                 + (row.position > 0 ? QString::number(row.position) : QStringLiteral("Not Found"))
                 + QStringLiteral("</font></td>");
        l << QStringLiteral("</tr>");
    }
    l << QStringLiteral("</table>");
    l << QStringLiteral("</center></div></div></div>");
    if (yahooTicked) {
        l << QStringLiteral("<p align=\"center\"><font color=\"#FFFFFF\"><small><font face=\"Arial\"><small>*Yahoo "
                            "uses Alta Vista for some searches.");
        l << QStringLiteral("If your site was not found in Yahoo, the actual Yahoo result might be the same as "
                            "Alta Vista.");
        l << QStringLiteral("</small></font>");
    }
    l << QStringLiteral("<p align=\"center\"><font color=\"#FFFFFF\"><small><font face=\"Arial\"><small>Report "
                        "Generated");
    // This element ends with an open "<font" whose color attribute starts the next element, the
    // same split as in the tables.
    l << QStringLiteral("by </small></font><em><font color=\"#FF0000\"><strong>") + name
             + QStringLiteral("</strong></font></em> -<font");
    l << QStringLiteral("color=\"#FFFF00\"> <a href=\"") + url + QStringLiteral("\">") + url
             + QStringLiteral("</font></a></p>");
    l << QStringLiteral("</font></small>");
    l << QStringLiteral("<p align=\"center\"><font face=\"Arial\" color=\"#FFFF00\"><small>&nbsp;</small></font></p>");
    l << QStringLiteral("</body>");
    l << QStringLiteral("</html>");
    return l;
}
