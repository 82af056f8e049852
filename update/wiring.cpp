// Connects the main window's handlers for the data-file update.
#include "frame/submitUnit.h"

void TForm1::wireUpdateHandlers()
{
}
