// The Search page's "Check Site" and the address drop-downs of the Search and
// Ranking pages.
#include "frame/addresslist.h"
#include "frame/submitUnit.h"
#include "platform/base/pvlurl.h"
#include "rank/sitesearch.h"

#include <QComboBox>
#include <QRadioButton>

void TForm1::BitBtn11Click()
{
    // In the order of the result-page table; the buttons form one group, so
    // at most one address is opened.
    const struct {
        QRadioButton *radio;
        RankEngine engine;
    } radios[] = {
        {isradio, RankEngine::Infoseek},     {yahooradio, RankEngine::Yahoo}, {avradio, RankEngine::AltaVista},
        {lycosradio, RankEngine::Lycos},     {aolradio, RankEngine::AolNetFind},
        {exciteradio, RankEngine::Excite},   {hbradio, RankEngine::HotBot},   {wcradio, RankEngine::WebCrawler},
    };
    for (const auto &r : radios) {
        if (!r.radio->isChecked())
            continue;
        gourl->setUrl(resultPageAddress(r.engine, implementer.browseHosts[static_cast<size_t>(r.engine)],
                                        search->currentText()));
        gourl->Open();
    }
}

void TForm1::TabSheet6Enter()
{
    loadAddressList(search, basedir);
}

void TForm1::sitetorankeditDropDown()
{
    loadAddressList(sitetorankedit, basedir);
}
