/*
 * Turns a "Name|patterns" spec into a Qt name filter and runs a caller-supplied QFileDialog as a
 * save dialog, returning the chosen path or an empty string.
 */
#include "platform/ui/savedialog.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

QString qtNameFilter(const QString &filterSpec)
{
    // A spec without a bar goes to Qt unchanged.
    const qsizetype bar = filterSpec.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return filterSpec;
    QStringList patterns;
    for (const QString &p : filterSpec.mid(bar + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!patterns.contains(p))
            patterns << p;
    // Lower-case copies are appended after the written patterns, skipping ones already present:
    // "*.HTM;*.htm" stays two patterns.
    const QStringList written = patterns;
    for (const QString &p : written)
        if (!patterns.contains(p.toLower()))
            patterns << p.toLower();
    return filterSpec.left(bar) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString runSaveDialog(QFileDialog *dialog, const QString &filterSpec, const QString &defaultExtension,
                      const QString &title, const QString &fileName)
{
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog->setNameFilter(qtNameFilter(filterSpec));
    dialog->setDefaultSuffix(defaultExtension);
    dialog->setWindowTitle(title);
    // A dialog with no directory yet starts in the process's current directory.
    if (dialog->directory().path().isEmpty())
        dialog->setDirectory(QDir::currentPath());
    dialog->selectFile(fileName);
    if (dialog->exec() != QDialog::Accepted)
        return QString();
    const QStringList files = dialog->selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}
