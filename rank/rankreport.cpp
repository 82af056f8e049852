// The HTML rank report of the Ranking page.
#include "frame/submitUnit.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/savedialog.h"
#include "platform/base/textfile.h"
#include "rank/rankhtml.h"

#include <QFileDialog>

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
    // Whole or nothing: a failed write leaves the old file as it was.
    writeHtmlLines(file, rankHtmlLines(rankReport()));
    ShowMessage(QStringLiteral("Your HTML report has been saved"));
}
