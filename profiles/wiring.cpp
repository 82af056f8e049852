// Connects the main window's handlers for site profiles, batch lists and Import and AutoRun.
#include "frame/submitUnit.h"

void TForm1::wireProfileHandlers()
{
}
