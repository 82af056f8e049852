#pragma once
// The site address list, basedir + "sites/vrxurls.vrx": one full site
// address per line, written when site profiles are saved or deleted, and
// offered by the address boxes of the Site Data, Submit, Search and Ranking
// pages.
#include <QString>
#include <QStringList>
#include <optional>

class QComboBox;

// The list file's path below the base folder.
QString addressListPath(const QString &baseDir);

// The file's lines in file order, or nothing when the file does not exist.
std::optional<QStringList> readAddressList(const QString &baseDir);

// Replaces the box's items by the file's lines, in file order, keeping the
// text the box shows; when the file does not exist the items stay as they
// were. Returns whether the file existed.
bool loadAddressList(QComboBox *box, const QString &baseDir);
