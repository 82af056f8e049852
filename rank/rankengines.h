#pragma once
// The engines of the Ranking page and what the rank checker knows of each
// (the rank engine table), and one row of the page as the rank reports and
// the rank e-mail read it. Plain data: no window.
#include <array>
#include <cstddef>

// The engines of the Ranking page, in row order.
enum class RankEngine { Infoseek, Yahoo, AltaVista, AolNetFind, Lycos, Excite, HotBot, WebCrawler };
constexpr int kRankEngineCount = 8;

// One row of the Ranking page: whether its box is ticked and the position
// its digit panel shows (0: not found, or no check yet).
struct RankRow {
    RankEngine engine;
    bool ticked = false;
    int position = 0;
};

// What the rank checker knows of one engine.
struct RankEngineInfo {
    RankEngine engine;
    int step;                   // results on one result page
    bool firstPageAlways;       // the first page is fetched whatever the depth
    const char *progressFirst;  // progress caption on the first page ...
    const char *progressLater;  // ... and on later pages
    const char *finalCaption;
    const char *marker;         // text before each result link
    const char *terminator;     // text that ends a result link
    // Path and query of the first and of later pages. Placeholders: {p} the
    // key phrase, {i} the page start, {i+1} the page start plus one, {i-50}
    // the page start less 50, {T} the HotBot path token.
    const char *firstRequest;
    const char *laterRequest;
};

// The eight engines in the order the check queries them (the Ranking page's
// row order).
extern const std::array<RankEngineInfo, kRankEngineCount> kRankEngines;

const RankEngineInfo &rankEngineInfo(RankEngine engine);
