// Connects the main window's handlers for the report buttons and the e-mail report.
#include "frame/submitUnit.h"
#include "platform/ui/guard.h"

#include <QPushButton>

void TForm1::wireReportHandlers()
{
    connectGuarded(BitBtn13, &QPushButton::clicked, this, &TForm1::BitBtn13Click);
    connectGuarded(BitBtn14, &QPushButton::clicked, this, &TForm1::BitBtn14Click);
    connectGuarded(BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
    connectGuarded(ranktextbtn, &QPushButton::clicked, this, &TForm1::ranktextbtnClick);
    connectGuarded(rankemailbtn, &QPushButton::clicked, this, &TForm1::rankemailbtnClick);
}
