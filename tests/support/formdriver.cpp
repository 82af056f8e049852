/*
 * Builds, shows and reads the main window for tests; openForm runs pending events once, so the
 * show has taken effect before the test acts.
 */
#include "tests/support/formdriver.h"

#include <QApplication>

std::unique_ptr<TForm1> openForm()
{
    auto form = std::make_unique<TForm1>();
    form->show();
    QApplication::processEvents();
    return form;
}

QStringList listEntries(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}
