// The report writers of the main window: the text and HTML submission
// reports, the text and HTML rank reports, and the buttons that ask for their
// files.
#include "frame/submitUnit.h"
#include "platform/base/datetext.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/savedialog.h"
#include "platform/ui/sortedlist.h"
#include "rank/rankpage.h"
#include "platform/base/textfile.h"
#include "report/reportlines.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>

namespace {

// The text filter and dialog title are shared by the submission and rank text buttons, while each
// HTML button passes its own strings.
const QString kTextFilter = QStringLiteral("Text files|*.TXT");
const QString kTextTitle = QStringLiteral("Save Vexlor Report as TEXT");

// The file the user chose in the save dialog the last time it was confirmed.
QString chosenFile(const QFileDialog *dialog)
{
    // selectedFiles() gives an empty list when nothing was chosen, and then this returns an empty
    // QString instead of indexing into the empty list.
    const QStringList files = dialog->selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

} // namespace

// Collects the submission report from the window's current state. The date is taken at the moment
// of the call, and the start and end times are the values stored on the window.
SubmissionReport TForm1::submissionReport() const
{
    SubmissionReport r;
    r.name = ostraname->text();
    r.address = ostraurl->text();
    r.date = todayText();
    r.started = starttime;
    r.completed = endtime;
    r.succeeded = entries(successlist);
    r.failed = entries(failedlist);
    r.site = url->text();
    r.title = title->text();
    r.category = category->currentText();
    r.description = descline;
    // Every box is appended, empty ones too, so keywords always holds eighteen entries in the
    // order key1 to key18.
    for (const QLineEdit *key : {key1, key2, key3, key4, key5, key6, key7, key8, key9, key10, key11, key12,
                                 key13, key14, key15, key16, key17, key18})
        r.keywords << key->text();
    return r;
}

// Reads the Ranking page as it stands. The date and time are both taken at the moment of the call,
// not at the time of the ranking run.
RankReport TForm1::rankReport() const
{
    RankReport r;
    r.name = ostraname->text();
    r.address = ostraurl->text();
    r.date = todayText();
    r.time = nowTimeText();
    r.site = sitetorankedit->currentText();
    r.phrase = keyphraseedit->text();
    r.depth = depthedit->currentText();
    r.rows = readRankingPage(*this);
    return r;
}

void TForm1::savetext()
{
    // When autoreport is set, no dialog is used and the name comes from the site title in the
    // reports folder below basedir, so a title of "My/Site" gives "My_Site.txt". Otherwise the
    // file is the one last confirmed in the save dialog.
    const QString file =
        autoreport ? automaticReportPath(basedir, title->text(), QStringLiteral(".txt")) : chosenFile(SaveDialog1());
    writeLines(file, submissionReportText(submissionReport()));
    // The message only appears for saves the user asked for, so automatic reports run without a
    // dialog box.
    if (!autoreport)
        ShowMessage(QStringLiteral("Your Text report has been saved"));
}

void TForm1::savehtm()
{
    const QString file =
        autoreport ? automaticReportPath(basedir, title->text(), QStringLiteral(".htm")) : chosenFile(SaveDialog1());
    writeHtmlLines(file, submissionReportHtml(submissionReport()));
    if (!autoreport)
        ShowMessage(QStringLiteral("Your HTML report has been saved"));
}

void TForm1::ranktxt()
{
    // Does not read autoreport: the file always comes from the dialog and the message always
    // appears.
    writeLines(chosenFile(SaveDialog1()), rankReportText(rankReport()));
    ShowMessage(QStringLiteral("Your Text report has been saved"));
}

void TForm1::wrhtm()
{
    // Whole or nothing: a failed write leaves the old file as it was.
    writeHtmlLines(chosenFile(SaveDialog1()), rankReportHtml(rankReport()));
    ShowMessage(QStringLiteral("Your HTML report has been saved"));
}

void TForm1::BitBtn13Click()
{
    // Cleared before the dialog so that savetext takes the dialog's file rather than the automatic
    // path. An empty result from the dialog returns without writing anything.
    autoreport = false;
    if (runSaveDialog(SaveDialog1(), kTextFilter, QStringLiteral("TXT"), kTextTitle, QStringLiteral("report.txt"))
            .isEmpty())
        return;
    savetext();
}

void TForm1::BitBtn14Click()
{
    // Cleared for the same reason as in BitBtn13Click, so that savehtm uses the chosen file.
    autoreport = false;
    if (runSaveDialog(SaveDialog1(), QStringLiteral("HTML files|*.HTM;*.HTML"), QStringLiteral("HTM"),
                      QStringLiteral("Save Vexlor Report as HTML"), QStringLiteral("report.htm"))
            .isEmpty())
        return;
    savehtm();
}

void TForm1::ranktextbtnClick()
{
    // Leaves autoreport alone, because ranktxt and wrhtm never read it.
    if (runSaveDialog(SaveDialog1(), kTextFilter, QStringLiteral("TXT"), kTextTitle, QStringLiteral("ordela.txt"))
            .isEmpty())
        return;
    ranktxt();
}

void TForm1::rankhtmlbtnClick()
{
    if (runSaveDialog(SaveDialog1(), QStringLiteral("HTML files|*.HTM;*.HTML"), QStringLiteral("HTM"),
                      QStringLiteral("Save Ordela Report as HTML"), QStringLiteral("ordela.htm"))
            .isEmpty())
        return;
    wrhtm();
}
