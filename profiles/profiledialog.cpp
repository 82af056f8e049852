/*
 * Provides the shared base of the profile dialogs and helpers for editable combo boxes. A subclass
 * calls finishSetup after setupUi to wire OK and Cancel, set up its controls, and fit the title
 * bar and size. Each show not caused by the window system centres the dialog and runs the
 * subclass's FormShow.
 */
#include "profiles/profiledialog.h"
#include "frame/submitUnit.h"
#include "platform/ui/guard.h"
#include "platform/ui/textboxes.h"
#include "platform/ui/widgets/comboboxes.h"
#include "platform/ui/widgets/titlebar.h"

#include <QPushButton>
#include <QShowEvent>

// Without an explicit parent, the dialog is parented to the main window.
TProfileDialog::TProfileDialog(TForm1 *form, QWidget *parent) : QDialog(parent ? parent : form), m_form(form) {}

void TProfileDialog::finishSetup(TMarsCaption *caption, QPushButton *ok, QPushButton *cancel,
                                 const std::function<void()> &okClick)
{
    // accept() is not reached when okClick throws.
    connectGuarded(ok, &QPushButton::clicked, this, [this, okClick] {
        okClick();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    keepEditsOnOneLine(this);
    for (TSimpleComboBox *box : findChildren<TSimpleComboBox *>())
        box->setVisibleRows(8);
    // This comes before setFixedSize so that the fixed size includes the title bar's border.
    setupTitleBar(this, caption, {});
    setFixedSize(sizeHint());
}

void TProfileDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        centreOnScreen(this);
        runHandler([this] { FormShow(); });
    }
}

QStringList comboItems(const QComboBox *box)
{
    QStringList out;
    out.reserve(box->count());
    for (int i = 0; i < box->count(); ++i)
        out.append(box->itemText(i));
    return out;
}

void addItemKeepText(QComboBox *box, const QString &item)
{
    const QString text = box->currentText();
    box->addItem(item);
    // addItem on an empty combo makes the new item current and changes the text, so the earlier
    // text is put back.
    if (box->currentText() != text)
        box->setEditText(text);
}

void removeItemKeepText(QComboBox *box, int index)
{
    const QString text = box->currentText();
    box->removeItem(index);
    // The index is set to -1 first, so the removal's change of current item cannot leave another
    // item's text in the edit.
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

int selectedNamedItem(const QComboBox *box)
{
    const int i = box->currentIndex();
    // Returns -1 when the text names no item at the current index. Example: with items a, b and
    // current index 1, the text b gives 1 and the text bx gives -1.
    return i >= 0 && box->itemText(i) == box->currentText() ? i : -1;
}
