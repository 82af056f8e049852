/*
 * Fills a list widget with the names of the matching regular files in one folder; setting the
 * folder or the mask reads the list again through Update, which uses the static listFiles and
 * matchesMask.
 */
#include "platform/ui/widgets/filelistbox.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

TFileListBox::TFileListBox(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void TFileListBox::setDirectory(const QString &folder)
{
    m_directory = folder;
    Update();
}

void TFileListBox::setMask(const QString &mask)
{
    m_mask = mask;
    Update();
}

void TFileListBox::Update()
{
    clear();
    if (!m_directory.isEmpty())
        addItems(listFiles(m_directory, m_mask));
}

QString TFileListBox::filePath(int row) const
{
    // A row out of range gives an empty string.
    const QListWidgetItem *it = item(row);
    return it ? QDir(m_directory).filePath(it->text()) : QString();
}

bool TFileListBox::matchesMask(const QString &name, const QString &mask)
{
    // Each pattern separated by ";" is tried in turn and the first match wins; a mask made only of
    // empty parts matches nothing.
    for (const QString &part : mask.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString pattern = part.trimmed();
        if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*"))
            return true;
        // Wildcards become a regular expression: "*" gives ".*", "?" gives ".", and every other
        // character is escaped, so "a?.txt" becomes "a.\.txt" and matches "ab.TXT" because case is
        // ignored.
        QString rx;
        for (const QChar ch : pattern) {
            if (ch == QLatin1Char('*'))
                rx += QStringLiteral(".*");
            else if (ch == QLatin1Char('?'))
                rx += QLatin1Char('.');
            else
                rx += QRegularExpression::escape(QString(ch));
        }
        const QRegularExpression re(QRegularExpression::anchoredPattern(rx),
                                    QRegularExpression::CaseInsensitiveOption
                                        | QRegularExpression::DotMatchesEverythingOption);
        if (re.match(name).hasMatch())
            return true;
    }
    return false;
}

QStringList TFileListBox::listFiles(const QString &folder, const QString &mask)
{
    QStringList names;
    const QDir dir(folder);
    if (!dir.exists())
        return names;
    // Without QDir::System: no pipes, sockets, devices or broken links.
    const QFileInfoList infos = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &info : infos) {
        if (!info.isFile() || info.isHidden() || !matchesMask(info.fileName(), mask))
            continue;
        names.append(info.fileName());
    }
    // Names are sorted without regard to case; names equal but for case, such as Readme and
    // README, fall back to a case-sensitive compare, so the order is always the same.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}
