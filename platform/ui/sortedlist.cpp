/*
 * Keeps list and combo boxes in case-insensitive alphabetical order, using one comparison for full
 * sorts and single insertions alike.
 */
#include "platform/ui/sortedlist.h"

#include <QComboBox>
#include <QListWidget>
#include <algorithm>

bool entryLess(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

void sortEntries(QStringList &list)
{
    // Stable, so entries equal without regard to case keep their given order.
    std::stable_sort(list.begin(), list.end(), entryLess);
}

int addSorted(QListWidget *list, const QString &entry)
{
    int lo = 0, hi = list->count();
    // Upper-bound binary search on an already sorted list: inserting "b" into [a, B, c] finds "b"
    // not less than "B" at mid 1, then less than "c" at mid 2, so it lands at row 2.
    while (lo < hi) { // first row whose entry sorts after the new one
        const int mid = (lo + hi) / 2;
        if (entryLess(entry, list->item(mid)->text()))
            hi = mid;
        else
            lo = mid + 1;
    }
    list->insertItem(lo, entry);
    return lo;
}

void setEntries(QListWidget *list, const QStringList &items, bool sorted)
{
    QStringList copy = items;
    if (sorted)
        sortEntries(copy);
    list->clear();
    list->addItems(copy);
}

QStringList entries(const QListWidget *list)
{
    QStringList out;
    out.reserve(list->count());
    for (int i = 0; i < list->count(); ++i)
        out.append(list->item(i)->text());
    return out;
}

bool holdsEntry(const QListWidget *list, const QString &text)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == text)
            return true;
    return false;
}

bool holdsItem(const QComboBox *box, const QString &text)
{
    return box->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0;
}

void setItemsKeepText(QComboBox *box, const QStringList &items, bool sorted)
{
    QStringList copy = items;
    if (sorted)
        sortEntries(copy);
    const QString text = box->currentText();
    // Clearing and refilling emit no index or text signals; the earlier blocking state is restored
    // afterwards.
    const bool blocked = box->blockSignals(true);
    box->clear();
    box->addItems(copy);
    // No item stays chosen, so the kept text shows even when it matches none.
    box->setCurrentIndex(-1);
    box->setEditText(text);
    box->blockSignals(blocked);
}
