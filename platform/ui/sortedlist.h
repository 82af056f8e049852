#pragma once
// Sorted list and combo boxes: entries in alphabetical order without regard
// to letter case; an entry equal to present ones goes after them.
#include <QString>
#include <QStringList>

class QComboBox;
class QListWidget;

// The order of two entries.
bool entryLess(const QString &a, const QString &b);
// Sorts entries (stable).
void sortEntries(QStringList &entries);
// Adds an entry to a sorted list box at its place; returns its row.
int addSorted(QListWidget *list, const QString &entry);
// Replaces a list box's entries.
void setEntries(QListWidget *list, const QStringList &entries, bool sorted);
// The entries of a list box.
QStringList entries(const QListWidget *list);
// Whether a list box holds an entry, or a combo box an item, with exactly this text.
bool holdsEntry(const QListWidget *list, const QString &text);
bool holdsItem(const QComboBox *box, const QString &text);
// Replaces a combo box's items, keeping the text it shows.
void setItemsKeepText(QComboBox *box, const QStringList &items, bool sorted);
