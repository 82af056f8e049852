#pragma once
// The E-Mail Report window: composes the submission report or the rank
// report (as the main window's flags mailsubmitreport / mailrankreport
// choose) as the text of a plain-text message, lets the user address and
// edit it, and sends it through the mail server named on the Options page.
// The main window's sendmail uses it without showing it.
#include "ui_email.h"

#include <QDialog>
#include <QPointer>

class TForm1;
class TmsMessage;
class TmsSMTP;

class Temailreport : public QDialog, public Ui::Temailreport {
    Q_OBJECT
public:
    // Created anew for every use, owned by the main window.
    explicit Temailreport(TForm1 *owner);
    ~Temailreport() override;

    TmsMessage *msMessage1 = nullptr;
    TmsSMTP *msSMTP1 = nullptr;

    // Composes the report when the window is shown.
    void FormShow();
    // Composes the report into the subject and the body.
    void loaddata();
    // Send: checks the server and the address (a message and nothing more
    // when one is empty), then sends the message as the window holds it.
    // Raises the mail client's ESMTP when the send fails; a send stopped by
    // Close or by closing the main window ends quietly. Does nothing while a
    // send runs.
    void BitBtn1Click();
    // Close: empties the body and ends the dialog without sending; during a
    // send it stops the send, which then ends quietly.
    void BitBtn2Click();
    // Stops a send under way at once; it then ends quietly.
    void stopSend();

    // The mail client's events.
    void msSMTP1Open();
    void msSMTP1Prepare();
    void msSMTP1Sending();
    void msSMTP1Progress(int percent);
    void msSMTP1MailSent();
    void msSMTP1Closing();
    void msSMTP1Closed();
    void msSMTP1AddressRejected();
    void msSMTP1Error();

public slots:
    // Escape and the title bar's close box act as Close.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TForm1 *m_owner;
    bool m_shown = false;
    bool m_stopped = false; // a send was stopped by Close or stopSend
};

// The window of the latest use; null once it is gone.
extern QPointer<Temailreport> emailreport;
