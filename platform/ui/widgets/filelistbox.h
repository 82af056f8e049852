#pragma once
// A list box of the files in one folder: the names (without folder) of the
// entries that match the mask, sorted by name without regard to letter case.
// Only regular files are listed (a link counts when it leads to one): no
// folders, no hidden files, no links to nowhere, pipes, sockets or devices,
// so that nothing listed can hold a reader that opens it. Several entries
// can be selected (Ctrl and Shift clicks).
//
// The mask is one or more patterns separated by ";" with "*" and "?" as
// wildcards, matched without regard to letter case; "*.*" matches every
// name, also one without a dot. A missing folder gives an empty list.
#include <QListWidget>
#include <QString>
#include <QStringList>

class TFileListBox : public QListWidget {
    Q_OBJECT
    Q_PROPERTY(QString directory READ directory WRITE setDirectory)
    Q_PROPERTY(QString mask READ mask WRITE setMask)
public:
    explicit TFileListBox(QWidget *parent = nullptr);

    QString directory() const { return m_directory; }
    // Sets the folder and reads the list from it.
    void setDirectory(const QString &folder);
    QString mask() const { return m_mask; }
    // Sets the mask and reads the list again.
    void setMask(const QString &mask);
    // Reads the list from the folder again; the selection is cleared.
    void Update();

    // The full path of an entry.
    QString filePath(int row) const;

    // The names of a folder's entries that the list box would show.
    static QStringList listFiles(const QString &folder, const QString &mask);
    // Whether a name matches a mask.
    static bool matchesMask(const QString &name, const QString &mask);

private:
    QString m_directory;
    QString m_mask = QStringLiteral("*.*");
};
