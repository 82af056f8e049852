#include "profiles/batchrun.h"
#include "frame/addresslist.h"
#include "frame/siterecord.h"
#include "frame/submitUnit.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "platform/ui/sortedlist.h"
#include "platform/ui/textboxes.h"
#include "platform/base/textfile.h"
#include "platform/ui/widgets/titlebar.h"
#include "profiles/profiledialog.h"
#include "profiles/profilefiles.h"
#include "profiles/sprofile.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QShowEvent>
#include <memory>
#include <optional>

Tautobatch::Tautobatch(TForm1 *owner) : QWidget(owner, Qt::Window), m_form(owner)
{
    // The window's name is its form variable's; the form file cannot carry
    // it, since its setup function's parameter would hide that variable.
    setObjectName(QStringLiteral("autobatch"));
    readAsWindow<Tautobatch>();
    setupUi(this);
    setupTitleBar(this, MarsCaption1, TitleButton::SystemMenu | TitleButton::Close);
    setFixedSize(sizeHint());
    connectGuarded(Button1, &QPushButton::clicked, this, &Tautobatch::Button1Click);
    connectGuarded(Button2, &QPushButton::clicked, this, &Tautobatch::Button2Click);
    connectGuarded(Button4, &QPushButton::clicked, this, &Tautobatch::Button4Click);
    connectGuarded(Button3, &QPushButton::clicked, this, &Tautobatch::Button3Click);
}

void Tautobatch::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        centreOnScreen(this);
        runHandler([this] { FormShow(); });
    }
}

void Tautobatch::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Released once every handler under way (one of this window's own
    // among them) has returned.
    whenHandlersReturned([window = QPointer<Tautobatch>(this)] { delete window.data(); });
}

void Tautobatch::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        runHandler([this] { Button3Click(); });
        return;
    }
    QWidget::keyPressEvent(event);
}

void Tautobatch::FormShow()
{
    files->Update();
}

void Tautobatch::savesite()
{
    // A run under way reads the Site Data page at every engine: the page is
    // given back as it was once the files are saved (or one has failed).
    struct PageKeeper {
        QPointer<TForm1> form;
        std::optional<SiteRecord> record;
        QString url;
        ~PageKeeper()
        {
            if (record && form) {
                form->showSiteRecord(*record);
                form->url->setText(url);
            }
        }
    } keeper{m_form, std::nullopt, QString()};
    if (m_form->runUnderWay()) {
        keeper.record = m_form->siteRecord();
        keeper.url = m_form->url->text();
    }

    lastprofile.clear();
    const QString base = m_form->basedir;
    std::unique_ptr<Tsitesave> dialog(new Tsitesave(m_form, this));
    sitesave = dialog.get();
    if (const auto addresses = readAddressList(base))
        setEntries(dialog->webtext, *addresses, false);
    const QString names = profileNameListPath(base);
    if (QFileInfo::exists(names))
        setItemsKeepText(dialog->profiles, readLines(names), false);

    const QString folder = batchFolderPath(base) + QLatin1Char('/');
    const int n = files->count();
    for (int i = 0; i < n; ++i) {
        if (!files->item(i)->isSelected())
            continue;
        const ImportFile file = readImportFile(folder + files->item(i)->text(), m_form->implementer.placeholderEmail);
        lastprofile = file.profile;
        m_form->showSiteRecord(file.record);
        if (!lastprofile.isEmpty()) {
            dialog->profiles->setEditText(lastprofile);
            dialog->BitBtn1Click();
        }
    }
}

void Tautobatch::Button2Click()
{
    savesite();
    ShowMessage(QStringLiteral("Batch Diretcory profiles have been saved as Vexlor Profiles."));
}

void Tautobatch::Button1Click()
{
    savesite();
    // One run at a time, and the sites to submit stay as they are while a
    // run walks them: the files are saved as profiles, nothing more.
    if (m_form->runUnderWay()) {
        ShowMessage(QStringLiteral("A submission run is under way: the selected sites have been saved as "
                                   "profiles but not submitted. Submit them when the run has ended."));
        return;
    }

    const QString folder = batchFolderPath(m_form->basedir) + QLatin1Char('/');
    const int n = files->count();
    for (int i = 0; i < n; ++i) {
        if (!files->item(i)->isSelected())
            continue;
        const ImportFile file = readImportFile(folder + files->item(i)->text(), m_form->implementer.placeholderEmail);
        if (!file.profile.isEmpty())
            addSorted(m_form->ListBox4, file.record[SiteField::Forward] + file.record[SiteField::Url]);
    }

    m_form->startImportRun(majorengines->isChecked(), allengines->isChecked());
}

void Tautobatch::Button4Click()
{
    const QString folder = batchFolderPath(m_form->basedir) + QLatin1Char('/');
    const int n = files->count();
    for (int i = 0; i < n; ++i) {
        if (!files->item(i)->isSelected())
            continue;
        const QString file = folder + files->item(i)->text();
        if (QFileInfo::exists(file))
            QFile::remove(file); // a file that cannot be deleted is passed over
    }
    files->Update();
    ShowMessage(QStringLiteral("Files Deleted"));
}

void Tautobatch::Button3Click()
{
    close();
}
