#pragma once
// Message boxes and error boxes of the program: the application's title as
// caption and an OK button. Each runs modally and lets window events run.
// And the program's own dialogs, run modally.
#include <QPointer>
#include <QString>

class QWidget;

// The application's title, the caption of every message and error box.
QString applicationTitle();

// A message box with the application's title and an OK button.
void ShowMessage(const QString &text);
// An error box with the application's title, an error icon and the text.
void ShowErrorBox(const QString &text);
// The one message box whose caption is "Attention!": an OK button, no icon.
void ShowAttention(const QString &text);

// Makes a `Dialog` for `owner`, shows it modally with `shown` pointing at it
// meanwhile, and destroys it afterwards (unless it went with its owner).
template <typename Dialog, typename Owner>
void runModalDialog(QPointer<Dialog> &shown, Owner *owner)
{
    const QPointer<Dialog> dialog = new Dialog(owner);
    shown = dialog;
    dialog->exec();
    delete dialog.data();
}
