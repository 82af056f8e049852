#pragma once
// Import and AutoRun: lists the import files of the batch folder and saves
// the selected ones as site profiles ("Save Selected"), saves and submits
// them at once ("Submit Selected"), or deletes them ("Delete Selected").
//
// The window is modeless (Escape acts as "Cancel") and is released once it
// has closed and every handler under way has returned, so a close from inside one of its own
// handlers (the submission run that Submit Selected starts closes it) takes
// effect only after that handler.
#include "ui_batchrun.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class TForm1;

class Tautobatch : public QWidget, public Ui::Tautobatch {
    Q_OBJECT
public:
    // A window of its own, owned by the main window it imports into.
    explicit Tautobatch(TForm1 *owner);

    // The PROFILE value of the import file being imported.
    QString lastprofile;

    // The import: each selected file onto the Site Data page, and saved as
    // the profile it names through an unshown Save Site Profile dialog.
    // Raises the error of a file that cannot be read or a profile that
    // cannot be saved (the files after it are not imported).
    void savesite();

    void Button1Click(); // "Submit Selected"
    void Button2Click(); // "Save Selected"
    void Button4Click(); // "Delete Selected"
    void Button3Click(); // "Cancel"

protected:
    void FormShow();
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPointer<TForm1> m_form;
};
