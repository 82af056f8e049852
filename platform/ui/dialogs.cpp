/*
 * Shows a modal message box with plain text and OK as the default button, parented to the active
 * modal dialog or else the active window; the three public functions differ only in caption and
 * icon.
 */
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace {

void showBox(const QString &title, const QString &text, QMessageBox::Icon icon)
{
    QWidget *parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setDefaultButton(QMessageBox::Ok);
    // Plain text, so markup in a message is shown as it stands and not taken as rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

QString applicationTitle() { return QStringLiteral("Vexlor"); }

void ShowMessage(const QString &text) { showBox(applicationTitle(), text, QMessageBox::NoIcon); }

void ShowErrorBox(const QString &text) { showBox(applicationTitle(), text, QMessageBox::Critical); }

void ShowAttention(const QString &text) { showBox(QStringLiteral("Attention!"), text, QMessageBox::NoIcon); }
