// Connects the main window's handlers for the Help menu.
#include "frame/submitUnit.h"

void TForm1::wireHelpHandlers()
{
}
