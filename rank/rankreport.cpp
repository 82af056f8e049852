// The HTML rank report of the Ranking page.
#include "frame/submitUnit.h"
#include "platform/datetext.h"
#include "platform/dialogs.h"
#include "platform/savedialog.h"
#include "platform/textfile.h"
#include "rank/rankhtml.h"
#include "rank/rankpage.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>

void TForm1::rankhtmlbtnClick()
{
    const QString file = runSaveDialog(SaveDialog1, QStringLiteral("HTML files|*.HTM;*.HTML"), QStringLiteral("HTM"),
                                       QStringLiteral("Save Ordela Report as HTML"), QStringLiteral("ordela.htm"));
    if (file.isEmpty())
        return;
    wrhtm();
}

void TForm1::wrhtm()
{
    const QString file = SaveDialog1->selectedFiles().value(0);
    RankHtmlData report;
    report.date = todayText();
    report.time = nowTimeText();
    report.site = sitetorankedit->currentText();
    report.phrase = keyphraseedit->text();
    report.depth = depthedit->currentText();
    report.senderName = ostraname->text();
    report.senderUrl = ostraurl->text();
    report.rows = readRankingPage(*this);
    // Whole or nothing: a failed write leaves the old file as it was.
    writeFileAtomic(file, rankHtmlFile(report));
    ShowMessage(QStringLiteral("Your HTML report has been saved"));
}
