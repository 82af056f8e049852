#pragma once
// The main window's save dialog, set up by each caller just before it is
// shown: the filter (written as "Name|*.A;*.B", each pattern also matching in
// lower case, since file names are case-sensitive here), the default
// extension, the title and the proposed file name. The dialog asks before
// replacing an existing file.
#include <QString>

class QFileDialog;

// Converts "HTML files|*.HTM;*.HTML" into "HTML files (*.HTM *.HTML *.htm *.html)".
QString qtNameFilter(const QString &filterSpec);

// Runs the dialog; returns the chosen file's full path, or an empty text when
// the user cancelled.
QString runSaveDialog(QFileDialog *dialog, const QString &filterSpec, const QString &defaultExtension,
                      const QString &title, const QString &fileName);
