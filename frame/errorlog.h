#pragma once
// The error log viewer: shows the lines of "error.log" as they were when it
// was opened. Each press of "View Error Log" opens one more; closing one only
// hides it.
#include "ui_errorlog.h"

#include <QDialog>
#include <QPointer>

class Tlogview : public QDialog, public Ui::Tlogview {
    Q_OBJECT
public:
    explicit Tlogview(QWidget *owner);

    // Fills the list with the log's lines.
    void loadLog();
    // "Clear Error Log": rewrites the log with its header, empties this list.
    void BitBtn8Click();
    // "Close": hides the viewer.
    void BitBtn1Click();

protected:
    // Escape and the close box act as "Close".
    void reject() override;
};

// The newest viewer (null until the first one is opened).
extern QPointer<Tlogview> logview;
