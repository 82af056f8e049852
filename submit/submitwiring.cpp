// Connects the main window's handlers for engine selection, the sites to submit and the submission run.
#include "frame/submitUnit.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/guard.h"
#include "platform/ui/pages.h"
#include "platform/ui/playerwave.h"
#include "submit/submissionrun.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <memory>

namespace {

// Runs a handler on every double click in a list box (on an entry or not),
// and on each of `keys` pressed while the list has the focus on an entry:
// the keyboard's way to what a double click does.
class DoubleClickFilter : public QObject {
public:
    DoubleClickFilter(QAbstractItemView *view, QList<int> keys, std::function<void()> handler)
        : QObject(view), m_view(view), m_keys(std::move(keys)), m_handler(std::move(handler))
    {
        view->viewport()->installEventFilter(this);
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick && watched == m_view->viewport()) {
            runHandler(m_handler);
            return true;
        }
        if (event->type() == QEvent::KeyPress && watched == m_view) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (m_keys.contains(key->key()) && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
                && m_view->currentIndex().isValid()) {
                runHandler(m_handler);
                return true;
            }
        }
        return false;
    }

private:
    QAbstractItemView *m_view;
    QList<int> m_keys;
    std::function<void()> m_handler;
};

} // namespace

void TForm1::wireSubmitHandlers()
{
    submissionRun = new SubmissionRun(*this);
    wave = new TPlayerWave(this);
    wave->setObjectName(QStringLiteral("wave"));
    // A close of the window while a sound plays ends the sound first.
    wave->setWaitScope([this](std::function<void()> stop) -> std::shared_ptr<void> {
        return std::make_shared<LongActionScope>(this, std::move(stop));
    });

    // Every entry of these lists is one line of text: laying them out needs no
    // measuring of each entry, which keeps a run's many small changes cheap.
    // (The run's three lists, TListBox, also lay out a burst of changes once.)
    for (QListWidget *list : {ListBox1, ListBox2, static_cast<QListWidget *>(ListBox3), ListBox4,
                              static_cast<QListWidget *>(successlist), static_cast<QListWidget *>(failedlist)})
        list->setUniformItemSizes(true);

    // Engines page.
    connectGuarded(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    // The two lists stay out of the Tab order; Alt and the mnemonic of the
    // label above each (label1, Label3) give it the focus.
    new DoubleClickFilter(ListBox1, {Qt::Key_Return, Qt::Key_Enter}, [this] { ListBox1DblClick(); });
    connectGuarded(ListBox1, &QListWidget::itemSelectionChanged, this, &TForm1::ListBox1Click);
    connectGuarded(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connectGuarded(BitBtn5, &QPushButton::clicked, this, &TForm1::BitBtn5Click);
    connectGuarded(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    new DoubleClickFilter(ListBox2, {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Delete}, [this] { ListBox2DblClick(); });

    // The page control's enter action: the focus coming into it from another
    // control of the window, and the window's first focus after start-up
    // (later activations of the window are not enters).
    pageEnter->watch(PageControl1, [this] { PageControl1Enter(); });
    auto firstFocus = std::make_shared<QMetaObject::Connection>();
    *firstFocus = connect(qApp, &QApplication::focusChanged, this, [this, firstFocus](QWidget *old, QWidget *now) {
        if (!now || now->window() != this)
            return;
        QObject::disconnect(*firstFocus);
        if ((!old || old->window() != this) && isInside(now, PageControl1))
            runHandler([this] { PageControl1Enter(); });
    });

    // Submit page: the sites to submit.
    pageEnter->watch(TabSheet3, [this] { TabSheet3Enter(); });
    pageEnter->watch(sitestosubmitcb, [this] { sitestosubmitcbEnter(); });
    connectGuarded(siestosubmitaddb, &QPushButton::clicked, this, &TForm1::siestosubmitaddbClick);
    connectGuarded(TransparentButton1, &QPushButton::clicked, this, &TForm1::sitestosubmitRemovebClick);

    // The run and its controls.
    connectGuarded(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    connectGuarded(pausebtn, &QPushButton::clicked, this, &TForm1::pausebtnClick);
    connectGuarded(skipbtn, &QPushButton::clicked, this, &TForm1::skipbtnClick);
    connectGuarded(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);

    // The run display: a screen reader hears the run's progress without the
    // focus moving.
    announceChanges(statusl);
    announceChanges(beingsubmittedl, sb_lblSite->text());
    announceChanges(currentenginel, sb_lblEngine->text());
    announceChanges(Led);

    // Page change housekeeping (frame/pagechange.cpp).
    connectUserPageChange(PageControl1, this, [this] { PageControl1Change(); });
}
