// Choosing engines on the Engines page, the Submit page's list of sites to
// submit, and what a change of page by the user brings up to date.
#include "frame/submitUnit.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/pages.h"
#include "platform/ui/widgets/mnemoniclabel.h"
#include "tests/support/basefolder.h"
#include "tests/support/formdriver.h"
#include "tests/support/uidriver.h"
#include "tests/support/qtry.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class PagesTest : public ::testing::Test {
protected:
    TestBase base;
    DialogAnswerer answers;
    std::unique_ptr<TForm1> form;

    // Opens the main window on an engine index of these lines.
    void open(const QByteArray &engineIndex = "Yahoo\r\nExcite\r\nExcite\r\nyahoo\r\nLycos \r\n")
    {
        base.write("data/sites.vrx", engineIndex);
        form = openForm();
    }

    QPoint rowCentre(QListWidget *list, int row) const
    {
        return list->visualItemRect(list->item(row)).center();
    }

    // A user's double click: a click, then the double click in place of the
    // second press.
    void doubleClick(QListWidget *list, QPoint at)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    void selectRows(QListWidget *list, std::initializer_list<int> rows)
    {
        list->clearSelection();
        for (int r : rows)
            list->item(r)->setSelected(true);
    }

    void clickTab(QWidget *page)
    {
        QTabBar *bar = form->PageControl1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(form->PageControl1->indexOf(page)).center());
        ASSERT_EQ(form->PageControl1->currentWidget(), page);
    }
};

} // namespace

TEST_F(PagesTest, MoveSelectedAddsEachNameOnceInSortedPlace)
{
    open();
    ASSERT_EQ(listEntries(form->ListBox1),
              (QStringList{"Excite", "Excite", "Lycos ", "Yahoo", "yahoo"}));

    // Nothing selected: nothing added, the copy and the count still refreshed.
    form->Button1->click();
    EXPECT_TRUE(listEntries(form->ListBox2).isEmpty());
    EXPECT_EQ(form->Label3->text(), QStringLiteral("0 Engines to be submitted"));

    // The same name on two lines is added once.
    selectRows(form->ListBox1, {0, 1, 3});
    EXPECT_EQ(form->label1->text(), QStringLiteral("3 of 5 items are selected"));
    form->Button1->click();
    EXPECT_EQ(listEntries(form->ListBox2), (QStringList{"Excite", "Yahoo"}));

    // A name already selected adds nothing; letter case and a blank make
    // other engines.
    selectRows(form->ListBox1, {2, 3, 4});
    form->Button1->click();
    EXPECT_EQ(listEntries(form->ListBox2), (QStringList{"Excite", "Lycos ", "Yahoo", "yahoo"}));
    EXPECT_EQ(listEntries(form->ListBox3), listEntries(form->ListBox2));
    EXPECT_EQ(form->Label3->text(), QStringLiteral("4 Engines to be submitted"));
    // Left alone by Move Selected.
    EXPECT_EQ(form->Label2->text(), QStringLiteral("Engines to Submit"));
    EXPECT_EQ(form->ledn1->value(), 0);
    EXPECT_EQ(form->ListBox1->selectedItems().size(), 3);
}

