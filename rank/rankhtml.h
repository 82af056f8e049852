#pragma once
// The HTML rank report: the page's lines from the Ranking page's values, and
// the file's bytes.
#include "rank/rankpage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct RankHtmlData {
    QString date;        // the short date
    QString time;        // the long time
    QString site;        // sitetorankedit
    QString phrase;      // keyphraseedit
    QString depth;       // depthedit, as typed
    QString senderName;  // ostraname
    QString senderUrl;   // ostraurl
    QList<RankRow> rows; // the eight engines in row order
};

// The report's engine label ("InfoSeek", "Yahoo*", ..., "Web Crawler").
QString rankHtmlLabel(RankEngine engine);

// The page's lines, without line ends. Every text from the window goes in
// HTML-escaped.
QStringList rankHtmlLines(const RankHtmlData &data);

// The file: a UTF-8 byte-order mark, then every line followed by CR LF.
QByteArray rankHtmlFile(const RankHtmlData &data);
