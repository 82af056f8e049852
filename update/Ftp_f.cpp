/*
 * Runs the data-update dialog: "Start Update" logs on to an FTP host through a TFTP client, lists
 * the remote folder, downloads each plainly named entry into the owner's data folder, logs off and
 * closes. The client's signals fill the file list and the trace while its setAction steps run, so
 * runUpdate reads the listed names back from lFiles after listing. Three flags tie the handlers
 * together: m_updating blocks a second run, m_cancelled (set by Cancel or stopForClose) is checked
 * before each download, and m_stopping feeds quiet(), which drops exceptions instead of letting
 * them reach the user. The debug panel's buttons call the same single steps directly.
 */
#include "update/Ftp_f.h"

#include "frame/submitUnit.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/dialogs.h"
#include "platform/base/ftp.h"
#include "platform/ui/guard.h"
#include "platform/ui/widgets/titlebar.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QMouseEvent>
#include <QStyle>

// QPointer turns null once the dialog is destroyed, so holders can test it before use.
QPointer<Tftpform> ftpform;

namespace {

// The fixed size Button7Click switches to when it reveals the debug panel.
constexpr int kDebugWidth = 573;
constexpr int kDebugHeight = 584;

// The hourglass pointer from construction until release() or the end of the
// scope.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    // Calling release here means the cursor pushed in the constructor is popped once, whether
    // release() already ran or an exception leaves the scope.
    ~WaitCursor() { release(); }
    void release()
    {
        // m_active stops a second restoreOverrideCursor, which would pop a cursor pushed by other
        // code.
        if (m_active) {
            m_active = false;
            QApplication::restoreOverrideCursor();
        }
    }

private:
    bool m_active = true;
};

} // namespace

Tftpform::Tftpform(TForm1 *form) : QDialog(form), m_form(form)
{
    setupUi(this);
    setupTitleBar(this, MarsCaption1, TitleButton::Close);
    setFixedSize(size()); // the visible area; "&Debug" enlarges it
    Panel1->hide();
    enginelabel->hide();
    // A screen reader hears the status and the file being downloaded
    // without the focus moving.
    announceChanges(updatinglabel);
    announceChanges(enginelabel);
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    // The button ids equal the TFTP transfer-mode values, so rgTransfModeClick can cast
    // checkedId() straight to TransferModes.
    rgTransfModeGroup->setId(rgTransfModeDefault, TFTP::tmDefault);
    rgTransfModeGroup->setId(rgTransfModeASCII, TFTP::tmASCII);
    rgTransfModeGroup->setId(rgTransfModeBinary, TFTP::tmBinary);

    // Each line costs the same however long the trace: measured once, laid
    // out with the others at most once per layout interval, and the newest
    // line scrolled into view with each layout.
    ltrace->setTrace(true);

    // Parented to the dialog, so Qt deletes the client with it; the destructor can stay defaulted.
    FTP1 = new TFTP(this);
    FTP1->setObjectName(QStringLiteral("FTP1"));
    wireHandlers();
    FormCreate();
}

Tftpform::~Tftpform() = default;

