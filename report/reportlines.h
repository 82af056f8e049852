#pragma once
// The lines of the program's reports: the text and HTML submission reports,
// the text and HTML rank reports and the bodies of the two e-mail reports. Each takes
// the values it prints in a small struct, read from the main window by the
// caller, and gives the lines without line ends (files end each with CR LF).
#include "rank/rankengines.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What a submission report prints: the last site of the last run.
struct SubmissionReport {
    QString name;        // "Name on Reports:"
    QString address;     // "URL on Reports:"
    QString date;        // today, short date
    QString started;     // starttime
    QString completed;   // endtime
    QStringList succeeded;
    QStringList failed;  // skipped engines as "Skipped: " + name
    QString site;        // the full address
    QString title;
    QString category;
    QString description; // descline
    QStringList keywords; // the eighteen keyword boxes, empty ones included
};

// What a rank report prints: the Ranking page as it stands.
struct RankReport {
    QString name;
    QString address;
    QString date;
    QString time;
    QString site;
    QString phrase;
    QString depth;
    QList<RankRow> rows;
};

// The text submission report.
QStringList submissionReportText(const SubmissionReport &report);
// The HTML submission report; every value from the window is HTML-escaped.
QStringList submissionReportHtml(const SubmissionReport &report);
// The text rank report.
QStringList rankReportText(const RankReport &report);
// The HTML rank report: the same values as the text rank report; every text
// from the window goes in HTML-escaped.
QStringList rankReportHtml(const RankReport &report);

// The e-mail bodies: the custom message's lines, two empty lines, the title
// line, the report's lines after its title and the two signature lines.
QStringList submissionMailBody(const SubmissionReport &report, const QStringList &customMessage);
QStringList rankMailBody(const RankReport &report, const QStringList &customMessage);

// The label of an engine in the text rank report, padded to 22 characters,
// and its line for a position (0 or less: not found).
QString textRankLabel(RankEngine engine);
QString textRankLine(const RankRow &row);
// The label of an engine in the HTML rank report ("InfoSeek", "Yahoo*", ...,
// "Web Crawler").
QString htmlRankLabel(RankEngine engine);

// The file of an automatic report: one name directly in the reports folder
// below `basedir`, made from the site title ("/", "\" and control characters
// become "_"), with the extension (".txt", ".htm").
QString automaticReportPath(const QString &basedir, const QString &title, const QString &extension);

