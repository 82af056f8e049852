// Connects the main window's handlers for the error log buttons.
#include "frame/submitUnit.h"

void TForm1::wireLogHandlers()
{
}