void Tftpform::wireHandlers()
{
    connectGuarded(BitBtn2, &QPushButton::clicked, this, &Tftpform::startUpdatePressed);
    connectGuarded(BitBtn1, &QPushButton::clicked, this, &Tftpform::BitBtn1Click);
    connectGuarded(Button7, &QPushButton::clicked, this, &Tftpform::Button7Click);
    // Wrapping in quietly drops an exception raised while the main window is closing; otherwise it
    // is rethrown.
    connectGuarded(Button2, &QPushButton::clicked, this, [this] { quietly([this] { Button2Click(); }); });
    connectGuarded(Button3, &QPushButton::clicked, this, [this] { quietly([this] { Button3Click(); }); });
    connectGuarded(Button4, &QPushButton::clicked, this, [this] { quietly([this] { Button4Click(); }); });
    connectGuarded(Button1, &QPushButton::clicked, this, [this] { quietly([this] { Button1Click(); }); });
    connectGuarded(Button6, &QPushButton::clicked, this, [this] { quietly([this] { Button6Click(); }); });
    // Any change of the chosen mode counts: a click, the arrow keys, or an
    // assistive tool's toggle.
    connectGuarded(rgTransfModeGroup, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        // idToggled fires for the button turning off as well as the one turning on; filtering on
        // checked makes one change call rgTransfModeClick once.
        if (checked)
            rgTransfModeClick();
    });
    connectGuarded(eRemoteFile, &QLineEdit::textChanged, this, &Tftpform::eRemoteFileChange);
    connectGuarded(lFiles, &QListWidget::itemClicked, this, &Tftpform::lFilesClick);
    // Moving through the list with the keyboard picks names as clicks do.
    connectGuarded(lFiles, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row is -1 after the list is cleared; requiring focus keeps items being added or cleared
        // during listing from overwriting eRemoteFile.
        if (row >= 0 && lFiles->hasFocus())
            lFilesClick();
    });
    // Mouse presses land on the viewport, not the list widget itself, so the right-click filter
    // must sit there.
    lFiles->viewport()->installEventFilter(this);

    // The client's events run inside its steps, which raise what they raise.
    connect(FTP1, &TFTP::OnDirList, this, &Tftpform::FTP1DirList);
    connect(FTP1, &TFTP::OnFirePITrail, this, &Tftpform::FTP1FirePITrail);
    connect(FTP1, &TFTP::OnStartTransfer, this, &Tftpform::FTP1StartTransfer);
    connect(FTP1, &TFTP::OnTransfer, this, &Tftpform::FTP1Transfer);
    connect(FTP1, &TFTP::OnEndTransfer, this, &Tftpform::FTP1EndTransfer);
    connect(FTP1, &TFTP::OnError, this, &Tftpform::FTP1Error);
}

void Tftpform::FormCreate()
{
    // Without an owner the logon fields keep whatever the form layout gives them.
    if (m_form) {
        tHost->setText(m_form->implementer.updateHost);
        tUser->setText(m_form->implementer.updateUser);
        tPasswd->setText(m_form->implementer.updatePassword);
    }
    // Empty: the listing names the folder that the logon lands in.
    FTP1->setRemoteFile(eRemoteFile->text());
}

void Tftpform::FormShow()
{
    enginelabel->hide();
    BitBtn2->setEnabled(true);
    BitBtn1->setText(QStringLiteral("Cancel"));
    ftpbar->setValue(0);
    ftpled->setValue(0);
    ftptotalled->setValue(0);
}

void Tftpform::showEvent(QShowEvent *event)
{
    // m_shown limits centring and the FormShow reset to the first show; later shows keep position
    // and state.
    if (!m_shown) {
        m_shown = true;
        centreOnScreen(this);
        runHandler([this] { FormShow(); });
    }
    QDialog::showEvent(event);
}

void Tftpform::startUpdatePressed()
{
    // A second update is refused while one runs, and the window stays.
    if (m_updating)
        return;
    // The whole update runs synchronously inside this call; the accept below applies only if the
    // window is still visible once it returns.
    runHandler([this] { BitBtn2Click(); });
    // "Start Update" gives the dialog the OK result, however the update ended.
    if (isVisible())
        QDialog::done(QDialog::Accepted);
}

void Tftpform::BitBtn2Click()
{
    ftpbar->setValue(0);
    ftpled->setValue(0);
    updatinglabel->setText(QStringLiteral("Updating Datafile:"));
    enginelabel->show();
    // Button2Click carries its own m_updating guard, so this path and the debug "&Logon" path
    // share one re-entry check.
    Button2Click();
}

void Tftpform::Button2Click()
{
    if (m_updating)
        return;
    // The Done guard clears m_updating on every exit, exceptions included.
    m_updating = true;
    // Cleared so a Cancel from an earlier run does not stop this one.
    m_cancelled = false;
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_updating};
    try {
        runUpdate();
    } catch (const std::exception &) {
        // In quiet mode the exception, such as the interrupted EFTP thrown after a cancel, is
        // dropped; otherwise it goes on to the caller.
        if (quiet())
            return;
        throw;
    }
}