// The two engine lists stay out of the Tab order; Alt and the mnemonic of
// each list's label give it the focus, and Enter (or Delete in the
// selected engines) acts as a double click on the focused entry.
TEST_F(PagesTest, TheKeyboardReachesTheEngineListsAndActsAsADoubleClick)
{
    open();
    clickTab(form->TabSheet2);
    QApplication::setActiveWindow(form.get());
    QTRY_VERIFY(form->isActiveWindow());
    QListWidget *available = form->ListBox1;
    QListWidget *selected = form->ListBox2;

    form->Button1->setFocus();
    QSet<QWidget *> tabbedTo;
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        tabbedTo << QApplication::focusWidget();
    }
    EXPECT_TRUE(tabbedTo.contains(form->Button3));
    EXPECT_FALSE(tabbedTo.contains(available));
    EXPECT_FALSE(tabbedTo.contains(selected));

    // The captions read as the program sets them, the mnemonic under a letter of theirs.
    const QString availableCaption = form->label1->text();
    QTest::keyClick(form.get(), Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), available);
    EXPECT_EQ(form->label1->text(), availableCaption);
    EXPECT_EQ(availableCaption.at(form->label1->mnemonicPosition()).toLower(), QLatin1Char('a'));

    available->setCurrentRow(1);
    QTest::keyClick(available, Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_EQ(available->selectedItems().size(), 2);
    QTest::keyClick(available, Qt::Key_Return);
    EXPECT_EQ(listEntries(selected), (QStringList{"Excite", "Lycos "}));
    EXPECT_EQ(form->Label3->text(), QStringLiteral("2 Engines to be submitted"));

    QTest::keyClick(form.get(), Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), selected);
    EXPECT_EQ(form->Label3->text(), QStringLiteral("2 Engines to be submitted"));
    selected->setCurrentRow(1);
    QTest::keyClick(selected, Qt::Key_Delete);
    EXPECT_EQ(listEntries(selected), QStringList{"Excite"});
    EXPECT_EQ(listEntries(form->ListBox3), QStringList{"Excite"});
    QTest::keyClick(selected, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(listEntries(selected).isEmpty());
    EXPECT_EQ(form->Label3->text(), QStringLiteral("0 Engines to be submitted"));
    // With no entry to act on, the keys do nothing.
    QTest::keyClick(selected, Qt::Key_Delete);
    EXPECT_TRUE(answers.boxes.isEmpty());

    // On another page the mnemonics do nothing.
    clickTab(form->TabSheet3);
    form->BitBtn1->setFocus();
    QTest::keyClick(form.get(), Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), form->BitBtn1);
}

TEST_F(PagesTest, DoubleClicksMoveAndRemoveEngines)
{
    open();
    QListWidget *available = form->ListBox1;
    QListWidget *selected = form->ListBox2;

    // A plain double click moves the entry double-clicked, alone.
    selectRows(available, {0, 3});
    doubleClick(available, rowCentre(available, 2));
    EXPECT_EQ(listEntries(selected), QStringList{"Lycos "});
    EXPECT_EQ(form->label1->text(), QStringLiteral("1 of 5 items are selected"));
    // Ctrl-clicking the only selected entry counts zero.
    QTest::mouseClick(available->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(available, 2));
    EXPECT_EQ(form->label1->text(), QStringLiteral("0 of 5 items are selected"));

    doubleClick(available, rowCentre(available, 3));
    ASSERT_EQ(listEntries(selected), (QStringList{"Lycos ", "Yahoo"}));

    // Removing by double click, down to the last one.
    doubleClick(selected, rowCentre(selected, 1));
    EXPECT_EQ(listEntries(selected), QStringList{"Lycos "});
    EXPECT_EQ(listEntries(form->ListBox3), QStringList{"Lycos "});
    EXPECT_EQ(form->Label3->text(), QStringLiteral("1 Engines to be submitted"));
    doubleClick(selected, rowCentre(selected, 0));
    EXPECT_TRUE(listEntries(selected).isEmpty());
    EXPECT_EQ(form->Label3->text(), QStringLiteral("0 Engines to be submitted"));
    // An empty list: nothing happens, nothing is said.
    doubleClick(selected, QPoint(10, 10));
    EXPECT_TRUE(listEntries(selected).isEmpty());
    EXPECT_TRUE(answers.boxes.isEmpty());
}

