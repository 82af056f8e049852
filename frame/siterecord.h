#pragma once
// The site record as stored in files: its keys in order and the description
// rule. The last site file, the site profiles and the import files all use it.
#include <QString>
#include <QStringList>

// The thirty-three keys in the order and letter case in which they are written.
const QStringList &siteRecordKeys();

// The stored description: each line of the description box followed by one
// blank, all joined; an empty last line (after a final line break) does not
// count as a line.
QString descriptionToStored(const QString &boxText);

// The description box text for a stored description value: the value without
// one trailing blank (so that a value written back unchanged stays the same),
// and an empty box for an empty value.
QString storedToDescription(const QString &stored);