void Tftpform::runUpdate()
{
    // 1 to 6: log on and list; an FTP failure there is traced and the
    // update goes on with what was listed.
    QString failure;
    {
        // The hourglass covers only logon and listing; its scope ends before any error box
        // appears.
        WaitCursor hourglass;
        try {
            ltrace->clear();
            addTrace(QStringLiteral("Loading Winsock"));
            // User, password and host must all be set before ftpLogon, which reads them.
            FTP1->setWinsockLoaded(true);
            addTrace(FTP1->WinsockInfo() + FTP1->WinsockStatus());
            lFiles->clear();
            FTP1->setUser(tUser->text());
            FTP1->setPassword(tPasswd->text());
            FTP1->setRemoteHost(tHost->text());
            FTP1->setAction(TFTP::ftpLogon);
            eRemotePath->setText(FTP1->RemotePath());
            // While listing, FTP1DirList appends each entry to lFiles, which was emptied above, so
            // it holds only this listing.
            FTP1->setAction(TFTP::ftpListDirectory);
        } catch (const EFTP &e) {
            addTrace(QStringLiteral("EXCEPTION: ") + e.message());
            failure = e.message();
        }
    }

    // 7. The names as listed; the list box may be emptied meanwhile.
    QStringList names;
    // Copying the names means the loop does not depend on lFiles staying intact while downloads
    // run.
    for (int i = 0; i < lFiles->count(); ++i)
        names << lFiles->item(i)->text();
    const int total = int(names.size());
    // With no names the range becomes 0..1 at value 0, an empty bar instead of an endless busy
    // indicator.
    ftpbar->setRange(0, total > 0 ? total : 1); // 0..0 would make a busy bar
    ftpbar->setValue(0);
    ftpled->setValue(0);
    ftptotalled->setValue(total);
    // No error box after a user cancel or while quiet.
    if (!failure.isEmpty() && !m_cancelled && !quiet())
        ShowErrorBox(failure);

    // 8. Each listed name into the data folder, in the server's order.
    const QString dataFolder = (m_form ? m_form->basedir : QDir::currentPath() + QLatin1Char('/'))
                               + QStringLiteral("data/");
    // The fallback ends in '/', so basedir is joined the same way: "/app/" gives "/app/data/name".
    for (const QString &name : names) {
        // Checked before each name; the throw skips logoff and the completion steps, and
        // Button2Click drops it only when quiet.
        if (m_cancelled)
            throw EFTP(TFTP::InterruptedCode, TFTP::interruptedText());
        // Rejected names still advance both counters, so "." and "sub/x" in a listing of five
        // still let the bar reach 5.
        if (isPlainFileName(name)) {
            enginelabel->setText(name);
            eRemoteFile->setText(name);
            FTP1->setRemoteFile(name);
            eLocalFile->setText(dataFolder + name);
            // Button4Click reads eLocalFile, so that field must be set first.
            Button4Click();
        }
        ftpbar->setValue(ftpbar->value() + 1);
        ftpled->setValue(ftpled->value() + 1);
    }

    // 9. Log off.
    Button3Click();

    // 10.
    updatinglabel->setText(QStringLiteral("Datafile Update Complete"));
    enginelabel->hide();
    BitBtn2->setEnabled(false);
    BitBtn1->setText(QStringLiteral("Close"));
    QDialog::done(QDialog::Rejected);
}

bool Tftpform::isPlainFileName(const QString &name)
{
    // "data.bin" passes; "", ".", ".." fail here and "a/b", "c:x" fail below, keeping every
    // download inside the data folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar ch : name) {
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('/') || ch == QLatin1Char(':') || ch.unicode() < 0x20
            || ch.unicode() == 0x7F)
            return false;
    }
    return true;
}

void Tftpform::Button3Click()
{
    FTP1->setAction(TFTP::ftpLogoff);
}

void Tftpform::Button4Click()
{
    FTP1->setLocalFile(eLocalFile->text());
    FTP1->setAction(TFTP::ftpDownload);
}

void Tftpform::BitBtn1Click()
{
    // Only flags the running update, which stops at its next name.
    if (m_updating)
        m_cancelled = true;
    FTP1->setAction(TFTP::ftpIdle);
    ftpbar->setValue(0);
    ftpled->setValue(0);
    ftptotalled->setValue(0);
    updatinglabel->setText(QStringLiteral("Vexlor Datafile Update"));
    enginelabel->hide();
    QDialog::done(QDialog::Rejected);
}

