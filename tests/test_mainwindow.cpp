// The main window's controls: names, hints, help topics, keyboard order,
// design states, what assistive technology reads of them, the title bar and
// the run display's layout; and the accessible names of every other window's controls.
#include "frame/aboutvr.h"
#include "frame/debugform.h"
#include "frame/errorlog.h"
#include "frame/paused.h"
#include "frame/splash.h"
#include "frame/submitUnit.h"
#include "platform/base/http.h"
#include "platform/ui/textboxes.h"
#include "platform/ui/widgets/aled.h"
#include "platform/ui/widgets/drlabel.h"
#include "platform/ui/widgets/marscaption.h"
#include "platform/ui/widgets/mmledpanel.h"
#include "platform/ui/widgets/titlebar.h"
#include "profiles/batchrun.h"
#include "profiles/loadbatchlist.h"
#include "profiles/lprofile.h"
#include "profiles/savebatchlist.h"
#include "profiles/sprofile.h"
#include "report/email.h"
#include "tests/support/basefolder.h"
#include "tests/support/formdriver.h"
#include "tests/support/uidriver.h"
#include "tests/support/qtry.h"
#include "update/Ftp_f.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {


// Yields the trimmed Name text from the accessibleText helper, but only when Qt has an accessible
// interface for the widget; with none it returns an empty string, so such a widget counts as
// unnamed.
QString accessibleName(QWidget *w)
{
    return QAccessible::queryAccessibleInterface(w) ? accessibleText(w, QAccessible::Name).trimmed() : QString();
}

// The controls of a window that a screen reader would announce without a
// name: every edit, list, button and digit panel, and anything else the
// keyboard can reach.
QStringList unnamedControls(QWidget *window)
{
    QStringList unnamed;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // A widget counts as a control when it is one of the listed kinds, or any other widget
        // that accepts Tab focus, whatever its type.
        const bool control = qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w)
                             || qobject_cast<QComboBox *>(w) || qobject_cast<QListWidget *>(w)
                             || qobject_cast<QAbstractButton *>(w) || qobject_cast<TMMLEDPanel *>(w)
                             || (w->focusPolicy() & Qt::TabFocus);
        // Widgets without an object name, and Qt's own inner children whose names start with
        // "qt_", are never reported, so only named controls are checked.
        if (!control || w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // The combo box around such an edit is checked on its own as a combo box, so its inner
        // edit is not reported a second time.
        if (qobject_cast<QLineEdit *>(w) && qobject_cast<QComboBox *>(w->parentWidget()))
            continue; // the edit inside an editable combo box
        // Controls are listed by object name so that the failure message can say which ones lack a
        // name.
        if (accessibleName(w).isEmpty())
            unnamed << w->objectName();
    }
    return unnamed;
}

} // namespace

// Beyond the sweep for unnamed controls, two names are spot-checked: a keyword edit has a numbered
// name, and the title edit carries its caption text, colon included.
TEST(MainWindow, EveryControlHasAnAccessibleName)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    const QStringList unnamed = unnamedControls(form.get());
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(accessibleName(form->key2), QStringLiteral("Keyword 2"));
    EXPECT_EQ(accessibleName(form->title), QStringLiteral("Site Title:"));
}

TEST(MainWindow, EveryControlOfTheOtherWindowsHasAnAccessibleName)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    TForm1 *f = form.get();
    // The splash window is made without a parent, and every other window has the main form as its
    // parent. The array is declared after form, so it is destroyed first and each window is
    // deleted before the form could delete it as a child.
    const std::unique_ptr<QWidget> windows[] = {
        std::make_unique<TAbout>(f),      std::make_unique<Tdebugfrm>(f),    std::make_unique<Tlogview>(f),
        std::make_unique<TPause>(f),      std::make_unique<Tsplashfrm>(),    std::make_unique<Temailreport>(f),
        std::make_unique<Tautobatch>(f),  std::make_unique<Tloadbatch>(f),   std::make_unique<Tsavebatch>(f),
        std::make_unique<Tsiteload>(f),   std::make_unique<Tsitesave>(f),    std::make_unique<Tftpform>(f),
    };
    for (const auto &window : windows) {
        const QStringList unnamed = unnamedControls(window.get());
        // The failure names the window by its object name, followed by its unnamed controls.
        EXPECT_TRUE(unnamed.isEmpty()) << window->objectName().toStdString() << ": "
                                       << unnamed.join(QStringLiteral(", ")).toStdString();
    }
}

