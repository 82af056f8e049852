// Connects the main window's handlers for the rank checker and the site search.
#include "frame/submitUnit.h"

void TForm1::wireRankHandlers()
{
}
