// Connects the main window's handlers for the rank checker and the site search.
#include "frame/submitUnit.h"
#include "platform/ui/guard.h"
#include "platform/base/http.h"
#include "platform/ui/pages.h"

void TForm1::wireRankHandlers()
{
    connectGuarded(rankbtn, &QPushButton::clicked, this, &TForm1::rankbtnClick);
    // A result page is read up to 16 MB and within one minute; past either
    // it fails as any failed request does.
    HTTP2->setMaxBodyBytes(16 * 1024 * 1024);
    HTTP2->setTotalTimeoutMs(60000);
    connectGuarded(HTTP2, &THTTP::OnTransfer, this,
                   [this](qint64 bytes, const QByteArray &piece) { HTTP2Transfer(bytes, piece); });
    connectGuarded(rankhtmlbtn, &QPushButton::clicked, this, &TForm1::rankhtmlbtnClick);
    connectGuarded(BitBtn11, &QPushButton::clicked, this, &TForm1::BitBtn11Click);
    pageEnter->watch(TabSheet6, [this] { TabSheet6Enter(); });
    connectGuarded(sitetorankedit, &TComboBox::OnDropDown, this, &TForm1::sitetorankeditDropDown);
}
