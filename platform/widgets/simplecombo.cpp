/*
 * Builds the simple combo from a line edit stacked over a list that is always shown, keeping the
 * list's selection in step with the edit's text. Edits from the user and from setText go through
 * selectMatching, which selects the first exact match or nothing. List changes made from code run
 * with the list's signals blocked, so currentRowChanged cannot overwrite the text, and then match
 * again. An event filter on the edit turns Up and Down into list navigation, and the Polish event
 * copies the widget's accessible name and tooltip onto its parts.
 */
#include "platform/widgets/simplecombo.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

TSimpleComboBox::TSimpleComboBox(QWidget *parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_list(new QListWidget(this))
{
    m_edit->setObjectName(QStringLiteral("edit"));
    m_list->setObjectName(QStringLiteral("list"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit);
    layout->addWidget(m_list, 1);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Focus given to the combo goes to the edit.
    setFocusProxy(m_edit);
    setFocusPolicy(Qt::StrongFocus);

    connect(m_edit, &QLineEdit::textEdited, this, [this] { selectMatching(); });
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        m_edit->setText(item->text());
        m_list->setCurrentItem(item);
    });
    // Row -1 arrives when the selection is cleared, and the text is left alone then.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        // The user moving through the list: the text follows.
        if (row >= 0 && m_list->hasFocus())
            m_edit->setText(m_list->item(row)->text());
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { emit itemDoubleClicked(m_list->row(item)); });
    m_edit->installEventFilter(this);
}

QString TSimpleComboBox::text() const { return m_edit->text(); }

void TSimpleComboBox::setText(const QString &text)
{
    m_edit->setText(text);
    selectMatching();
}

QStringList TSimpleComboBox::items() const
{
    QStringList out;
    out.reserve(m_list->count());
    for (int i = 0; i < m_list->count(); ++i)
        out.append(m_list->item(i)->text());
    return out;
}

void TSimpleComboBox::setItems(const QStringList &items)
{
    // Blocking signals keeps clear() and addItems() from pushing item text into the edit; the
    // selection is then rebuilt from the unchanged text.
    const QSignalBlocker block(m_list);
    m_list->clear();
    m_list->addItems(items);
    selectMatching();
}

void TSimpleComboBox::addItem(const QString &item)
{
    {
        const QSignalBlocker block(m_list);
        m_list->addItem(item);
    }
    selectMatching();
}

void TSimpleComboBox::removeItem(int index)
{
    {
        const QSignalBlocker block(m_list);
        // takeItem hands back the removed item, which the list no longer owns; an index out of
        // range gives null, and deleting null does nothing.
        delete m_list->takeItem(index);
    }
    selectMatching();
}

int TSimpleComboBox::count() const { return m_list->count(); }

QString TSimpleComboBox::itemText(int index) const
{
    const QListWidgetItem *item = m_list->item(index);
    return item ? item->text() : QString();
}

int TSimpleComboBox::itemIndex() const
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    // SingleSelection mode allows at most one selected item.
    return selected.isEmpty() ? -1 : m_list->row(selected.first());
}

void TSimpleComboBox::setItemIndex(int index)
{
    const QSignalBlocker block(m_list);
    // Any index outside 0..count-1 clears the selection and leaves the text as it is.
    if (index < 0 || index >= m_list->count()) {
        m_list->clearSelection();
        m_list->setCurrentRow(-1);
        return;
    }
    m_list->setCurrentRow(index);
    // The edit takes the item's text, so the selected item is still the one the text names.
    m_edit->setText(m_list->item(index)->text());
}

void TSimpleComboBox::selectMatching()
{
    const QString t = m_edit->text();
    const QSignalBlocker block(m_list);
    // With duplicate items the first match wins: with items a, b, a and the text a, row 0 is
    // selected.
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->text() == t) {
            m_list->setCurrentRow(i);
            m_list->scrollToItem(m_list->item(i));
            return;
        }
    }
    // Both the selection and the current row are cleared, so itemIndex() returns -1.
    m_list->clearSelection();
    m_list->setCurrentRow(-1);
}

void TSimpleComboBox::nameParts()
{
    const QString name = accessibleName();
    // Without an accessible name nothing is copied, not even the tooltip.
    if (name.isEmpty())
        return;
    m_edit->setAccessibleName(name);
    m_list->setAccessibleName(name + QStringLiteral(" list"));
    if (!toolTip().isEmpty()) {
        m_edit->setToolTip(toolTip());
        m_list->setToolTip(toolTip());
    }
}

bool TSimpleComboBox::event(QEvent *e)
{
    if (e->type() == QEvent::Polish)
        nameParts();
    return QWidget::event(e);
}

bool TSimpleComboBox::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_edit && e->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(e);
        // Up and Down are taken only when the list has items; otherwise the edit gets them.
        if ((k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) && m_list->count() > 0) {
            int row = itemIndex();
            // Example with 5 items: with no selection, Down selects row 0; at row 4, Down stays at
            // 4; at row 0, Up stays at 0.
            if (k->key() == Qt::Key_Down)
                row = row < 0 ? 0 : qMin(row + 1, m_list->count() - 1);
            else
                row = row < 0 ? 0 : qMax(row - 1, 0);
            setItemIndex(row);
            // The text is selected so that typing replaces it.
            m_edit->selectAll();
            // Consumed, so the edit does not also act on the key.
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}
