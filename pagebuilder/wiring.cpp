// Connects the main window's handlers for the page builder.
#include "frame/submitUnit.h"

void TForm1::wirePageBuilderHandlers()
{
}
