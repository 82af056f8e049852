#include "platform/ui/widgets/comboboxes.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLineEdit>
#include <QListView>
#include <QResizeEvent>

TComboBox::TComboBox(QWidget *parent) : QComboBox(parent) {}

void TComboBox::showPopup()
{
    emit OnDropDown();
    QComboBox::showPopup();
}

TSimpleComboBox::TSimpleComboBox(QWidget *parent) : QComboBox(parent)
{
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
        if (!index.isValid())
            return;
        setCurrentIndex(index.row());
        setEditText(itemText(index.row()));
        lineEdit()->setFocus(Qt::MouseFocusReason);
        emit activated(index.row());
        emit textActivated(itemText(index.row()));
    });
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

void TSimpleComboBox::followCurrentIndex(int index)
{
    if (index < 0)
        m_list->clearSelection();
    m_list->setCurrentIndex(model()->index(index, modelColumn()));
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
    // QComboBox places its edit beside a drop-down button; this box has none.
    if (watched == lineEdit() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeParts();
    return QComboBox::eventFilter(watched, event);
}
