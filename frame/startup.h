#pragma once
// Starting the program behind its splash window.
class QApplication;
class TForm1;

// Sets the application's title and help file, shows the splash window,
// creates the main window, waits until the splash window's timer has fired,
// destroys the splash window and shows the main window, which it returns.
TForm1 *startProgram();

// The program: start, then serve window events until the main window closes.
int runProgram(QApplication &app);
