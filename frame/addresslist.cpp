/*
 * Reads the site address list below a base folder and fills an address box from it, telling a
 * missing file (nullopt, false) apart from an empty one.
 */
#include "frame/addresslist.h"
#include "platform/ui/sortedlist.h"
#include "platform/base/textfile.h"

#include <QComboBox>
#include <QFileInfo>

// baseDir is joined without a separator, so it must end with one: "C:/vr/" gives
// "C:/vr/sites/vrxurls.vrx".
QString addressListPath(const QString &baseDir) { return baseDir + QStringLiteral("sites/vrxurls.vrx"); }

std::optional<QStringList> readAddressList(const QString &baseDir)
{
    const QString file = addressListPath(baseDir);
    if (!QFileInfo::exists(file))
        return std::nullopt;
    return readLines(file);
}

bool loadAddressList(QComboBox *box, const QString &baseDir)
{
    const auto lines = readAddressList(baseDir);
    if (!lines)
        return false;
    setItemsKeepText(box, *lines, false);
    return true;
}
