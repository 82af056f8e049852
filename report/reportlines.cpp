/*
 * Builds the report texts as lists of lines: the plain-text submission and rank reports, their
 * mail-body forms, and the HTML pages of both. The text and mail forms share submissionRows and
 * rankRows, whose forMail flag picks the few lines that differ; mailBody then drops their first
 * two rows, puts its own title line and the custom message before the rest, and adds a footer.
 * HTML rows come from templates whose %1 and %2 are filled by row and rowLines, the callers
 * escaping the values they pass.
 */
#include "report/reportlines.h"

#include "platform/base/escape.h"
#include "platform/base/exceptions.h"
#include "platform/base/textfile.h"

#include <QFileInfo>

namespace {

// Both rules are 65 characters wide.
const QString kEqualsRule(65, QLatin1Char('='));
const QString kDashRule(65, QLatin1Char('-'));

// A labelled line: the label padded with blanks to 21 characters, ": ", the value.
QString labelled(const char *label, const QString &value)
{
    return QString::fromLatin1(label).leftJustified(21, QLatin1Char(' ')) + QStringLiteral(": ") + value;
}

QString count(qsizetype n) { return QString::number(n); }

// Rows 1 to 41 of the text submission report; the mail body spells one note
// line differently.
QStringList submissionRows(const SubmissionReport &r, bool forMail)
{
    QStringList out;
    // The first rule and the title are the two rows mailBody drops.
    out << kEqualsRule << r.name + QStringLiteral(" Submission Report") << kEqualsRule;
    out << labelled("Date", r.date);
    out << labelled("Submission Started", r.started);
    out << labelled("Submission Completed", r.completed);
    out << labelled("Engine Total", count(r.succeeded.size() + r.failed.size()));
    out << labelled("Success Count", count(r.succeeded.size()));
    out << labelled("Faliure Count", count(r.failed.size()));
    out << kEqualsRule;
    out << labelled("Web Page", r.site);
    out << labelled("Title", r.title);
    out << labelled("Category", r.category);
    out << labelled("Description", r.description);
    // Keywords are joined with single blanks.
    out << labelled("Keywords", r.keywords.join(QLatin1Char(' ')));
    // Two empty lines separate the head from each engine section.
    out << kEqualsRule << QString() << QString();
    out << kDashRule << count(r.succeeded.size()) + QStringLiteral(" Successful Submissions...") << kDashRule
        << QString();
    // Each succeeded entry is one line as it stands; an empty list leaves only the empty line
    // between the framed heading and the notes.
    out << r.succeeded;
    out << QString() << kDashRule;
    out << QStringLiteral("*Many directories and engines take weeks to add your submission.");
    out << QStringLiteral("*Many directories have limited capacity and may be full.");
    out << kEqualsRule << QString() << QString();
    out << kDashRule << count(r.failed.size()) + QStringLiteral(" Unsuccessful Submissions...") << kDashRule
        << QString();
    out << r.failed;
    out << QString() << kDashRule;
    out << QStringLiteral("Submission failures can be the result of many variables,");
    // The forMail flag picks which of the two texts goes out; every other line is the same in both
    // forms.
    out << (forMail ? QStringLiteral("inclduding a down site, heavy traffic, poor connections,")
                    : QStringLiteral("including a down site, heavy traffic, poor connections,"));
    out << QStringLiteral("sites being moved, etc.");
    out << kEqualsRule;
    return out;
}

// Rows 1 to 21 of the text rank report; the mail body's key phrase label has
// no colon after "Keywords".
QStringList rankRows(const RankReport &r, bool forMail)
{
    QStringList out;
    out << kEqualsRule << r.name + QStringLiteral(" Site Ranking Report") << kEqualsRule;
    out << labelled("Date", r.date);
    out << labelled("Time", r.time);
    out << kEqualsRule;
    out << labelled("Website Searched For", r.site);
    // The text form's label ends in a colon and the mail form's does not; labelled adds ": " after
    // either.
    out << (forMail ? labelled("Using Keywords", r.phrase) : labelled("Using Keywords:", r.phrase));
    // The depth is text, so this reads e.g. "100 Results".
    out << labelled("Searched in top", r.depth + QStringLiteral(" Results"));
    out << kEqualsRule;
    out << QStringLiteral("Results:") << kDashRule;
    out << QStringLiteral("Engine                Position") << kDashRule;
    // Only ticked engines get a line, in the order of r.rows; with none ticked, only the empty
    // line follows the heading's rule.
    for (const RankRow &row : r.rows)
        if (row.ticked)
            out << textRankLine(row);
    out << QString() << kDashRule;
    // The Yahoo note is written whether or not Yahoo was ticked.
    out << QStringLiteral("* Yahoo defaults to Alta Vista for some searches.  For this");
    out << QStringLiteral("reason, if your entry is not found in Yahoo, the true Yahoo");
    out << QStringLiteral("search results may be found in the Alta Vista search results.");
    out << kEqualsRule;
    return out;
}

// The mail body around a report's lines from row 3 on.
QStringList mailBody(const QStringList &customMessage, const QString &titleLine, const QStringList &rows,
                     const QString &name, const QString &address)
{
    // The custom message comes first, then two empty lines and the mail's own title line in place
    // of the report's.
    QStringList out = customMessage;
    out << QString() << QString() << titleLine;
    // mid(2) drops the first rule and the report's title, so the body goes on from the rule below
    // the title.
    out << rows.mid(2);
    out << QString() << QString() << QString();
    // The footer repeats the report's name and address as they stand, without escaping.
    out << QStringLiteral("Site Submissions by ") + name;
    out << address;
    return out;
}

// Single-line rows of the submission report's tables: %1 takes the label, %2 the value.
const char *const kValueRow =
    "<tr> <td bgcolor=\"#400080\"><em><font face=\"Arial\" color=\"#FFFFFF\">%1</font></em></td> "
    "<td bgcolor=\"#400080\"><font face=\"Arial\" color=\"#FFFF80\">%2</font></td> </tr>";
const char *const kSiteRow =
    "<tr> <td bgcolor=\"#400080\"><font face=\"Arial\" color=\"#FFFFFF\">%1</font></td> "
    "<td bgcolor=\"#400080\"><font color=\"#FFFF80\" face=\"Arial\">%2</font></td> </tr>";

// Fills a row template; the value is put in as it is (already escaped).
QString row(const char *templ, const QString &label, const QString &value)
{
    QString line = QString::fromLatin1(templ);
    // Every "%1" is replaced; the labels passed in are fixed texts.
    line.replace(QStringLiteral("%1"), label);
    // The value goes in last, so that a "%1" it holds stays text.
    return line.replace(QStringLiteral("%2"), value);
}

// Fills a row template of several lines ("\n" between them), line by line.
QStringList rowLines(const char *templ, const QString &label, const QString &value)
{
    // Each template line is filled on its own, so the result keeps the template's line count; the
    // Latin-1 round trip is lossless, as the line came from Latin-1.
    QStringList lines = QString::fromLatin1(templ).split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = row(line.toLatin1().constData(), label, value);
    return lines;
}

// The rank report's rows: the head table's label and value cells (the label
// in italics or not, the value's font attributes in either order, its end on
// the same line or the next), the depth row, and a result row.
const char *const kRankItalicRow =
    "<tr>\n"
    "<td bgcolor=\"#400080\" width=\"138\"><em><font face=\"Arial\" color=\"#FFFFFF\">%1</font></em></td>\n"
    "<td bgcolor=\"#400080\" colspan=\"2\" width=\"375\"><font color=\"#FFFF80\" face=\"Arial\">%2</font></td>\n"
    "</tr>";
const char *const kRankPlainRow =
    "<tr>\n"
    "<td bgcolor=\"#400080\" width=\"138\"><font face=\"Arial\" color=\"#FFFFFF\">%1</font></td>\n"
    "<td bgcolor=\"#400080\" colspan=\"2\" width=\"375\"><font face=\"Arial\" color=\"#FFFF80\">%2</font></td>\n"
    "</tr>";
const char *const kRankPlainRowEndBelow =
    "<tr>\n"
    "<td bgcolor=\"#400080\" width=\"138\"><font face=\"Arial\" color=\"#FFFFFF\">%1</font></td>\n"
    "<td bgcolor=\"#400080\" colspan=\"2\" width=\"375\"><font face=\"Arial\" color=\"#FFFF80\">%2\n"
    "</font></td>\n"
    "</tr>";
const char *const kRankSwappedRowEndBelow =
    "<tr>\n"
    "<td bgcolor=\"#400080\" width=\"138\"><font face=\"Arial\" color=\"#FFFFFF\">%1</font></td>\n"
    "<td bgcolor=\"#400080\" colspan=\"2\" width=\"375\"><font color=\"#FFFF80\" face=\"Arial\">%2\n"
    "</font></td>\n"
    "</tr>";
const char *const kRankDepthRow =
    "<tr>\n"
    "<td bgcolor=\"#400080\" width=\"138\"><font face=\"Arial\" color=\"#FFFFFF\">%1</font></td>\n"
    "<td bgcolor=\"#400080\" width=\"143\"><font color=\"#FFFF80\" face=\"Arial\">%2</font></td>\n"
    "<td bgcolor=\"#400080\" width=\"228\"><font face=\"Arial\" color=\"#FFFFFF\">results</font></td>\n"
    "</tr>";
const char *const kRankResultRow =
    "<tr>\n"
    "<td bgcolor=\"#400080\" width=\"212\"><font face=\"Arial\" color=\"#FFFFFF\">%1</font></td>\n"
    "<td bgcolor=\"#400080\" width=\"235\"><font face=\"Arial\" color=\"#FFFF80\">%2</font></td>\n"
    "</tr>";

} // namespace