// Nothing hidden takes part in what a screen reader is told: the file
// dialogs are made when first used (Qt's file dialog tells of its focus as
// it is made), and every window in the accessibility tree is in view.
TEST(MainWindow, NoHiddenWindowTakesPartInTheAccessibilityTree)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    // No file dialog exists yet after the form opens; the dialogs appear only once their getters
    // are called below.
    EXPECT_TRUE(form->findChildren<QFileDialog *>().isEmpty());
    // The children of the application's accessible interface are its top-level windows; requiring
    // at least one keeps the loop from passing on nothing.
    QAccessibleInterface *app = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(app, nullptr);
    ASSERT_GT(app->childCount(), 0);
    for (int i = 0; i < app->childCount(); ++i) {
        // A child that is not a widget casts to null and fails the check, just as a hidden window
        // does.
        auto *window = qobject_cast<QWidget *>(app->child(i)->object());
        EXPECT_TRUE(window && window->isVisible()) << app->child(i)->text(QAccessible::Name).toStdString();
    }
    // The getter creates the dialog on its first call and gives it the object name the form
    // expects.
    QFileDialog *save = form->SaveDialog1();
    EXPECT_EQ(save->objectName(), QStringLiteral("SaveDialog1"));
    EXPECT_EQ(form->SaveDialog1(), save); // kept for the next use
    // The open dialog is made the same way on its first use and named after its getter.
    EXPECT_EQ(form->OpenDialog1()->objectName(), QStringLiteral("OpenDialog1"));
}

TEST(MainWindow, HintsAndHelpTopics)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    // Each case gives a widget, its exact tooltip and its help topic. An empty hint checks that
    // the widget has no tooltip at all, as for key7, key18 and zip.
    struct Case { QWidget *w; const char *hint; int topic; } cases[] = {
        {form->url1, "Choose http:// if the page you are submitting is a normal web page.  https:// should be selected for submitting secure websites.", 0},
        {form->url2, "Enter the web page you wish to submit.  Do not use http://", 1057},
        {form->title, "Enter the Title of your Web Page.  Be short and descriptive.", 1044},
        {form->desc, "Enter a brief description of this site.", 1012},
        {form->category, "Select the most appropriate category for this site.", 1005},
        {form->key1, "Enter a Keyword or phrase", 1025},
        {form->key6, "Enter a Keyword or phrase", 1025},
        {form->key7, "", 1025},
        {form->key18, "", 1025},
        {form->name, "Enter your name, or the name of the webmaster", 1060},
        {form->email, "Enter the webmaster's e-mail address", 1059},
        {form->zip, "", 1002},
        {form->fax, "Enter your fax number.", 1034},
        {form->cleardbb, "Clears all fields on this page.", 0},
        {form->proxycheck, "Click if you are using a proxy server.", 1020},
        {form->proxyserver, "Enter your proxy server if you go through one.", 1020},
        {form->proxyport, "The port your Proxy Server is on.", 1020},
        {form->fromaddr, "Your e-mail address.  This is the reply to address for outgoing mail.", 1014},
        {form->sitewavchk, "Check to play a WAV sound after each site is completed on batch runs.", 1056},
        {form->failwav, "Wav Filename and Path", 1056},
        {form->textcheck, "Click if you would like Text reports auto-generated after each site run", 2001},
        {form->forwardcheck, "If selected, the generated HTML page will automatically send the user to your home page without clicking on a hyperlink.", 2000},
        {form->custmemo, "Enter a message to include at the top of E-Mail reports", 2002},
        {form->BitBtn8, "Delete Vexlor ErrorLog File.", 0},
        {form->BitBtn4, "View Vexlor Error Log", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.w->toolTip(), QString::fromUtf8(c.hint)) << c.w->objectName().toStdString();
        // A topic of 0 skips the helpTopic check, so url1, cleardbb, BitBtn8 and BitBtn4 have only
        // their tooltip checked.
        if (c.topic) {
            EXPECT_EQ(c.w->property("helpTopic").toInt(), c.topic) << c.w->objectName().toStdString();
        }
    }
}

