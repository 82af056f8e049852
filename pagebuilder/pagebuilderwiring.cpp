// Connects the main window's handlers for the page builder.
#include "frame/submitUnit.h"
#include "platform/ui/guard.h"
#include "platform/ui/pages.h"
#include "platform/ui/widgets/transparentbutton.h"

void TForm1::wirePageBuilderHandlers()
{
    pageEnter->watch(TabSheet4, [this] { TabSheet4Enter(); });
    connectGuarded(BitBtn7, &QPushButton::clicked, this, &TForm1::BitBtn7Click);
}
