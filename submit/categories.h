#pragma once
// The built-in category table: the texts of the Site Data page's category box,
// each with the category number under which an engine data file keeps that
// engine's own value for it.
#include <QString>
#include <QStringList>
#include <vector>

struct CategoryEntry {
    QString text;
    int number;
};

// The table in its fixed order (148 entries: 139 distinct texts, some of them
// listed twice with the same number; numbers 0 to 136).
const std::vector<CategoryEntry> &categoryTable();

// The distinct texts of the table in table order (139 texts): the content of
// the shipped category list.
QStringList categoryTexts();

// The number of the last entry in table order whose text equals `text`
// exactly (letter case and blanks included); `previous` when none does.
int categoryNumberFor(const QString &text, int previous);

// Highest category number of the table.
constexpr int kLastCategoryNumber = 136;
