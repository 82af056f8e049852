#pragma once
// The HTML rank report: the page's lines from the Ranking page's values (the
// same values the text rank report prints), written by writeHtmlLines.
#include "rank/rankpage.h"
#include "report/reportlines.h"

#include <QString>
#include <QStringList>

// The report's engine label ("InfoSeek", "Yahoo*", ..., "Web Crawler").
QString rankHtmlLabel(RankEngine engine);

// The page's lines, without line ends. Every text from the window goes in
// HTML-escaped.
QStringList rankHtmlLines(const RankReport &data);
