// Connects the main window's handlers for the report buttons and the e-mail report.
#include "frame/submitUnit.h"

void TForm1::wireReportHandlers()
{
}