// The text form of the report, with its own spelling of the failures note.
QStringList submissionReportText(const SubmissionReport &report) { return submissionRows(report, false); }

QStringList submissionMailBody(const SubmissionReport &report, const QStringList &customMessage)
{
    // The mail title reads "Site Submission Report", where the text report's own title reads
    // "Submission Report".
    return mailBody(customMessage, report.name + QStringLiteral(" Site Submission Report"),
                    submissionRows(report, true), report.name, report.address);
}

QStringList rankReportText(const RankReport &report) { return rankRows(report, false); }

QStringList rankMailBody(const RankReport &report, const QStringList &customMessage)
{
    // The mail title reads "Website Ranking Report", where the text report's own title reads "Site
    // Ranking Report".
    return mailBody(customMessage, report.name + QStringLiteral(" Website Ranking Report"), rankRows(report, true),
                    report.name, report.address);
}

QString textRankLabel(RankEngine engine)
{
    // An engine outside the cases keeps the empty name and yields 22 blanks.
    const char *name = "";
    switch (engine) {
    case RankEngine::Infoseek: name = "Infoseek"; break;
    case RankEngine::Yahoo: name = "Yahoo*"; break;
    case RankEngine::AltaVista: name = "Alta Vista"; break;
    case RankEngine::AolNetFind: name = "AOL NetFind"; break;
    case RankEngine::Lycos: name = "Lycos"; break;
    case RankEngine::Excite: name = "Excite"; break;
    case RankEngine::HotBot: name = "HotBot"; break;
    case RankEngine::WebCrawler: name = "Webcrawler"; break;
    }
    // Padded to 22 so that positions start under the "Position" heading, which follows "Engine"
    // and 16 blanks.
    return QString::fromLatin1(name).leftJustified(22, QLatin1Char(' '));
}