// What a screen reader reads of the main window: every hint as a
// description; the run display's labels and counters by what they show,
// labelled by the captions beside them; the light by its state with its
// colour; combo boxes and progress bars by what they are; and the Search
// page's list with its items.
TEST(MainWindow, ScreenReadersReadHintsAndShownTexts)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    QStringList hintless;
    // Every widget with a tooltip must expose it as its accessible description. The only other
    // accepted description is the widget's own accessibleDescription, when one is set.
    for (QWidget *w : form->findChildren<QWidget *>()) {
        const QString description = accessibleText(w, QAccessible::Description);
        const QString own = w->accessibleDescription(); // Qt's file dialog has some
        // A widget is listed only when its tooltip is non-empty, its description differs from the
        // tooltip, and it has either no description of its own or a description that differs from
        // that one too.
        if (!w->toolTip().isEmpty() && description != w->toolTip() && (own.isEmpty() || description != own))
            hintless << w->objectName();
    }
    EXPECT_TRUE(hintless.isEmpty()) << hintless.join(QStringLiteral(", ")).toStdString();

    // Known texts are set first so that the Value checks below for url2 and sitestosubmitcb have
    // fixed expectations.
    form->url2->setText(QStringLiteral("www.acme.example/shop"));
    form->sitestosubmitcb->setEditText(QStringLiteral("http://www.acme.example/shop"));
    // Fifty dots, the same design text that DesignStatesAndCaptions checks on the three status
    // labels.
    const char *kDots = "..................................................";
    // NoRole in a case means its role is not checked.
    constexpr auto none = QAccessible::NoRole;
    struct Case {
        QWidget *w;
        QAccessible::Role role;
        // A null field skips that check, while an empty string requires the text to be empty; for
        // example, Led must have no labels and statusl must have an empty value and description.
        const char *name, *value, *description, *labels;
    } cases[] = {
        {form->ListBox1, QAccessible::List, "Available Engines", nullptr, "Listing of all Available Engines and Directories.", nullptr},
        {form->ListBox2, QAccessible::List, "Engines to Submit", nullptr, "Listing of all engines you have selected for submission.  To deselect an engine, double click on it.", nullptr},
        {form->ListBox3, none, nullptr, nullptr, "Listing of all engines that will be submitted.", nullptr},
        {form->ListBox4, none, nullptr, nullptr, "List of sites that will be submitted.", nullptr},
        {form->isdigit, QAccessible::StaticText, "Infoseek position: 0", "0", "Your Website's position on the search engine with the search you perform", nullptr},
        {form->statusl, QAccessible::StaticText, kDots, "", "", "Submisstion Status:"},
        {form->beingsubmittedl, QAccessible::StaticText, kDots, "", "", "Submitting Site:"},
        {form->currentenginel, QAccessible::StaticText, kDots, "", "", "Current Engine:"},
        {form->Led, QAccessible::Graphic, "Request state light: off", "off", "off", ""},
        {form->ledn1, QAccessible::StaticText, "Number of engines to submit: 0", "0", "0", nullptr},
        {form->ledn4, QAccessible::StaticText, "0", "0", "0", "Success Count:"},
        {form->ledn5, QAccessible::StaticText, "0", "0", "0", "Faliure Count:"},
        {form->ledn6, QAccessible::StaticText, "0", "0", "0", "Engines Completed:"},
        {form->ledn7, QAccessible::StaticText, "0", "0", "0", "Engines Remaining:"},
        {form->ProgressBar1, QAccessible::ProgressBar, "Engines completed", "0", nullptr, nullptr},
        {form->ProgressBar2, QAccessible::ProgressBar, "Engines remaining", "0", nullptr, nullptr},
        {form->sitestosubmitcb, QAccessible::ComboBox, "Site address to add", "http://www.acme.example/shop", "Select an item to add to the site list", nullptr},
        {form->url1, QAccessible::ComboBox, "Web Page scheme", "http://", nullptr, nullptr},
        {form->url2, QAccessible::EditableText, "Web Page:", "www.acme.example/shop", nullptr, "Web Page:"},
    };
    for (const auto &c : cases) {
        const std::string n = c.w->objectName().toStdString();
        if (c.role != none) {
            // The interface is dereferenced directly, so each listed widget must have an
            // accessible interface.
            EXPECT_EQ(QAccessible::queryAccessibleInterface(c.w)->role(), c.role) << n;
        }
        if (c.name) {
            EXPECT_EQ(accessibleText(c.w, QAccessible::Name), QString::fromUtf8(c.name)) << n;
        }
        if (c.value) {
            EXPECT_EQ(accessibleText(c.w, QAccessible::Value), QString::fromUtf8(c.value)) << n;
        }
        if (c.description) {
            EXPECT_EQ(accessibleText(c.w, QAccessible::Description), QString::fromUtf8(c.description)) << n;
        }
        if (c.labels) {
            // accessibleLabels returns the text of the captions that label the widget, such as
            // "Success Count:" for ledn4.
            EXPECT_EQ(accessibleLabels(c.w), QString::fromUtf8(c.labels)) << n;
        }
    }

    // The Search page's list, always shown under its edit, with its items.
    form->search->addItems({QStringLiteral("http://one.example/"), QStringLiteral("http://two.example/")});
    QAccessibleInterface *search = QAccessible::queryAccessibleInterface(form->search);
    // The search box's interface has exactly two children; the second one is its list.
    ASSERT_EQ(search->childCount(), 2);
    QAccessibleInterface *list = search->child(1);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Saved site addresses"));
    // The list has one child per item, and the last child is named by the text of the last item
    // added.
    ASSERT_EQ(list->childCount(), form->search->count());
    EXPECT_EQ(list->child(form->search->count() - 1)->text(QAccessible::Name), QStringLiteral("http://two.example/"));
}

