#pragma once
// A combo box of the simple style: an edit line over a list that is always
// shown. The edit holds the text; the list holds the items.
//
// - Clicking an item (or moving through the list with the arrow keys, in the
//   list or in the edit) selects it and puts its text into the edit.
// - Typing selects the first item that equals the typed text exactly, and no
//   item when none does; setting the text from code does the same. So the
//   selected item, when there is one, is always the item the text names.
// - Filling or changing the items never changes the text.
// - A double click on an item emits itemDoubleClicked().
// The widget's accessible name goes to the edit; the list is named after it
// with " list" added.
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QListWidget;

class TSimpleComboBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    explicit TSimpleComboBox(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);

    QStringList items() const;
    void setItems(const QStringList &items);
    void addItem(const QString &item);
    void removeItem(int index);
    int count() const;
    QString itemText(int index) const;

    // The selected item's index, or -1.
    int itemIndex() const;
    void setItemIndex(int index);

    QLineEdit *lineEdit() const { return m_edit; }
    QListWidget *listWidget() const { return m_list; }

signals:
    void itemDoubleClicked(int index);

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void selectMatching();
    void nameParts();
    QLineEdit *m_edit;
    QListWidget *m_list;
};
