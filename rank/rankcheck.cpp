// The rank checker: "Rank Site" queries the ticked engines of the Ranking
// page in row order, page by page, through HTTP2, and shows each engine's
// position in its digit panel.
#include "frame/submitUnit.h"
#include "platform/base/exceptions.h"
#include "platform/base/http.h"
#include "platform/ui/widgets/aled.h"
#include "platform/ui/widgets/mmledpanel.h"
#include "rank/rankpage.h"
#include "rank/resultscan.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>

namespace {

// Sets a flag for the lifetime of the scope.
struct FlagScope {
    bool &flag;
    explicit FlagScope(bool &f) : flag(f) { flag = true; }
    ~FlagScope() { flag = false; }
};

// After one engine: go on with the next ticked one, or end the check.
enum class RankQueryEnd { NextEngine, EndCheck };

// Gives the reply's pieces to `scan` while it exists.
struct ScanScope {
    TForm1 &form;
    ScanScope(TForm1 &f, ResultScan &scan) : form(f) { form.rankScan = &scan; }
    ~ScanScope() { form.rankScan = nullptr; }
};

// Queries one engine: its pages one after another until one holds the site
// or the depth is reached. Returns EndCheck when the check must end here
// (a failed request, or a close that stopped the check).
RankQueryEnd queryEngine(TForm1 &form, ResultScan &scan, const RankEngineInfo &engine, const RankControls &c,
                          int depth, const QString &site)
{
    const QString host = form.implementer.rankHosts[static_cast<size_t>(engine.engine)];
    int offset = 0;
    int result = 0;
    for (int start = 0; fetchesPage(engine, start, depth); start += engine.step) {
        c.led->setActive(true);
        c.box->setText(progressCaption(engine, start));
        form.HTTP2->setAction(THTTP::httpResetHeaders);
        QCoreApplication::processEvents(); // shows the caption and the light
        if (form.rankStopped)
            return RankQueryEnd::EndCheck;
        // The page is scanned as it arrives.
        scan.start(engine.marker, engine.terminator, site);
        try {
            // The phrase box is read again for every request.
            form.HTTP2->setURL(rankRequestAddress(engine, host, start, form.keyphraseedit->text(),
                                                  form.implementer.hotbotToken));
            form.HTTP2->setWinsockLoaded(true);
            form.HTTP2->setAction(THTTP::httpGet);
        } catch (const Exception &e) {
            if (form.rankStopped)
                return RankQueryEnd::EndCheck;
            const bool failedRequest = dynamic_cast<const EHTTP *>(&e) != nullptr;
            // On the first page of the engines that always fetch it, every
            // error counts as a failed request.
            if (!failedRequest && !(start == 0 && engine.firstPageAlways))
                throw;
            c.led->setActive(false);
            // Yahoo answers a phrase it has no match for by sending the
            // browser elsewhere.
            if (engine.engine == RankEngine::Yahoo && failedRequest && THTTP::isFoundRedirect(e.message())) {
                c.box->setText(QStringLiteral("No Match - See Alta Vista"));
                c.digit->setValue(0);
                return RankQueryEnd::NextEngine;
            }
            c.box->setText(QStringLiteral("Unable to rank - Try Later"));
            return RankQueryEnd::EndCheck;
        }
        if (form.rankStopped)
            return RankQueryEnd::EndCheck;
        result = scan.finish();
        if (result > 0)
            break;
        offset += engine.step;
    }
    c.box->setText(QLatin1String(engine.finalCaption));
    c.digit->setValue(result > 0 ? result + offset : 0);
    c.led->setActive(false);
    return RankQueryEnd::NextEngine;
}

} // namespace

void TForm1::rankbtnClick()
{
    // One check at a time: a press during a check does nothing.
    if (rankRunning)
        return;
    FlagScope running(rankRunning);
    rankStopped = false;

    const int depth = rankDepth(depthedit->currentText());
    const QString site = sitetorankedit->currentText();
    keyphraseedit->setText(keyphraseedit->text().replace(QLatin1Char(' '), QLatin1Char('+')));

    // Closing the window stops the check: the request under way is aborted
    // and the check ends without touching the controls.
    LongActionScope scope(this, [this] {
        rankStopped = true;
        HTTP2->setAction(THTTP::httpIdle);
    });

    ResultScan scan;
    const ScanScope scanning(*this, scan);
    // The engines in the page's row order.
    for (const RankControls &row : rankControls(*this)) {
        if (rankStopped)
            return;
        // Each box is read when its engine's turn comes.
        if (!row.box->isChecked())
            continue;
        if (queryEngine(*this, scan, rankEngineInfo(row.engine), row, depth, site) == RankQueryEnd::EndCheck)
            return;
    }
}

void TForm1::HTTP2Transfer(qint64 bytesTransferred, const QByteArray &text)
{
    Q_UNUSED(bytesTransferred);
    // The pieces are scanned as one text in the order they arrived, so a
    // link split between two pieces is read whole.
    if (rankScan)
        rankScan->feed(text);
}