TEST(MainWindow, DesignStatesAndCaptions)
{
    TestBase base;
    base.remove("data/categories.vrx"); // nothing read: the controls keep their design state
    DialogAnswerer answers;
    auto form = openForm();
    // The design text of the category box ends with a space, and the comparison keeps it.
    EXPECT_EQ(form->category->currentText(), QStringLiteral("SELECT A CATEGORY "));
    EXPECT_EQ(form->url1->count(), 2);
    EXPECT_EQ(form->url1->itemText(1), QStringLiteral("https://"));
    EXPECT_EQ(form->lastruntext->text(), QStringLiteral("Last Submission: Unknown"));
    // These six buttons start out disabled, while the Submit! button below starts out enabled.
    for (QWidget *w : std::initializer_list<QWidget *>{form->BitBtn2, form->skipbtn, form->pausebtn,
                                                       form->BitBtn3, form->BitBtn13, form->BitBtn14})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(form->BitBtn1->isEnabled());
    EXPECT_EQ(form->BitBtn1->text(), QStringLiteral("Submit!"));
    EXPECT_EQ(form->Label2->text(), QStringLiteral("Engines to Submit"));
    // Fifty dots, matching kDots in ScreenReadersReadHintsAndShownTexts.
    const QString dots(50, QLatin1Char('.'));
    EXPECT_EQ(form->statusl->text(), dots);
    EXPECT_EQ(form->beingsubmittedl->text(), dots);
    EXPECT_EQ(form->currentenginel->text(), dots);
    // ledn5 shows three digits.
    EXPECT_EQ(form->ledn5->digits(), 3);
    EXPECT_EQ(form->updatefiles->text(), QStringLiteral("Update Data Files"));
    EXPECT_EQ(form->AboutVexlor1->text(), QStringLiteral("About Vexlor"));
}

TEST(MainWindow, SiteDataKeyboardOrder)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    // The expected order has 33 entries: the four page fields, key1 through key18, then the eleven
    // contact fields, with url1 last.
    QStringList expected{"url2", "title", "desc", "category"};
    for (int i = 1; i <= 18; ++i)
        expected << QStringLiteral("key%1").arg(i);
    expected << "name" << "email" << "company" << "address" << "city" << "state" << "zip"
             << "country" << "phone" << "fax" << "url1";
    QStringList seen;
    // The walk starts at url2 and records exactly expected.size() widgets, so anything after url1
    // in the chain is not checked.
    QWidget *w = form->url2;
    for (int i = 0; i < expected.size(); ++i) {
        // The edit inside an editable combo box stands for its box.
        QWidget *named = qobject_cast<QComboBox *>(w->parentWidget()) ? w->parentWidget() : w;
        seen << named->objectName();
        // The walk skips hidden widgets and widgets that Tab cannot reach. Editable combo boxes
        // are also skipped, because their inner edit takes the focus and the line above maps that
        // edit back to the box, so each box is recorded once.
        w = w->nextInFocusChain();
        while (w && (!w->isVisible() || w->focusPolicy() == Qt::NoFocus || !(w->focusPolicy() & Qt::TabFocus)
                     || (qobject_cast<QComboBox *>(w) && qobject_cast<QComboBox *>(w)->isEditable())))
            w = w->nextInFocusChain();
    }
    EXPECT_EQ(seen, expected);
}

