#include "rank/rankpage.h"
#include "frame/submitUnit.h"
#include "platform/ui/widgets/mmledpanel.h"

#include <QCheckBox>

QList<RankRow> readRankingPage(const TForm1 &form)
{
    const struct {
        RankEngine engine;
        QCheckBox *box;
        TMMLEDPanel *digit;
    } rows[kRankEngineCount] = {
        {RankEngine::Infoseek, form.iscb, form.isdigit},     {RankEngine::Yahoo, form.yhcb, form.yhdigit},
        {RankEngine::AltaVista, form.avcb, form.avdigit},    {RankEngine::AolNetFind, form.aolcb, form.aoldigit},
        {RankEngine::Lycos, form.lycb, form.lydigit},        {RankEngine::Excite, form.excb, form.exdigit},
        {RankEngine::HotBot, form.hbcb, form.hbdigit},       {RankEngine::WebCrawler, form.wccb, form.wcdigit},
    };
    QList<RankRow> out;
    for (const auto &r : rows)
        out.append(RankRow{r.engine, r.box->isChecked(), r.digit->value()});
    return out;
}
