#pragma once
// Opening the main window in tests.
#include "frame/submitUnit.h"

#include <QListWidget>
#include <QStringList>
#include <memory>

// Creates the main window on the current folder (the creation sequence runs)
// and shows it.
std::unique_ptr<TForm1> openForm();

// The entries of a list box.
QStringList listEntries(const QListWidget *list);