TEST(MainWindow, LineBreaksNeverReachAOneLineEdit)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    // The text holds all three kinds of line break: \n, \r\n and \r. Each one becomes a single
    // space, so \r\n gives one space and not two.
    const QString broken = QStringLiteral("a\nb\r\nc\rd");
    const QString joined = QStringLiteral("a b c d");
    // The inner edits of the scheme and category combo boxes are included, so editable combo boxes
    // follow the same rule.
    QLineEdit *const edits[] = {form->title, form->url2, form->key7, form->fax, form->emailsubj,
                                form->url1->lineEdit(), form->category->lineEdit()};
    for (QLineEdit *edit : edits) {
        // The parent's name is included so that the inner edits of combo boxes can be told apart
        // in failures.
        const std::string name = edit->parentWidget()->objectName().toStdString() + "/"
                                 + edit->objectName().toStdString();
        // Pasted between "<" and ">".
        edit->setText(QStringLiteral("<>"));
        // The cursor is placed between the two angle brackets.
        edit->setCursorPosition(1);
        QApplication::clipboard()->setText(broken);
        QTest::keySequence(edit, QKeySequence::Paste);
        EXPECT_EQ(edit->text(), QLatin1Char('<') + joined + QLatin1Char('>')) << name;
        // The cursor ends right after the pasted text: 1 + 7 = 8.
        EXPECT_EQ(edit->cursorPosition(), 1 + joined.size()) << name;
        // Set from code, as a loaded value is.
        edit->setText(broken);
        EXPECT_EQ(edit->text(), joined) << name;
    }
    // Setting the edit text through the combo box itself gives the same joining.
    form->category->setEditText(QStringLiteral("x\ny"));
    EXPECT_EQ(form->category->currentText(), QStringLiteral("x y"));
    // What the other handlers see is the joined text.
    form->proxycheck->setChecked(true);
    form->proxyserver->setText(QStringLiteral("proxy\n.example"));
    EXPECT_EQ(form->HTTP1->ProxyServer(), QStringLiteral("proxy .example"));
    // "81\n" becomes "81 ", which fails the integer check. The one message box caught by the
    // answerer shows that the handler saw the joined text.
    form->proxyport->setText(QStringLiteral("81\n"));
    ASSERT_EQ(answers.boxes.size(), 1);
    EXPECT_EQ(answers.boxes[0].text, QStringLiteral("'81 ' is not a valid integer value"));
    // The hidden full address, too.
    form->url->setText(QStringLiteral("http://\nsite"));
    EXPECT_EQ(form->url->text(), QStringLiteral("http:// site"));
}

TEST(MainWindow, TypedTextAddsNoItemToSchemeOrCategory)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    for (QComboBox *box : {form->url1, form->category}) {
        // The item count is kept to show that Return adds nothing. An editable QComboBox would by
        // default add the typed text as a new item.
        const int count = box->count();
        box->lineEdit()->clear();
        QTest::keyClicks(box->lineEdit(), QStringLiteral("ftp://typed"));
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(box->count(), count) << box->objectName().toStdString();
        // The typed text stays as the current text even though it was not added as an item.
        EXPECT_EQ(box->currentText(), QStringLiteral("ftp://typed")) << box->objectName().toStdString();
    }
}

