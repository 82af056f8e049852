#include "platform/ui/widgets/comboboxes.h"
#include "platform/ui/accessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QLineEdit>
#include <QListView>
#include <QResizeEvent>

namespace {

// A simple combo box reads as a combo box made of its edit and its list (Qt's
// own interface offers the drop-down list, which this box never shows). Its
// value is the text in the edit.
class SimpleComboAccessible : public QAccessibleWidget {
public:
    explicit SimpleComboAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::ComboBox) {}
    TSimpleComboBox *box() const { return static_cast<TSimpleComboBox *>(widget()); }
    QWidget *part(int index) const
    {
        if (index == 0)
            return box()->lineEdit();
        if (index == 1)
            return box()->listView();
        return nullptr;
    }

    int childCount() const override { return 2; }
    QAccessibleInterface *child(int index) const override
    {
        QWidget *w = part(index);
        return w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (int i = 0; i < 2; ++i)
            if (child && child->object() == part(i))
                return i;
        return -1;
    }
    QString text(QAccessible::Text t) const override
    {
        const QString value = box()->lineEdit() ? box()->lineEdit()->text() : box()->currentText();
        if (t == QAccessible::Value)
            return value;
        const QString s = QAccessibleWidget::text(t);
        return t == QAccessible::Name && s.isEmpty() ? value : s;
    }
};

} // namespace

TComboBox::TComboBox(QWidget *parent) : QComboBox(parent) {}

void TComboBox::showPopup()
{
    emit OnDropDown();
    QComboBox::showPopup();
}

TSimpleComboBox::TSimpleComboBox(QWidget *parent) : QComboBox(parent)
{
    useAccessibleInterface<TSimpleComboBox, SimpleComboAccessible>();
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("list"));
    m_list->setModel(model());
    m_list->setModelColumn(modelColumn());
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The keyboard stays in the edit; Up and Down choose items from there.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setAccessibleName(QStringLiteral("List"));
    connect(m_list, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            enterItem(index.row());
    });
    // An item selected otherwise than by the mouse (by an assistive tool,
    // through the list's accessible interface) is entered as a click enters
    // it. A press selects the item under the mouse: the click that follows
    // enters it.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected) {
                if (m_following || m_mouseDown || selected.indexes().isEmpty())
                    return;
                enterItem(selected.indexes().constFirst().row());
            });
    m_list->viewport()->installEventFilter(this);
    connect(this, &QComboBox::currentIndexChanged, this, &TSimpleComboBox::followCurrentIndex);

    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // The list is in view all the time; completing the typed text would put
    // text into the edit the user never typed.
    setCompleter(nullptr);
    lineEdit()->setFrame(true);
    lineEdit()->installEventFilter(this);

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    placeParts();
}

void TSimpleComboBox::setVisibleRows(int rows)
{
    m_rows = qMax(1, rows);
    updateGeometry();
    placeParts();
}

QString TSimpleComboBox::listName() const
{
    return m_list->accessibleName();
}

void TSimpleComboBox::setListName(const QString &name)
{
    m_list->setAccessibleName(name);
}

void TSimpleComboBox::showPopup()
{
    // The list is always shown: nothing drops down.
}

int TSimpleComboBox::editHeight() const
{
    return lineEdit() ? lineEdit()->sizeHint().height() : QComboBox::sizeHint().height();
}

int TSimpleComboBox::listHeight() const
{
    if (!m_list)
        return 0;
    const int row = qMax(m_list->sizeHintForRow(0), fontMetrics().height() + 2);
    return row * m_rows + 2 * m_list->frameWidth();
}

QSize TSimpleComboBox::sizeHint() const
{
    return {QComboBox::sizeHint().width(), editHeight() + listHeight()};
}

QSize TSimpleComboBox::minimumSizeHint() const
{
    return {QComboBox::minimumSizeHint().width(), editHeight() + listHeight()};
}

void TSimpleComboBox::placeParts()
{
    if (m_placing || !m_list)
        return;
    m_placing = true;
    const int edit = qMin(editHeight(), height());
    if (QLineEdit *le = lineEdit(); le && le->geometry() != QRect(0, 0, width(), edit))
        le->setGeometry(0, 0, width(), edit);
    m_list->setGeometry(0, edit, width(), qMax(0, height() - edit));
    m_placing = false;
}

void TSimpleComboBox::enterItem(int row)
{
    setCurrentIndex(row);
    setEditText(itemText(row));
    lineEdit()->setFocus(Qt::MouseFocusReason);
    emit activated(row);
    emit textActivated(itemText(row));
}

void TSimpleComboBox::followCurrentIndex(int index)
{
    const bool outer = m_following;
    m_following = true;
    if (index < 0)
        m_list->clearSelection();
    m_list->setCurrentIndex(model()->index(index, modelColumn()));
    m_following = outer;
}

void TSimpleComboBox::paintEvent(QPaintEvent *)
{
    // The edit and the list paint themselves; there is no button to draw.
}

void TSimpleComboBox::resizeEvent(QResizeEvent *event)
{
    QComboBox::resizeEvent(event);
    placeParts();
}

void TSimpleComboBox::changeEvent(QEvent *event)
{
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateGeometry();
    placeParts();
}

bool TSimpleComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (m_list && watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            m_mouseDown = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            m_mouseDown = false;
    }
    // QComboBox places its edit beside a drop-down button; this box has none.
    if (watched == lineEdit() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeParts();
    return QComboBox::eventFilter(watched, event);
}