TEST_F(PagesTest, SelectAllMajorAndClear)
{
    open();
    QApplication::setActiveWindow(form.get());
    showPageFromCode(form->PageControl1, form->TabSheet2);
    form->ListBox1->setFocus();
    QTRY_VERIFY(form->ListBox1->hasFocus());
    form->url->setText(QStringLiteral("http://mysite.example/"));
    form->sitestosubmitcb->setEditText(QStringLiteral("typed"));

    // Select All: every available entry, duplicates included; the Submit
    // page is shown and its enter action runs, the housekeeping does not.
    form->Button2->click();
    EXPECT_EQ(listEntries(form->ListBox2), listEntries(form->ListBox1));
    EXPECT_EQ(listEntries(form->ListBox3), listEntries(form->ListBox1));
    EXPECT_EQ(form->Label2->text(), QStringLiteral("Engines to Submit:"));
    EXPECT_EQ(form->ledn1->value(), 5);
    EXPECT_EQ(form->Label3->text(), QStringLiteral("5 Engines to be submitted"));
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet3);
    EXPECT_EQ(listEntries(form->ListBox4), QStringList{"http://mysite.example/"});
    EXPECT_EQ(form->sitestosubmitcb->currentText(), QStringLiteral("typed"));

    // All Major Engines: exactly the ten, sorted, whether available or not;
    // the page stays.
    showPageFromCode(form->PageControl1, form->TabSheet2);
    form->BitBtn5->click();
    EXPECT_EQ(listEntries(form->ListBox2),
              (QStringList{"Alta Vista", "AOL NetFind", "Excite", "HotBot", "Infoseek", "Lycos", "Magellan",
                           "Vexlor Search", "Webcrawler", "Yahoo"}));
    EXPECT_EQ(listEntries(form->ListBox3), listEntries(form->ListBox2));
    EXPECT_EQ(form->ledn1->value(), 10);
    EXPECT_EQ(form->Label3->text(), QStringLiteral("10 Engines to be submitted"));
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);

    // Clear All Engines leaves the captions and the counter alone.
    form->Button3->click();
    EXPECT_TRUE(listEntries(form->ListBox2).isEmpty());
    EXPECT_TRUE(listEntries(form->ListBox3).isEmpty());
    EXPECT_EQ(form->Label3->text(), QStringLiteral("10 Engines to be submitted"));
    EXPECT_EQ(form->ledn1->value(), 10);
    EXPECT_TRUE(answers.boxes.isEmpty());
}

TEST_F(PagesTest, SelectAllOnAnEmptyIndex)
{
    open("");
    form->ledn1->setValue(7);
    form->Button2->click();
    EXPECT_EQ(form->ledn1->value(), 0);
    EXPECT_EQ(form->Label3->text(), QStringLiteral("0 Engines to be submitted"));
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet3);
}

TEST_F(PagesTest, AvailableCountAtTheWindowsFirstFocusOnly)
{
    open();
    QApplication::setActiveWindow(form.get());
    QTRY_COMPARE(form->label1->text(), QStringLiteral("5 Search Engines Available"));
    // Coming back after a message box is no enter.
    form->label1->setText(QStringLiteral("kept"));
    ShowMessage(QStringLiteral("hello"));
    QApplication::processEvents();
    EXPECT_EQ(form->label1->text(), QStringLiteral("kept"));
}

TEST_F(PagesTest, EnteringTheSubmitPageAddsTheSiteOnce)
{
    open();
    struct Case {
        const char *url;
        QStringList after;
    } cases[] = {
        {"", {}},
        {"http://", {}},
        {"http://a.example/", {"http://a.example/"}},
        {"http://a.example/", {"http://a.example/"}},
        {"https://", {"http://a.example/", "https://"}},
        {"HTTP://A.example/", {"http://a.example/", "HTTP://A.example/", "https://"}},
    };
    for (const Case &c : cases) {
        form->url->setText(QString::fromLatin1(c.url));
        form->TabSheet3Enter();
        EXPECT_EQ(listEntries(form->ListBox4), c.after) << c.url;
    }
    // Through the focus: from a control of another page into the Submit page.
    form->url->setText(QStringLiteral("http://b.example/"));
    QApplication::setActiveWindow(form.get());
    form->title->setFocus();
    QTRY_VERIFY(form->title->hasFocus());
    showPageFromCode(form->PageControl1, form->TabSheet3);
    EXPECT_TRUE(listEntries(form->ListBox4).contains(QStringLiteral("http://b.example/")));
    EXPECT_TRUE(answers.boxes.isEmpty());
}

