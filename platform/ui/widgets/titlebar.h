#pragma once
// Title bars of the program's windows.
//
// Every window's title bar is its TMarsCaption strip; the window manager
// draws no frame or title bar of its own. setupTitleBar() makes a window so:
//
//   - the window becomes frameless (Qt::FramelessWindowHint) and keeps its
//     window type (Qt::Window, Qt::Dialog, ...), its task-bar entry and its
//     place in the window manager's window switching;
//   - it gets a thin raised border of its own, drawn in its contents margins
//     (2 pixels; 4 for a sizeable window, whose edges and corners then resize
//     it); the border goes while the window is maximized;
//   - the strip shows the window title and the chosen buttons, moves the
//     window when dragged, follows the window's activation, and opens the
//     system menu on a right click (see marscaption.h);
//   - keys: Alt+Space opens the system menu when the strip has one, Alt+F4
//     closes the window when it has a close button (a window manager that
//     keeps Alt+F4 for itself closes it the same way).
//
// How to use it, in a window's constructor after setupUi():
//
//     setupTitleBar(this, MarsCaption1, TitleButton::SystemMenu | TitleButton::Minimize
//                                           | TitleButton::Close);
//
// Call it before the window is first shown (it may be called later, but
// changing the window flags hides a shown window, which it then shows again).
// The strip must be the first item of the window's top-level layout, spanning
// the whole width with no margin around it (that layout's margins at 0; put the
// window's other contents in an inner layout with the margins they need). The
// border adds to the window's size: set a fixed size (setFixedSize(sizeHint()))
// after this call, so that it includes the border. A window without a close
// button still closes through close(), Escape on a dialog, or the window
// manager; each window's closeEvent decides what closing does.
//
// Buttons by window: the main window has SystemMenu | Minimize | Close; a
// window "without title-bar buttons" (About box, Pause, profile and batch list
// dialogs) passes {}; a window whose title bar has only the close box passes
// TitleButton::Close.
#include "platform/ui/widgets/marscaption.h"

enum class WindowBorder {
    Fixed,    // the window keeps its size
    Sizeable, // its edges and corners resize it
};

void setupTitleBar(QWidget *window, TMarsCaption *caption, TitleButtons buttons,
                   WindowBorder border = WindowBorder::Fixed);

// The width of the border setupTitleBar() draws around a window that is not
// maximized.
int titleBarBorderWidth(WindowBorder border);

// Moves a window to the middle of its screen's available area (the primary
// screen's before it is shown), its frame included.
void centreOnScreen(QWidget *window);
