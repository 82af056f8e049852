#pragma once
// The data update window: logs on to the maker's FTP server, lists the
// folder the logon lands in and downloads every listed file into the data
// folder, with a debug panel for single steps. Laid out in Ftp_f.ui.
#include "ui_Ftp_f.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>

class TFTP;

class TForm1;

class Tftpform : public QDialog, public Ui::Tftpform {
    Q_OBJECT
public:
    // The window works on its owner's settings and data folder; without an
    // owner, on the working folder with empty logon fields.
    explicit Tftpform(TForm1 *form = nullptr);
    ~Tftpform() override;

    TFTP *FTP1 = nullptr;

    void FormCreate();
    void FormShow();
    void BitBtn2Click();  // Start Update
    void Button2Click();  // the update ("&Logon")
    void Button3Click();  // log off
    void Button4Click();  // one download
    void BitBtn1Click();  // Cancel / Close
    void Button1Click();  // change directory
    void Button6Click();  // abort
    void Button7Click();  // debug panel
    void rgTransfModeClick();
    void eRemoteFileChange();
    void lFilesClick();
    void lFilesMouseDown();

    // The client's events.
    void FTP1DirList(const QString &entry);
    void FTP1FirePITrail(int direction, const QString &message);
    void FTP1StartTransfer();
    void FTP1Transfer(qint64 bytesTransferred);
    void FTP1EndTransfer();
    void FTP1Error(int errorCode, const QString &description);

    // True while an update runs (from "Start Update" or "&Logon" until it
    // has returned).
    bool updating() const { return m_updating; }
    // The main window is closing: stops what runs as Cancel would, without
    // message boxes, and closes the window.
    void stopForClose();

    // A name the server listed that may be used as a file name in the data
    // folder: not empty, not "." or "..", no "\", "/", ":" and no control
    // characters.
    static bool isPlainFileName(const QString &name);

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wireHandlers();
    void startUpdatePressed();
    void runUpdate();
    void addTrace(const QString &line);
    // Runs a handler; when the window is being stopped for the main
    // window's close, its failure is dropped instead of shown.
    void quietly(const std::function<void()> &handler);
    bool quiet() const;

    QPointer<TForm1> m_form;
    bool m_shown = false;
    bool m_updating = false;
    bool m_cancelled = false;
    bool m_stopping = false;
};

// The update window while it exists.
extern QPointer<Tftpform> ftpform;