QString textRankLine(const RankRow &row)
{
    // Zero or less means not found; e.g. Lycos at 7 gives "Lycos", 17 blanks and "7", and Yahoo's
    // miss gets the asterisk of the Yahoo note.
    if (row.position > 0)
        return textRankLabel(row.engine) + QString::number(row.position);
    return textRankLabel(row.engine)
           + (row.engine == RankEngine::Yahoo ? QStringLiteral("Not Found*") : QStringLiteral("Not Found"));
}

QStringList submissionReportHtml(const SubmissionReport &report)
{
    // Name and address are escaped once and reused in the title, the heading and the footer.
    const QString name = htmlEscape(report.name);
    const QString address = htmlEscape(report.address);
    QStringList out;
    out << QStringLiteral("<html> <head> <title>") + name
               + QStringLiteral(" Submission Report</title></head> <body bgcolor=\"#FFFDF2\"> <div align=\"center\"> <hr>");
    out << QStringLiteral("<p align=\"center\"><big><em><strong><big><big><big><font color=\"#0000FF\" face=\"Arial\">- "
                          "</font><font color=\"#FF0000\" face=\"Arial\">");
    out << name + QStringLiteral("</font><font color=\"#0000FF\" face=\"Arial\"> -</big></big></big></strong></em></big><br>");
    out << QStringLiteral("</font><font color=\"#400080\" face=\"Arial\"><strong>s&nbsp; u&nbsp; b&nbsp; m&nbsp; i&nbsp;");
    out << QStringLiteral("s&nbsp; s&nbsp; i &nbsp; o&nbsp; n&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; r&nbsp;e&nbsp; p&nbsp; o&nbsp; "
                          "r&nbsp; t</strong></font></p> <hr> <div align=\"center\"><center>");
    out << QStringLiteral("<table border=\"4\" width=\"450\" bordercolor=\"#000080\" bordercolorlight=\"#0000FF\" "
                          "bordercolordark=\"#000080\" cellspacing=\"0\">");
    out << QStringLiteral("<tr> <td colspan=\"2\" bgcolor=\"#000000\"><font face=\"Arial\" color=\"#FFFF00\">c u r r e n "
                          "t&nbsp;&nbsp;&nbsp; s u b m i s s i o n . . .</font></td> </tr>");
    // The labels are fixed texts; the counts are numbers and go in unescaped, every other value
    // escaped.
    out << row(kValueRow, "Date:", htmlEscape(report.date));
    out << row(kValueRow, "Submission Started:", htmlEscape(report.started));
    out << row(kValueRow, "Submission Completed:", htmlEscape(report.completed));
    out << row(kValueRow, "Engine Total:", count(report.succeeded.size() + report.failed.size()));
    out << row(kValueRow, "Success Count:", count(report.succeeded.size()));
    out << row(kValueRow, "Faliure Count:", count(report.failed.size()));
    out << QStringLiteral("<tr> <td colspan=\"2\" bgcolor=\"#000000\"><font face=\"Arial\" color=\"#FFFF00\">s i t "
                          "e&nbsp;&nbsp;&nbsp; d a t a . . .</font></td> </tr>");
    out << row(kSiteRow, "Web Page:", htmlEscape(report.site));
    // The Title row's markup differs from kSiteRow's, so it is built here rather than through row.
    out << QStringLiteral("<tr> <td bgcolor=\"#400080\"><font face=\"Arial\" color=\"#FFFFFF\">Title:</font><td "
                          "bgcolor=\"#400080\"><font color=\"#FFFF80\" face=\"Arial\">")
               + htmlEscape(report.title) + QStringLiteral("</font></td> </tr>");
    out << row(kSiteRow, "Description:", htmlEscape(report.description));
    out << row(kSiteRow, "Category:", htmlEscape(report.category));
    out << row(kSiteRow, "Keywords:", htmlEscape(report.keywords.join(QLatin1Char(' '))));
    out << QStringLiteral("<tr> <td colspan=\"2\" bgcolor=\"#000000\"><font face=\"Arial\" color=\"#FFFF00\">");
    out << count(report.succeeded.size())
               + QStringLiteral("     s u c c e s s f u l&nbsp;&nbsp;&nbsp; s u b m i s s i o n s . . . </font></td> </tr>");
    // Each succeeded engine takes two lines, the cell's opening and then the escaped name with the
    // closing tags; each failed engine below takes one.
    for (const QString &engine : report.succeeded) {
        out << QStringLiteral("<tr> <td bgcolor=\"#400080\" colspan=\"2\"><font face=\"Arial\" color=\"#FFFFFF\">");
        out << htmlEscape(engine) + QStringLiteral("</font></td> </tr>");
    }
    out << QStringLiteral("<tr> <td bgcolor=\"#400080\" colspan=\"2\"><small><small><font face=\"Arial\" "
                          "color=\"#FF0000\">*Many directories and engines take weeks to add your submission.<br>");
    out << QStringLiteral("*Many directories have limited capacity and may be full.</font></small></small></td> </tr>");
    out << QStringLiteral("<tr> <td colspan=\"2\" bgcolor=\"#400080\">&nbsp;</td> </tr>");
    out << QStringLiteral("<tr> <td colspan=\"2\" bgcolor=\"#000000\"><font face=\"Arial\" color=\"#FFFF00\">")
               + count(report.failed.size())
               + QStringLiteral("     f a i l e d&nbsp;&nbsp;&nbsp; s u b m i s s i o n s . . .</font></td> </tr>");
    for (const QString &engine : report.failed)
        out << QStringLiteral("<tr> <td bgcolor=\"#400080\" colspan=\"2\"><font face=\"Arial\" color=\"#FFFFFF\">")
                   + htmlEscape(engine) + QStringLiteral("</font></td> </tr>");
    out << QStringLiteral("<tr> <td colspan=\"2\" bgcolor=\"#400080\"><font face=\"Arial\" color=\"#FF0000\"><small><small>"
                          "Submission failures can be the result of many variables, ");
    out << QStringLiteral("including a down site, heavy traffic, poor connections, sites being moved, "
                          "etc.</small></small></font></td> </tr>");
    // The link's "<a" ends this line and its "href" begins the next; as separate lines of the page
    // they still form one tag.
    out << QStringLiteral("</table> </center></div></div> <hr> <p align=\"center\"><small><font face=\"Arial\"><small>"
                          "Report Generated by </small><em><font color=\"#FF0000\"><strong>")
               + name + QStringLiteral("</strong></font></em> - <a");
    out << QStringLiteral("href=\"") + address + QStringLiteral("\"><font color=\"#0000FF\">") + address
               + QStringLiteral("</font></a></p> <hr> </body> </html>");
    return out;
}