TEST(MainWindow, DescriptionHoldsAtMost256Characters)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    LimitedTextEdit *desc = form->desc;
    // 100 + 1 + 155 = 256 characters, the newline counting as one, so the edit is exactly full.
    const QString full = QString(100, 'a') + QLatin1Char('\n') + QString(155, 'b');
    desc->setPlainText(full);
    ASSERT_EQ(desc->length(), 256);
    // With no anchor, the cursor is only moved. With an anchor, the anchor is set first and the
    // cursor then moves to pos while keeping it, which selects the characters between the two.
    auto placeCursor = [&](int pos, int anchor = -1) {
        QTextCursor c = desc->textCursor();
        c.setPosition(anchor < 0 ? pos : anchor);
        c.setPosition(pos, QTextCursor::KeepAnchor);
        desc->setTextCursor(c);
    };
    // A typed character, a line break and a paste are refused; the cursor stays.
    placeCursor(10);
    QTest::keyClick(desc, Qt::Key_X);
    QTest::keyClick(desc, Qt::Key_Return);
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    QTest::keySequence(desc, QKeySequence::Paste);
    EXPECT_EQ(exactPlainText(desc), full);
    EXPECT_EQ(desc->textCursor().position(), 10);
    // Typing over a selection replaces it.
    placeCursor(11, 10);
    QTest::keyClick(desc, Qt::Key_X);
    EXPECT_EQ(exactPlainText(desc), QString(10, 'a') + QLatin1Char('x') + full.mid(11));
    EXPECT_EQ(desc->textCursor().position(), 11);
    // A paste is cut to what fits, a line break in it counting as one character.
    desc->setPlainText(QString(250, 'c'));
    placeCursor(5);
    // With \r\n counting as one break, the first six characters that fit are 1, 2, the break, 3, 4
    // and 5. The result is 5 + 6 + 245 = 256 characters, with the cursor at 5 + 6 = 11.
    QApplication::clipboard()->setText(QStringLiteral("12\r\n3456789"));
    QTest::keySequence(desc, QKeySequence::Paste);
    EXPECT_EQ(exactPlainText(desc), QString(5, 'c') + QStringLiteral("12\n345") + QString(245, 'c'));
    EXPECT_EQ(desc->textCursor().position(), 11);
    // Undo takes the paste back whole.
    desc->undo();
    EXPECT_EQ(exactPlainText(desc), QString(250, 'c'));
    // Typing up to the limit.
    placeCursor(250);
    QTest::keyClicks(desc, QStringLiteral("defghijk"));
    EXPECT_EQ(exactPlainText(desc), QString(250, 'c') + QStringLiteral("defghi"));
    EXPECT_EQ(desc->textCursor().position(), 256);
}


TEST(MainWindow, TitleBarIsTheCaptionStrip)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    // No frame of the window manager: the strip is the only title bar.
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
    TMarsCaption *strip = form->MarsCaption1;
    // The strip's top-left corner is mapped into the form's coordinates.
    const QPoint stripAt = strip->mapTo(form.get(), QPoint(0, 0));
    // The width difference between the form and the page control is the border on both sides, so
    // half of it is one border.
    const int border = form->width() - form->PageControl1->width();
    EXPECT_EQ(border, 2 * titleBarBorderWidth(WindowBorder::Fixed));
    // The strip starts just inside the border, at the top-left corner.
    EXPECT_EQ(stripAt, QPoint(border / 2, border / 2));
    EXPECT_EQ(strip->width(), 601);
    // The client area below the strip and the menu.
    EXPECT_EQ(form->PageControl1->height() + form->Bevel2->height(), 410);
    // The page control's top plus 408 lands one border above the form's bottom edge.
    EXPECT_EQ(form->height() - border / 2, form->PageControl1->mapTo(form.get(), QPoint(0, 0)).y() + 408);

    // The strip carries the caption, whole, and the window's buttons.
    EXPECT_EQ(accessibleName(strip), QStringLiteral("Vexlor(tm) 2.03"));
    QFont bold = strip->font();
    bold.setBold(true);
    // The title is measured in bold and must be narrower than the strip's text area, so the whole
    // caption fits.
    EXPECT_LT(QFontMetrics(bold).horizontalAdvance(form->windowTitle()), strip->textRect().width());
    struct Case { TitleButton which; const char *name; } cases[] = {
        {TitleButton::SystemMenu, "System menu"}, {TitleButton::Minimize, "Minimize"}, {TitleButton::Close, "Close"}};
    for (const auto &c : cases) {
        QAbstractButton *b = strip->button(c.which);
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_TRUE(b->isVisible()) << c.name;
        EXPECT_EQ(accessibleName(b), QString::fromLatin1(c.name));
        // Each button must be visible, named, and placed outside the caption's text area.
        EXPECT_FALSE(strip->textRect().intersects(b->geometry())) << c.name;
    }
    EXPECT_EQ(strip->button(TitleButton::Maximize), nullptr);
    // No widget anywhere in the form is named Maximize, not just no button on the strip.
    for (QWidget *w : form->findChildren<QWidget *>())
        EXPECT_NE(accessibleName(w), QStringLiteral("Maximize")) << w->objectName().toStdString();

    // Minimize from its button.
    QTest::mouseClick(strip->button(TitleButton::Minimize), Qt::LeftButton);
    EXPECT_TRUE(form->windowState().testFlag(Qt::WindowMinimized));
    // The window is brought back so the next check can see that it is no longer minimized.
    form->showNormal();
    EXPECT_FALSE(form->windowState().testFlag(Qt::WindowMinimized));
}

