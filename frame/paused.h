#pragma once
// The dialog shown while a submission run is paused. Only "Resume" closes it
// (Escape acts as "Resume"; the window manager's close is ignored); a close
// of the main window ends it from code through endPause().
#include "ui_paused.h"

#include <QDialog>
#include <QPointer>

class TForm1;

class TPause : public QDialog, public Ui::TPause {
    Q_OBJECT
public:
    // Shows the run of `owner`, the main window.
    explicit TPause(TForm1 *owner);

    // "Resume": the status reads "Attempting to Post Site" again, the light's
    // on colour is green, and the dialog closes.
    void BitBtn1Click();
    // Closes the dialog without Resume's display changes.
    void endPause();

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    QPointer<TForm1> m_form;
    bool m_closing = false;
};

// The dialog while it is shown.
extern QPointer<TPause> Pause;
