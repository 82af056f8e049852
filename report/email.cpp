/*
 * Runs the e-mail report window: on its first show it composes the submission or rank report into
 * the body, and Send hands the subject, body, recipient and sender to a TmsSMTP client whose
 * events update the status label and the progress bar. The main window's actions check the mail
 * settings and open the window modally, or, for automatic mail, build a window that is never
 * shown, fill it and call Send directly. The emailreport and autoMail pointers follow the latest
 * window and turn null once it is destroyed; m_stopped marks a send aborted by Close or stopSend
 * so that its failure ends quietly.
 */
#include "report/email.h"

#include "frame/submitUnit.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "platform/ui/textboxes.h"
#include "platform/base/smtp.h"
#include "platform/base/textfile.h"
#include "platform/ui/widgets/titlebar.h"
#include "report/reportlines.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <memory>

// Set by sendmail directly and handed to runModalDialog; being a QPointer, it turns null when its
// window is destroyed.
QPointer<Temailreport> emailreport;

namespace {
// The unshown window of the automatic mail while it sends.
QPointer<Temailreport> autoMail;
} // namespace

Temailreport::Temailreport(TForm1 *owner) : QDialog(owner), m_owner(owner)
{
    setupUi(this);
    // The strip is the title bar, with a close box that acts as Close.
    setupTitleBar(this, MarsCaption1, TitleButton::Close);
    setFixedSize(584, 468);
    // A screen reader hears the sending status without the focus moving.
    announceChanges(mailprog);

    // The message and the client are children of the window and are destroyed with it; the client
    // sends this message.
    msMessage1 = new TmsMessage(this);
    msMessage1->setObjectName(QStringLiteral("msMessage1"));
    msMessage1->setContentType(QStringLiteral("text/plain"));
    msSMTP1 = new TmsSMTP(this);
    msSMTP1->setObjectName(QStringLiteral("msSMTP1"));
    msSMTP1->setPort(25);
    msSMTP1->setMailMessage(msMessage1);
    connect(msSMTP1, &TmsSMTP::OnOpen, this, &Temailreport::msSMTP1Open);
    connect(msSMTP1, &TmsSMTP::OnPrepare, this, &Temailreport::msSMTP1Prepare);
    connect(msSMTP1, &TmsSMTP::OnSending, this, &Temailreport::msSMTP1Sending);
    connect(msSMTP1, &TmsSMTP::OnProgress, this, &Temailreport::msSMTP1Progress);
    connect(msSMTP1, &TmsSMTP::OnMailSent, this, &Temailreport::msSMTP1MailSent);
    connect(msSMTP1, &TmsSMTP::OnClosing, this, &Temailreport::msSMTP1Closing);
    connect(msSMTP1, &TmsSMTP::OnClosed, this, &Temailreport::msSMTP1Closed);
    connect(msSMTP1, &TmsSMTP::OnAddressRejected, this, &Temailreport::msSMTP1AddressRejected);
    connect(msSMTP1, &TmsSMTP::OnError, this, &Temailreport::msSMTP1Error);

    // Send ends the dialog, after its handler (and an error box) has
    // returned; a Send pressed during a send, and a send that Close has
    // stopped, leave that to the send and to Close.
    connectGuarded(BitBtn1, &QPushButton::clicked, this, &Temailreport::BitBtn1Click);
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        if (!msSMTP1->busy() && !m_stopped)
            accept();
    });
    connectGuarded(BitBtn2, &QPushButton::clicked, this, &Temailreport::BitBtn2Click);
}

Temailreport::~Temailreport() = default;

void Temailreport::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent runs on every show; m_shown limits centring and composing to the first, so a body
    // edited by the user is not composed again.
    if (m_shown)
        return;
    m_shown = true;
    centreOnScreen(this);
    runHandler([this] { FormShow(); });
}

void Temailreport::FormShow() { loaddata(); }

void Temailreport::loaddata()
{
    // Cleared first, so that with neither flag set the body stays empty while the subject is still
    // copied.
    body->clear();
    ProgressBar1->setValue(0);
    subject->setText(m_owner->emailsubj->text());
    const QStringList custom = splitLines(exactPlainText(m_owner->custmemo));
    QStringList lines;
    // The submission flag wins when both are set; the custom message lines go first in either
    // body.
    if (m_owner->mailsubmitreport)
        lines = submissionMailBody(m_owner->submissionReport(), custom);
    else if (m_owner->mailrankreport)
        lines = rankMailBody(m_owner->rankReport(), custom);
    else
        return;
    body->setPlainText(lines.join(QLatin1Char('\n')));
}

void Temailreport::BitBtn1Click()
{
    // One send at a time: a second Send while one runs does nothing.
    if (msSMTP1->busy())
        return;
    // An empty server or recipient stops here, before anything is set on the client.
    if (m_owner->smtpserv->text().isEmpty()) {
        ShowMessage(QStringLiteral("You have not defined an SMTP Server on the Options tab of the main form."));
        return;
    }
    if (mailto->text().isEmpty()) {
        ShowMessage(QStringLiteral("You must specify an E-Mail Address to mail this report to."));
        return;
    }
    msSMTP1->setServer(m_owner->smtpserv->text());
    msMessage1->clearRecipients();
    msMessage1->addRecipient(mailto->text(), QString());
    msMessage1->setSubject(subject->text());
    // The body is split at "\n", the break loaddata joined its lines with.
    msMessage1->setBody(exactPlainText(body).split(QLatin1Char('\n')));
    msMessage1->setSenderAddress(m_owner->fromaddr->text());
    msMessage1->setSenderName(m_owner->emailfrom->text());
    // The bar goes to 10 here; the client's events then set 20, 30, its own percentages, 40, and
    // 100 on close.
    ProgressBar1->setValue(10);

    // Closing the main window meanwhile stops the send; it then ends quietly.
    LongActionScope scope(m_owner, [smtp = QPointer<TmsSMTP>(msSMTP1)] {
        if (smtp)
            smtp->Abort();
    });
    try {
        msSMTP1->SendMail();
    } catch (const ESMTP &) {
        // A failure after Close, stopSend or the main window's close is dropped; any other ESMTP
        // goes on to the caller.
        if (m_owner->closePending() || m_stopped)
            return;
        throw;
    }
}

