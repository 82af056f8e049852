#pragma once
// The Ranking page as the rank reports and the rank e-mail read it: per
// engine, in the page's row order, whether its box is ticked and the
// position its digit panel shows (0: not found, or no check yet).
#include <QList>

class TForm1;

// The engines of the Ranking page, in row order.
enum class RankEngine { Infoseek, Yahoo, AltaVista, AolNetFind, Lycos, Excite, HotBot, WebCrawler };
constexpr int kRankEngineCount = 8;

struct RankRow {
    RankEngine engine;
    bool ticked = false;
    int position = 0;
};

// Reads the eight rows once, as they stand.
QList<RankRow> readRankingPage(const TForm1 &form);
