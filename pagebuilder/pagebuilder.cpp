// The Page Builder page: its fields seeded from the site record when the page
// is entered, and "Generate".
#include "frame/siterecord.h"
#include "frame/submitUnit.h"
#include "pagebuilder/pagelines.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/savedialog.h"
#include "platform/base/textfile.h"

#include <QCheckBox>
#include <QLineEdit>

// n must be 1 to 16: n selects edits[n - 1] (for example, 1 gives pbkey1edit), and the index is
// not checked.
QLineEdit *TForm1::pbKeywordEdit(int n) const
{
    // Pointers to members of the generated form class, built once and applied to this window with
    // ->*.
    static constexpr QLineEdit *Ui::TForm1::*edits[16] = {
        &Ui::TForm1::pbkey1edit,  &Ui::TForm1::pbkey2edit,  &Ui::TForm1::pbkey3edit,  &Ui::TForm1::pbkey4edit,
        &Ui::TForm1::pbkey5edit,  &Ui::TForm1::pbkey6edit,  &Ui::TForm1::pbkey7edit,  &Ui::TForm1::pbkey8edit,
        &Ui::TForm1::pbkey9edit,  &Ui::TForm1::pbkey10edit, &Ui::TForm1::pbkey11edit, &Ui::TForm1::pbkey12edit,
        &Ui::TForm1::pbkey13edit, &Ui::TForm1::pbkey14edit, &Ui::TForm1::pbkey15edit, &Ui::TForm1::pbkey16edit,
    };
    return this->*edits[n - 1];
}

// Each entry to the page overwrites the title, description and keyword edits from the Site Data
// page, so edits made here last only until the next entry. The home-page edit, the image edit and
// the forwarding box keep their text.
void TForm1::TabSheet4Enter()
{
    const SiteRecord record = siteRecord();
    pbtitleedit->setText(record[SiteField::Title]);
    for (int n = 1; n <= 16; ++n)
        pbKeywordEdit(n)->setText(record[keyField(n)]);
    // The description field starts from the title, not the site description.
    pbdescedit->setText(record[SiteField::Title]);
}

// Reads the page's controls as they stand, in the same 1 to 16 keyword order that pageLines uses.
PageFields TForm1::pageBuilderFields() const
{
    PageFields f;
    f.title = pbtitleedit->text();
    f.description = pbdescedit->text();
    f.homePage = pburledit->text();
    f.image = pnimage->text();
    for (int n = 1; n <= 16; ++n)
        f.keywords[size_t(n - 1)] = pbKeywordEdit(n)->text();
    f.forward = forwardcheck->isChecked();
    return f;
}

void TForm1::BitBtn7Click()
{
    const PageFields fields = pageBuilderFields();
    if (fields.title.isEmpty()) {
        ShowMessage(QStringLiteral("You Must Enter a Site Title."));
        return;
    }
    if (fields.homePage == QLatin1String("http://")) {
        ShowMessage(QStringLiteral("You Must Enter your home page, or a page this file will link to."));
        return;
    }
    const QString file = runSaveDialog(SaveDialog1(), QStringLiteral("HTML files|*.HTM;*.HTML"), QStringLiteral("HTM"),
                                       QStringLiteral("Save Page to your Web Server"),
                                       QStringLiteral("siteindex.htm"));
    // An empty name from the dialog ends the handler with no message and no file.
    if (file.isEmpty())
        return;
    // Whole or nothing: a failed write leaves any old page as it was.
    writeHtmlLines(file, pageLines(fields, implementer.makerHomePage));
    // The success message is shown only after writeHtmlLines has returned.
    ShowMessage(QStringLiteral("An HTML file named: ") + file
                + QStringLiteral(" has been created.  Make sure this is in a directory with your web documents and "
                                 "add it to your site database for submission."));
}