TEST(MainWindow, SystemMenuFromTheKeyboard)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    // Alt+Space only opens the menu in the active window, so the test waits until the form is
    // active.
    QTRY_VERIFY(form->isActiveWindow());
    form->title->setFocus();
    QMenu *menu = form->MarsCaption1->systemMenu();
    ASSERT_NE(menu, nullptr);
    // Alt+Space is sent to the focused edit and must open the strip's system menu.
    QTest::keyClick(form->title, Qt::Key_Space, Qt::AltModifier);
    QTRY_VERIFY(menu->isVisible());
    QStringList items;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            items << a->text();
    // Only the three non-separator actions are listed, in order. The & marks each access key, and
    // Close shows its Alt+F4 shortcut after a tab.
    EXPECT_EQ(items, (QStringList{"&Move", "Mi&nimize", "&Close\tAlt+F4"}));
    EXPECT_TRUE(form->title->text().isEmpty()); // the key did not reach the edit

    // Move: arrow keys move the window, Escape puts it back, Enter keeps it.
    menu->close();
    const QPoint start = form->pos();
    menu->actions().at(0)->trigger();
    ASSERT_TRUE(form->MarsCaption1->keyboardMoving());
    QTest::keyClick(form->MarsCaption1, Qt::Key_Right);
    QTest::keyClick(form->MarsCaption1, Qt::Key_Down);
    // Each arrow key moves the window by 8 pixels, so Right then Down gives (8, 8).
    EXPECT_EQ(form->pos(), start + QPoint(8, 8));
    QTest::keyClick(form->MarsCaption1, Qt::Key_Escape);
    EXPECT_EQ(form->pos(), start);
    menu->actions().at(0)->trigger();
    // Ctrl+Left moves the window by a single pixel, which Return then keeps.
    QTest::keyClick(form->MarsCaption1, Qt::Key_Left, Qt::ControlModifier);
    QTest::keyClick(form->MarsCaption1, Qt::Key_Return);
    EXPECT_FALSE(form->MarsCaption1->keyboardMoving());
    EXPECT_EQ(form->pos(), start + QPoint(-1, 0));
    QTest::keyClick(form->title, Qt::Key_Right);
    EXPECT_EQ(form->pos(), start + QPoint(-1, 0)); // keys go to the controls again

    // The second action is Minimize.
    menu->actions().at(1)->trigger();
    EXPECT_TRUE(form->windowState().testFlag(Qt::WindowMinimized));
    // No message box came up at any point.
    EXPECT_TRUE(answers.boxes.isEmpty());
}

TEST(MainWindow, RunLightBesideTheStatusText)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    form->PageControl1->setCurrentWidget(form->TabSheet3);
    // The run page is shown and pending events are processed, so the layout has settled before any
    // geometry is read.
    QApplication::processEvents();
    // No two parts of the run display overlap.
    const QList<QWidget *> parts = form->Panel2->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // Requiring more than ten parts keeps the pairwise overlap check from passing on an empty
    // panel.
    ASSERT_GT(parts.size(), 10);
    for (int i = 0; i < parts.size(); ++i)
        for (int j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(parts[i]->geometry().intersects(parts[j]->geometry()))
                << parts[i]->objectName().toStdString() << " and " << parts[j]->objectName().toStdString();
    // Every status text of a run shows whole, left of the light.
    const QRect text = form->statusl->contentsRect().translated(form->statusl->pos());
    EXPECT_LT(text.right(), form->Led->geometry().left());
    // Each of the seven status texts, measured in the label's own font, must fit within its
    // contents width.
    for (const char *status : {"Attempting to Post Site", "Posted Site", "Site Skipped", "Site Failed", "Complete",
                               "Cancelled", "Paused"})
        EXPECT_LE(form->statusl->fontMetrics().horizontalAdvance(QLatin1String(status)), text.width()) << status;
}