void Temailreport::stopSend()
{
    if (msSMTP1->busy()) {
        // Set before Abort, so that an ESMTP raised from the stopped send is dropped in
        // BitBtn1Click.
        m_stopped = true;
        msSMTP1->Abort();
    }
}

void Temailreport::BitBtn2Click()
{
    // Closing during a send stops it: nothing goes out once the window is
    // gone.
    stopSend();
    // Close always leaves an empty body and a zero bar, whether or not a send was running.
    body->clear();
    ProgressBar1->setValue(0);
    // The base class's reject, since this class's reject calls back into this method.
    QDialog::reject();
}

void Temailreport::reject() { BitBtn2Click(); }

void Temailreport::msSMTP1Open()
{
    mailprog->setText(QStringLiteral("Opening Connection"));
    ProgressBar1->setValue(20);
}

void Temailreport::msSMTP1Prepare() { mailprog->setText(QStringLiteral("Preparing Message")); }

void Temailreport::msSMTP1Sending()
{
    mailprog->setText(QStringLiteral("Sending Mail"));
    ProgressBar1->setValue(30);
}

void Temailreport::msSMTP1Progress(int percent) { ProgressBar1->setValue(percent); }

void Temailreport::msSMTP1MailSent() { mailprog->setText(QStringLiteral("Mail Sent")); }

void Temailreport::msSMTP1Closing()
{
    mailprog->setText(QStringLiteral("Closing Connection"));
    ProgressBar1->setValue(40);
}

void Temailreport::msSMTP1Closed()
{
    mailprog->setText(QStringLiteral("Connection Closed"));
    ProgressBar1->setValue(100);
    QApplication::beep();
}

void Temailreport::msSMTP1AddressRejected() { mailprog->setText(QStringLiteral("Address Rejected")); }

void Temailreport::msSMTP1Error() { mailprog->setText(QStringLiteral("Error Sending Mail")); }

// ---------------------------------------------------------------------------
// The main window's e-mail actions.

namespace {

// Opens the E-Mail Report window modally after the three setting checks.
void openEmailReport(TForm1 *form)
{
    // The checks run in this order and stop at the first empty field, each with its own message.
    if (form->smtpserv->text().isEmpty()) {
        ShowMessage(QStringLiteral("You must specify an SMTP server on the options tab before you can use EMAIL reports"));
        return;
    }
    if (form->emailfrom->text().isEmpty()) {
        ShowMessage(QStringLiteral("You must specify a FROM NAME on the options tab before you can use EMAIL reports"));
        return;
    }
    if (form->fromaddr->text().isEmpty()) {
        ShowMessage(
            QStringLiteral("You must specify a return address on the options tab before you can use EMAIL reports"));
        return;
    }
    runModalDialog(emailreport, form);
}

} // namespace

void TForm1::BitBtn3Click()
{
    // The two flags tell loaddata which report to compose; each action sets exactly one of them.
    mailsubmitreport = true;
    mailrankreport = false;
    openEmailReport(this);
}

void TForm1::rankemailbtnClick()
{
    mailsubmitreport = false;
    mailrankreport = true;
    openEmailReport(this);
}

void TForm1::sendmail()
{
    // Automatic mail also needs a subject, and reports a missing setting in red on the
    // sitestosubmitl label instead of a message box.
    if (smtpserv->text().isEmpty() || fromaddr->text().isEmpty() || emailfrom->text().isEmpty()
        || emailsubj->text().isEmpty()) {
        QPalette red = sitestosubmitl->palette();
        red.setColor(QPalette::WindowText, Qt::red);
        sitestosubmitl->setPalette(red);
        sitestosubmitl->setText(QStringLiteral("Cannot Auto-Mail - Settings not filled in"));
        return;
    }
    // Never shown; destroyed however the send ends.
    std::unique_ptr<Temailreport> window(new Temailreport(this));
    // Both pointers turn null when the unique_ptr destroys the window at the end of this function,
    // so stopAutoMail reaches it only while BitBtn1Click runs.
    emailreport = window.get();
    autoMail = window.get();
    // Set before loaddata reads them; automatic mail always sends the submission report.
    mailsubmitreport = true;
    mailrankreport = false;
    window->loaddata();
    // loaddata does not fill the recipient; it comes from the main window's email field.
    window->mailto->setText(email->text());
    // Send runs with its own server and address checks; an ESMTP it raises leaves this function,
    // and the unique_ptr still frees the window.
    window->BitBtn1Click();
}

void TForm1::stopAutoMail()
{
    // Null when no automatic send is under way, and then nothing happens.
    if (autoMail)
        autoMail->stopSend();
}
