#pragma once
// The Ranking page as the rank reports and the rank e-mail read it: per
// engine, in the page's row order, whether its box is ticked and the
// position its digit panel shows.
#include "rank/rankengines.h"

#include <QList>

class TForm1;

// Reads the eight rows once, as they stand.
QList<RankRow> readRankingPage(const TForm1 &form);