TEST_F(PagesTest, AddAndRemoveSites)
{
    open();
    QComboBox *box = form->sitestosubmitcb;
    struct Case {
        const char *text;
        QStringList after;
    } cases[] = {
        {"", {}},
        {"http://b.example/", {"http://b.example/"}},
        {"http://b.example/", {"http://b.example/"}},
        {"http://", {"http://", "http://b.example/"}},
        {"http://B.example/", {"http://", "http://b.example/", "http://B.example/"}},
    };
    for (const Case &c : cases) {
        box->setEditText(QString::fromLatin1(c.text));
        form->siestosubmitaddb->click();
        EXPECT_EQ(listEntries(form->ListBox4), c.after) << c.text;
    }
    EXPECT_TRUE(answers.boxes.isEmpty());

    // Remove without a selection: the one "Attention!" message.
    form->ListBox4->clearSelection();
    form->TransparentButton1->click();
    ASSERT_EQ(answers.boxes.size(), 1);
    EXPECT_EQ(answers.boxes[0].title, QStringLiteral("Attention!"));
    EXPECT_EQ(answers.boxes[0].text, QStringLiteral("You must first select an entry."));
    EXPECT_EQ(form->ListBox4->count(), 3);

    form->ListBox4->item(1)->setSelected(true);
    form->TransparentButton1->click();
    EXPECT_EQ(listEntries(form->ListBox4), (QStringList{"http://", "http://B.example/"}));

    // On an empty list.
    form->ListBox4->clear();
    form->TransparentButton1->click();
    EXPECT_EQ(answers.boxes.size(), 2);
}

TEST_F(PagesTest, TheSiteBoxOffersTheSavedAddressesOnEachEnter)
{
    open();
    QComboBox *box = form->sitestosubmitcb;
    QApplication::setActiveWindow(form.get());
    showPageFromCode(form->PageControl1, form->TabSheet3);
    form->ListBox4->setFocus();
    QTRY_VERIFY(form->ListBox4->hasFocus());

    // No list file: no items, and Add still takes a typed address.
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    EXPECT_EQ(box->count(), 0);
    box->setEditText(QStringLiteral("http://typed.example/"));
    form->siestosubmitaddb->click();
    EXPECT_EQ(listEntries(form->ListBox4), QStringList{"http://typed.example/"});

    base.write("sites/vrxurls.vrx", "http://z.example/\r\nhttp://a.example/\r\n");
    form->ListBox4->setFocus();
    QTRY_VERIFY(form->ListBox4->hasFocus());
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), QStringLiteral("http://z.example/")); // file order
    EXPECT_EQ(box->currentText(), QStringLiteral("http://typed.example/"));
}

TEST_F(PagesTest, AChangeOfPageByTheUserBringsTheSubmitAndSearchPagesUpToDate)
{
    open();
    form->search->addItem(QStringLiteral("old"));
    form->search->setEditText(QStringLiteral("typed search"));
    form->ListBox3->addItems({"a", "b", "c"});
    struct Case {
        const char *url;
        const char *boxAfter;
    } cases[] = {
        {"https://", "https://"},
        {"http://", "https://"},
        {"", "https://"},
        {"http://x.example/", "http://x.example/"},
    };
    // From the Options page to the Engines page and back: the Submit page's
    // controls change although it is not shown.
    QWidget *pages[] = {form->TabSheet2, form->TabSheet5};
    int turn = 0;
    for (const Case &c : cases) {
        form->url->setText(QString::fromLatin1(c.url));
        clickTab(pages[turn++ % 2]);
        EXPECT_EQ(form->sitestosubmitcb->currentText(), QString::fromLatin1(c.boxAfter)) << c.url;
    }
    EXPECT_EQ(form->Label2->text(), QStringLiteral("Engines to Submit:"));
    EXPECT_EQ(form->ledn1->value(), 3);
    // No site address list: the Search page's items stay.
    EXPECT_EQ(form->search->count(), 1);

    base.write("sites/vrxurls.vrx", "http://z.example/\r\nhttp://a.example/\r\n");
    clickTab(form->TabSheet6);
    ASSERT_EQ(form->search->count(), 2);
    EXPECT_EQ(form->search->itemText(1), QStringLiteral("http://a.example/"));
    EXPECT_EQ(form->search->currentText(), QStringLiteral("typed search"));
    clickTab(form->TabSheet1);
    clickTab(form->TabSheet6);
    EXPECT_EQ(form->search->count(), 2);
    EXPECT_EQ(form->search->currentText(), QStringLiteral("typed search"));
}