QString automaticReportPath(const QString &basedir, const QString &title, const QString &extension)
{
    // basedir is joined without a separator, so it must already end in one; e.g. "/data/" with
    // ".htm" gives "/data/reports/", the safe file name, then ".htm".
    return basedir + QStringLiteral("reports/") + safeFileName(title) + extension;
}

QString htmlRankLabel(RankEngine engine)
{
    // Indexed by the enum value, so this table must keep RankEngine's order; several spellings
    // differ from textRankLabel's.
    static const char *const labels[kRankEngineCount] = {
        "InfoSeek", "Yahoo*", "Alta Vista", "AOL Net Find", "Lycos", "Excite", "Hot Bot", "Web Crawler",
    };
    return QLatin1String(labels[static_cast<int>(engine)]);
}

QStringList rankReportHtml(const RankReport &data)
{
    const QString name = htmlEscape(data.name);
    const QString url = htmlEscape(data.address);
    QStringList l;
    l << QStringLiteral("<html> <head> <title>") + name
             + QStringLiteral(" Ranking Report</title></head> <body bgcolor=\"#000000\"> <div align=\"center\">");
    l << QStringLiteral("<p align=\"center\"><big><em><strong><big><big><big><font color=\"#0000FF\" "
                        "face=\"Arial\">- </font><font color=\"#FF0000\" face=\"Arial\">");
    l << name
             + QStringLiteral("</font><font color=\"#0000FF\" face=\"Arial\"> "
                              "-</big></big></big></strong></em></big><br>");
    l << QStringLiteral("<font face=\"Arial\" color=\"#FFFFFF\"><strong>r&nbsp; a&nbsp; n&nbsp; k&nbsp; i");
    l << QStringLiteral("&nbsp; n&nbsp; g&nbsp;&nbsp;&nbsp;&nbsp; r&nbsp; e&nbsp; p&nbsp; o&nbsp; r&nbsp; "
                        "t</strong></font></p>");
    // The table tag's attributes run over two lines, the same way as in the results table below.
    l << QStringLiteral("<table border=\"4\" width=\"521\" bordercolor=\"#000080\" bordercolorlight=\"#0000FF\"");
    l << QStringLiteral("bordercolordark=\"#000080\" cellspacing=\"0\">");
    // Date and time go in as they stand, the site, phrase and depth escaped; each call adds all of
    // its template's lines.
    l << rowLines(kRankItalicRow, QStringLiteral("Date:"), data.date);
    l << rowLines(kRankPlainRowEndBelow, QStringLiteral("Time:"), data.time);
    l << rowLines(kRankPlainRow, QStringLiteral("Website searched for:"), htmlEscape(data.site));
    l << rowLines(kRankSwappedRowEndBelow, QStringLiteral("using keywords:"), htmlEscape(data.phrase));
    // The depth row has a third cell holding the word "results".
    l << rowLines(kRankDepthRow, QStringLiteral("Looked in top"), htmlEscape(data.depth));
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
    // Unlike the text report, which always prints its Yahoo note, this page adds the note only
    // when Yahoo's row is ticked.
    bool yahooTicked = false;
    for (const RankRow &row : data.rows) {
        if (!row.ticked)
            continue;
        if (row.engine == RankEngine::Yahoo)
            yahooTicked = true;
        // Only ticked rows appear, in the order of data.rows; a miss reads "Not Found" here, for
        // Yahoo too, without the asterisk.
        l << rowLines(kRankResultRow, htmlRankLabel(row.engine),
                      row.position > 0 ? QString::number(row.position) : QStringLiteral("Not Found"));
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
    l << QStringLiteral("by </small></font><em><font color=\"#FF0000\"><strong>") + name
             + QStringLiteral("</strong></font></em> -<font");
    // The escaped address is both the link's target and its shown text.
    l << QStringLiteral("color=\"#FFFF00\"> <a href=\"") + url + QStringLiteral("\">") + url
             + QStringLiteral("</font></a></p>");
    l << QStringLiteral("</font></small>");
    l << QStringLiteral("<p align=\"center\"><font face=\"Arial\" color=\"#FFFF00\"><small>&nbsp;</small></font></p>");
    l << QStringLiteral("</body>");
    l << QStringLiteral("</html>");
    return l;
}