void Tftpform::reject()
{
    // Esc and the close box act as "Cancel".
    runHandler([this] { BitBtn1Click(); });
}

void Tftpform::stopForClose()
{
    // Set first so quiet() is already true for anything the idle action or the unwinding update
    // throws.
    m_stopping = true;
    if (m_updating)
        m_cancelled = true;
    FTP1->setAction(TFTP::ftpIdle);
    QDialog::done(QDialog::Rejected);
}

void Tftpform::Button1Click()
{
    try {
        // The new path is the current one plus "/" plus the chosen name; eRemotePath then shows
        // what the client reports. On failure the error is traced and the current folder is listed
        // again.
        FTP1->setRemotePath(eRemotePath->text() + QLatin1Char('/') + eRemoteFile->text());
        eRemotePath->setText(FTP1->RemotePath());
        lFiles->clear();
    } catch (const EFTP &e) {
        addTrace(QStringLiteral("ERR:") + e.message());
    }
    eRemoteFile->clear();
    // An empty remote file makes the listing name the folder itself.
    FTP1->setRemoteFile(QString());
    FTP1->setAction(TFTP::ftpListDirectory);
}

void Tftpform::Button6Click()
{
    FTP1->setAction(TFTP::ftpAbort);
}

void Tftpform::Button7Click()
{
    // Only grows the window; no step restores the smaller size.
    setFixedSize(kDebugWidth, kDebugHeight);
    MarsCaption1->resize(kDebugWidth, MarsCaption1->height());
    Panel1->show();
}

void Tftpform::rgTransfModeClick()
{
    const int mode = rgTransfModeGroup->checkedId();
    // checkedId() is -1 when nothing is checked, which this range test ignores.
    if (mode >= TFTP::tmDefault && mode <= TFTP::tmBinary)
        FTP1->setTransferMode(TFTP::TransferModes(mode));
}

void Tftpform::eRemoteFileChange()
{
    FTP1->setRemoteFile(eRemoteFile->text());
}

void Tftpform::lFilesClick()
{
    // currentItem is null after a clear, so nothing is copied then.
    if (QListWidgetItem *item = lFiles->currentItem())
        eRemoteFile->setText(item->text());
}

void Tftpform::lFilesMouseDown()
{
    lFiles->clear();
}

bool Tftpform::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true consumes the right press, so it does not also move the selection.
    if (watched == lFiles->viewport() && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        runHandler([this] { lFilesMouseDown(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Tftpform::FTP1DirList(const QString &entry)
{
    lFiles->addItem(entry);
}

void Tftpform::FTP1FirePITrail(int direction, const QString &message)
{
    // Any direction other than client or server is traced as INFO.
    switch (direction) {
    case TFTP::pitClient:
        addTrace(QStringLiteral("CLIENT: ") + message);
        break;
    case TFTP::pitServer:
        addTrace(QStringLiteral("SERVER: ") + message);
        break;
    default:
        addTrace(QStringLiteral("INFO: ") + message);
        break;
    }
}

void Tftpform::FTP1StartTransfer()
{
    addTrace(QStringLiteral("TRANSFER BEGIN."));
}

void Tftpform::FTP1Transfer(qint64 bytesTransferred)
{
    addTrace(QStringLiteral("TRANSFER: %1 Bytes").arg(bytesTransferred));
}

void Tftpform::FTP1EndTransfer()
{
    addTrace(QStringLiteral("TRANSFER END."));
}

void Tftpform::FTP1Error(int errorCode, const QString &description)
{
    addTrace(QStringLiteral("ERR Event: ") + QString::number(errorCode) + description);
}

void Tftpform::addTrace(const QString &line)
{
    ltrace->appendLine(line);
}

void Tftpform::quietly(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &) {
        if (quiet())
            return;
        throw;
    }
}

bool Tftpform::quiet() const
{
    // m_form is a QPointer, so once the owner is gone only m_stopping decides.
    return m_stopping || (m_form && m_form->closePending());
}
