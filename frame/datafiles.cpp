// The data files read while the main window is created: category list,
// engine index, data version, custom message and custom engines.
#include "frame/submitUnit.h"
#include "platform/base/bigini.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/sortedlist.h"
#include "platform/ui/textboxes.h"
#include "platform/base/textfile.h"

#include <QComboBox>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>

bool TForm1::loadCategoryList()
{
    const QString file = path(QStringLiteral("data/categories.vrx"));
    // A missing file is reported to the user and returns false so the caller can stop; an existing
    // file replaces the items while the box keeps its typed text.
    if (!QFileInfo::exists(file)) {
        ShowMessage(QStringLiteral("Category Data Missing - Please Re-Install Vexlor"));
        return false;
    }
    setItemsKeepText(category, readLines(file), true);
    return true;
}

bool TForm1::loadEngineIndex()
{
    const QString file = path(QStringLiteral("data/sites.vrx"));
    if (!QFileInfo::exists(file)) {
        ShowMessage(QStringLiteral("Search Engine Index Missing - Please Re-Install or update datafiles."));
        return false;
    }
    // Entries go in file order here; sortEngineList sorts them in place afterwards and marks the
    // list with the "sorted" property.
    setEntries(ListBox1, readLines(file), false);
    return true;
}

void TForm1::sortEngineList()
{
    setEntries(ListBox1, entries(ListBox1), true);
    ListBox1->setProperty("sorted", true);
}

void TForm1::checkDataVersion()
{
    TBigIniFile ini(path(QStringLiteral("data/vrversion.vrx")));
    const QString version = ini.ReadString(QStringLiteral("VERSION"), QStringLiteral("version"), QString());
    // Any difference shows the notice, a missing file or key included, since that reads as an
    // empty string. The version is then written back, so the next start finds a match and stays
    // silent.
    if (version != dataVersion()) {
        ShowMessage(QStringLiteral("You are running an outdated version of Vexlor.  Please visit Zentrova at ")
                    + implementer.makerHost
                    + QStringLiteral(" to get the most current version.  This message will display only once."));
    }
    ini.WriteString(QStringLiteral("VERSION"), QStringLiteral("version"), dataVersion());
    ini.UpdateFile();
}

void TForm1::readCustomMessage()
{
    const QString file = path(QStringLiteral("sites/custmsg.vrx"));
    if (!QFileInfo::exists(file))
        return;
    QString text = readTextFile(file);
    // The order matters: replacing lone \r first would turn each \r\n into two line breaks. After
    // both steps, every line end reaching the box is \n.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    custmemo->setPlainText(text);
}

void TForm1::loadCustomEngines()
{
    const QString file = path(QStringLiteral("data/custeng.vrx"));
    // Each custom engine is put at its sorted place in the engine list; without the file the list
    // stays as loaded.
    if (QFileInfo::exists(file))
        for (const QString &engine : readLines(file))
            addSorted(ListBox1, engine);
}

void TForm1::writeCustomMessage()
{
    QString text = exactPlainText(custmemo);
    // The inverse of readCustomMessage: every \n becomes \r\n, so the file gets CRLF line ends,
    // including where a lone \r was read.
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    writeFileAtomic(path(QStringLiteral("sites/custmsg.vrx")), encodeText(text));
}
