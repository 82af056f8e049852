#pragma once
// The Ranking page: the controls of each engine's row, and the page as the
// rank reports and the rank e-mail read it (per engine, in the page's row
// order, whether its box is ticked and the position its digit panel shows).
#include "rank/rankengines.h"

#include <QList>
#include <array>

class QCheckBox;
class TALed;
class TForm1;
class TMMLEDPanel;

// One engine's row: its box, its light and its digit panel.
struct RankControls {
    RankEngine engine;
    QCheckBox *box;
    TALed *led;
    TMMLEDPanel *digit;
};

// The eight rows in the page's row order, which is kRankEngines' order.
std::array<RankControls, kRankEngineCount> rankControls(const TForm1 &form);

// Reads the eight rows once, as they stand.
QList<RankRow> readRankingPage(const TForm1 &form);
