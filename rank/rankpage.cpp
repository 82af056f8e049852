/*
 * Builds the Ranking page's eight engine rows from the main window's controls and reads them into
 * plain RankRow values. readRankingPage walks the array rankControls returns, so its rows come out
 * in that array's order.
 */
#include "rank/rankpage.h"
#include "frame/submitUnit.h"
#include "platform/ui/widgets/mmledpanel.h"

#include <QCheckBox>

std::array<RankControls, kRankEngineCount> rankControls(const TForm1 &form)
{
    // The order of these entries is the row order every reader of the page gets; each row holds
    // pointers to the window's own widgets.
    return {{
        {RankEngine::Infoseek, form.iscb, form.isled, form.isdigit},
        {RankEngine::Yahoo, form.yhcb, form.yhled, form.yhdigit},
        {RankEngine::AltaVista, form.avcb, form.avled, form.avdigit},
        {RankEngine::AolNetFind, form.aolcb, form.aolled, form.aoldigit},
        {RankEngine::Lycos, form.lycb, form.lyled, form.lydigit},
        {RankEngine::Excite, form.excb, form.exled, form.exdigit},
        {RankEngine::HotBot, form.hbcb, form.hbled, form.hbdigit},
        {RankEngine::WebCrawler, form.wccb, form.wcled, form.wcdigit},
    }};
}

QList<RankRow> readRankingPage(const TForm1 &form)
{
    QList<RankRow> out;
    for (const RankControls &r : rankControls(form))
        out.append(RankRow{r.engine, r.box->isChecked(), r.digit->value()});
    return out;
}
