// Connects the main window's handlers for engine selection, the sites to submit and the submission run.
#include "frame/submitUnit.h"

void TForm1::wireSubmitHandlers()
{
}
