#pragma once
// Combo boxes with the two behaviours the main window's pages need beyond
// QComboBox: a signal just before the list drops down, and the "simple"
// combo box whose list is always shown below its edit.
#include <QComboBox>

class QListView;

// A combo box that tells when its list is about to open.
class TComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TComboBox(QWidget *parent = nullptr);
    // Emits OnDropDown, then opens the list (with the items as they are then).
    void showPopup() override;

signals:
    void OnDropDown();
};

// A simple combo box: an edit with its list always shown below it. It is an
// editable QComboBox (items, current text, the keys Up and Down choosing the
// next or previous item), so everything that fills a combo box works on it;
// the list below the edit shows the box's own items, and clicking an item
// (or selecting it through the list's accessible interface) puts it into the
// edit. Assistive tools see the box as a combo box holding the edit and the
// list with its items. The list never drops down and nothing typed is
// completed or added to the items.
class TSimpleComboBox : public QComboBox {
    Q_OBJECT
    // The accessible name of the list, which says what the list holds
    // ("Saved profiles"); "List" until it is set.
    Q_PROPERTY(QString listName READ listName WRITE setListName)
public:
    explicit TSimpleComboBox(QWidget *parent = nullptr);

    // The list shown below the edit.
    QListView *listView() const { return m_list; }
    // How many rows the list shows without scrolling (5 by default).
    void setVisibleRows(int rows);
    QString listName() const;
    void setListName(const QString &name);

    void showPopup() override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int editHeight() const;
    int listHeight() const;
    void placeParts();
    void followCurrentIndex(int index);
    // Makes the item at `row` the current one and puts its text into the
    // edit, as a click on it does.
    void enterItem(int row);

    QListView *m_list = nullptr;
    int m_rows = 5;
    bool m_placing = false;
    bool m_following = false; // the list follows the current item
    bool m_mouseDown = false; // a button is down on the list
};
