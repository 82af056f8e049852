#pragma once
// What the profile and batch list dialogs share: a fixed dialog frame whose
// title bar is the caption strip without buttons, centred on the screen, and
// a show-time preparation (FormShow) that runs inside the handler guard.
// Dialogs that other code drives without showing them never run FormShow.
// Each works on the main window it is given.
#include <QDialog>
#include <QStringList>

#include <functional>

class QPushButton;
class TForm1;
class TMarsCaption;

class TProfileDialog : public QDialog {
    Q_OBJECT
public:
    // `form`: the main window the dialog reads and fills; `parent`: the
    // window it belongs to (the main window when none is given).
    explicit TProfileDialog(TForm1 *form, QWidget *parent = nullptr);

protected:
    TForm1 *const m_form;

    // Call at the end of the constructor, after setupUi(). A press on `ok`
    // runs okClick and then closes the dialog accepted (a handler that
    // raises leaves it open); `cancel` closes it rejected.
    void finishSetup(TMarsCaption *caption, QPushButton *ok, QPushButton *cancel,
                     const std::function<void()> &okClick);
    virtual void FormShow() {}
    void showEvent(QShowEvent *event) override;
};


class QComboBox;

// The items of a combo box in order.
QStringList comboItems(const QComboBox *box);
// Appends an item; the text the box shows stays.
void addItemKeepText(QComboBox *box, const QString &item);
// Removes an item; the text the box shows stays and no item is selected.
void removeItemKeepText(QComboBox *box, int index);
// The selected item when it is the one the box's text names, else -1.
int selectedNamedItem(const QComboBox *box);
