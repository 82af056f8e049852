// Display widgets: gauge range rule, digit panel clamping and padding, light
// colours and blinking, blinking label, caption colours, title bars, flat
// buttons, labels with a mnemonic of their own and list boxes whose entries
// change fast; and what the accessibility layer gives screen readers.
#include "platform/ui/accessibility.h"
#include "platform/ui/widgets/aled.h"
#include "platform/ui/widgets/comboboxes.h"
#include "platform/ui/widgets/drgauge.h"
#include "platform/ui/widgets/drlabel.h"
#include "platform/ui/widgets/listbox.h"
#include "platform/ui/widgets/marscaption.h"
#include "platform/ui/widgets/mmledpanel.h"
#include "platform/ui/widgets/mnemoniclabel.h"
#include "platform/ui/widgets/titlebar.h"
#include "platform/ui/widgets/transparentbutton.h"
#include "tests/support/uidriver.h"
#include "tests/support/qtry.h"
#include "tests/support/waits.h"

#include <QAccessible>
#include <QAbstractButton>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QMenu>
#include <QTest>
#include <QElapsedTimer>
#include <QImage>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs events until cond holds or the time is up; returns the time taken
// since `since` was started (by default since the call).
qint64 waitUntil(const std::function<bool()> &cond, const QElapsedTimer &since = {}, int timeoutMs = kHangMs)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < timeoutMs)
        runEventsFor(5);
    if (!cond())
        return -1;
    return since.isValid() ? since.elapsed() : t.elapsed();
}

} // namespace

TEST(DRGauge, TakesOnlyValuesWithinRange)
{
    TDRGauge g;
    EXPECT_EQ(g.minimum(), 0);
    EXPECT_EQ(g.maximum(), 100);
    g.setMaximum(10);
    g.setValue(4);
    struct Case { int v; int expected; } cases[] = {
        {-1, 4}, {11, 4}, {10, 10}, {0, 0}, {7, 7}, {INT_MIN, 7}, {INT_MAX, 7},
    };
    for (const auto &c : cases) {
        g.setValue(c.v);
        EXPECT_EQ(g.value(), c.expected) << "after setValue(" << c.v << ")";
    }

    // Lowering the maximum below the value keeps the value; a value above the
    // new maximum is then refused, one at the maximum is taken.
    g.setMaximum(3);
    EXPECT_EQ(g.value(), 7);
    g.grab(); // paints with the value outside the range
    g.setValue(5);
    EXPECT_EQ(g.value(), 7);
    g.setValue(3);
    EXPECT_EQ(g.value(), 3);

    // A site start sets the maximum to 0 for an empty list: only 0 is taken.
    g.setMaximum(0);
    g.setValue(1);
    EXPECT_EQ(g.value(), 3);
    g.setValue(0);
    EXPECT_EQ(g.value(), 0);
    g.grab();

    QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(&g);
    ASSERT_NE(acc, nullptr);
    EXPECT_EQ(acc->role(), QAccessible::ProgressBar);
    ASSERT_NE(acc->valueInterface(), nullptr);
    EXPECT_EQ(acc->valueInterface()->currentValue().toInt(), 0);
}

TEST(DRGauge, FillsBlocksInProportion)
{
    TDRGauge g;
    g.resize(150, 16);
    g.setBlockColor(QColor(255, 255, 0));
    g.setMaximum(4);
    auto litAt = [&](double frac) {
        const QImage img = g.grab().toImage();
        return img.pixelColor(int(150 * frac), 8) == QColor(255, 255, 0);
    };
    g.setValue(0);
    EXPECT_FALSE(litAt(0.05));
    g.setValue(2);
    EXPECT_TRUE(litAt(0.05));
    EXPECT_TRUE(litAt(0.4));
    EXPECT_FALSE(litAt(0.6));
    g.setValue(4);
    EXPECT_TRUE(litAt(0.95));
}

TEST(MMLEDPanel, ClampsAndPads)
{
    struct Case { int digits; bool blank; int v; int value; const char *shown; } cases[] = {
        {3, false, 0, 0, "000"},
        {3, false, 7, 7, "007"},
        {3, false, 42, 42, "042"},
        {3, false, 999, 999, "999"},
        {3, false, 1000, 999, "999"},
        {3, false, INT_MAX, 999, "999"},
        {3, false, -5, 0, "000"},
        {3, false, INT_MIN, 0, "000"},
        {3, true, 0, 0, "   "},
        {3, true, 7, 7, "  7"},
        {3, true, 120, 120, "120"},
        {3, true, 5000, 999, "999"},
        {2, false, 150, 99, "99"},
        {4, false, 1000, 1000, "1000"},
    };
    for (const auto &c : cases) {
        TMMLEDPanel p;
        p.setDigits(c.digits);
        p.setBlankLeadingZeros(c.blank);
        p.setValue(c.v);
        EXPECT_EQ(p.value(), c.value) << c.digits << " digits, value " << c.v;
        EXPECT_EQ(p.shownText(), QString::fromLatin1(c.shown)) << c.digits << " digits, value " << c.v;
        QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(&p);
        ASSERT_NE(acc, nullptr);
        EXPECT_EQ(acc->text(QAccessible::Description), QString::number(c.value));
        EXPECT_EQ(acc->text(QAccessible::Name), QString::number(c.value)); // no name of its own
    }

    // Fewer digits cut a shown value down to the new largest number.
    TMMLEDPanel p;
    p.setValue(640);
    p.setDigits(2);
    EXPECT_EQ(p.value(), 99);
    EXPECT_EQ(p.shownText(), QStringLiteral("99"));
    QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(&p);
    ASSERT_NE(acc, nullptr);
    EXPECT_EQ(acc->text(QAccessible::Value), QStringLiteral("99"));

    // A hint is the description; the number stays the value. A name of its
    // own goes before the number.
    p.setToolTip(QStringLiteral("Your position"));
    EXPECT_EQ(acc->text(QAccessible::Description), QStringLiteral("Your position"));
    EXPECT_EQ(acc->text(QAccessible::Value), QStringLiteral("99"));
    p.setAccessibleName(QStringLiteral("Files done"));
    EXPECT_EQ(acc->text(QAccessible::Name), QStringLiteral("Files done: 99"));
}

TEST(ALed, ShowsOffAndOnColours)
{
    TALed led;
    const QColor darkGreen(0, 68, 0), green(0, 255, 0), red(255, 0, 0);
    QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(&led);
    ASSERT_NE(acc, nullptr);
    EXPECT_EQ(acc->role(), QAccessible::Graphic); // "image": Qt gives "indicator" no AT-SPI role
    EXPECT_EQ(led.offColor(), darkGreen);
    EXPECT_EQ(led.blinkInterval(), 1000);
    EXPECT_EQ(led.shownColor(), darkGreen);
    EXPECT_EQ(acc->text(QAccessible::Value), QStringLiteral("off"));

    led.setOnColor(red);
    led.setActive(true);
    EXPECT_EQ(led.shownColor(), red);
    EXPECT_EQ(acc->text(QAccessible::Value), QStringLiteral("on, red"));
    // Its name is what it shows, after a name of its own.
    EXPECT_EQ(acc->text(QAccessible::Name), QStringLiteral("on, red"));
    led.setAccessibleName(QStringLiteral("Request state light"));
    EXPECT_EQ(acc->text(QAccessible::Name), QStringLiteral("Request state light: on, red"));

    // Without blinking the on colour stays.
    led.setBlinkInterval(30);
    runEventsPast(45);
    EXPECT_EQ(led.shownColor(), red);

    led.setOnColor(green);
    EXPECT_EQ(led.shownColor(), green);
    led.setActive(false);
    EXPECT_EQ(led.shownColor(), darkGreen);
    EXPECT_EQ(acc->text(QAccessible::Value), QStringLiteral("off"));
}

TEST(ALed, SaysItsColourInWords)
{
    struct Case { QColor on; bool blink; const char *says; } cases[] = {
        {QColor(0, 255, 0), false, "on, green"},
        {QColor(255, 0, 0), false, "on, red"},
        {QColor(255, 128, 64), false, "on, orange"},
        {QColor(255, 128, 64), true, "on, orange, blinking"},
        {QColor(0, 68, 0), false, "on, dark green"},
        {QColor(255, 255, 0), false, "on, yellow"},
        {QColor(0, 255, 255), false, "on, cyan"},
        {QColor(0, 0, 255), false, "on, blue"},
        {QColor(250, 250, 250), false, "on, white"},
        {QColor(0, 0, 0), false, "on, black"},
    };
    for (const auto &c : cases) {
        TALed led;
        led.setOnColor(c.on);
        led.setBlink(c.blink);
        led.setActive(true);
        QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(&led);
        EXPECT_EQ(acc->text(QAccessible::Value), QString::fromLatin1(c.says)) << c.on.name().toStdString();
        // What it shows is its description, unless it has a hint.
        EXPECT_EQ(acc->text(QAccessible::Description), QString::fromLatin1(c.says));
        led.setToolTip(QStringLiteral("Request state"));
        EXPECT_EQ(acc->text(QAccessible::Description), QStringLiteral("Request state"));
    }
}

TEST(ALed, BlinksBetweenOnAndOffColour)
{
    TALed led;
    const QColor on(255, 128, 64), off(0, 68, 0);
    led.setOnColor(on);
    led.setBlink(true);
    led.setBlinkInterval(100);
    runEventsPast(150);
    EXPECT_EQ(led.shownColor(), off) << "an inactive light does not blink";

    QElapsedTimer sinceOn;
    sinceOn.start();
    led.setActive(true);
    EXPECT_EQ(led.shownColor(), on);
    const qint64 toOff = waitUntil([&] { return led.shownColor() == off; }, sinceOn);
    ASSERT_GE(toOff, 0) << "never turned to the off colour";
    EXPECT_GE(toOff, 80) << "flipped before the interval";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&led)->text(QAccessible::Value),
              QStringLiteral("on, orange, blinking"))
        << "still on while in the dark phase";
    ASSERT_GE(waitUntil([&] { return led.shownColor() == on; }), 0) << "never came back on";

    // Switched off in the dark phase and on again, it starts lit.
    ASSERT_GE(waitUntil([&] { return led.shownColor() == off; }), 0);
    led.setActive(false);
    led.setActive(true);
    EXPECT_EQ(led.shownColor(), on);
    // Blinking switched off shows the on colour steadily.
    ASSERT_GE(waitUntil([&] { return led.shownColor() == off; }), 0);
    led.setBlink(false);
    EXPECT_EQ(led.shownColor(), on);
    runEventsPast(150);
    EXPECT_EQ(led.shownColor(), on);
}

TEST(DRLabel, BlinkingHidesAndShowsTextInTurn)
{
    TDRLabel l;
    EXPECT_EQ(l.blinkInterval(), 300);
    l.setText(QStringLiteral("Attempting to Post Site"));
    l.setBlinkInterval(60);
    QElapsedTimer sinceStart;
    sinceStart.start();
    l.setBlinking(true);
    EXPECT_TRUE(l.textShown());
    const qint64 toHidden = waitUntil([&] { return !l.textShown(); }, sinceStart);
    ASSERT_GE(toHidden, 0) << "text never hidden";
    EXPECT_GE(toHidden, 45);
    EXPECT_EQ(l.text(), QStringLiteral("Attempting to Post Site"));
    ASSERT_GE(waitUntil([&] { return l.textShown(); }), 0) << "text never shown again";

    // Stopped in the hidden phase, the text comes back and stays.
    ASSERT_GE(waitUntil([&] { return !l.textShown(); }), 0);
    l.setBlinking(false);
    EXPECT_TRUE(l.textShown());
    runEventsPast(90);
    EXPECT_TRUE(l.textShown());
    EXPECT_FALSE(l.blinking());
}

// A label given an accessible name keeps its name and exposes the text it
// shows; a label without one reads as its text.
TEST(Accessibility, NamedLabelsExposeTheTextTheyShow)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *status = new TDRLabel(&window);
    status->setAccessibleName(QStringLiteral("Submission status"));
    auto *rich = new QLabel(QStringLiteral("<b>Sending</b> Mail"), &window);
    rich->setAccessibleName(QStringLiteral("Sending status"));
    auto *plain = new QLabel(QStringLiteral("Sites to Submit:"), &window);
    auto *hinted = new QLabel(QStringLiteral("12"), &window);
    hinted->setAccessibleName(QStringLiteral("Count"));
    hinted->setToolTip(QStringLiteral("How many"));
    for (QWidget *w : {static_cast<QWidget *>(status), static_cast<QWidget *>(rich),
                       static_cast<QWidget *>(plain), static_cast<QWidget *>(hinted)})
        layout->addWidget(w);
    status->setText(QStringLiteral("Attempting to Post Site"));
    status->setBlinking(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    struct Case { QLabel *label; const char *name, *value, *description; } cases[] = {
        {status, "Submission status", "Attempting to Post Site", "Attempting to Post Site"},
        {rich, "Sending status", "Sending Mail", "Sending Mail"},
        {plain, "Sites to Submit:", "", ""},
        {hinted, "Count", "12", "How many"},
    };
    for (const auto &c : cases) {
        QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(c.label);
        ASSERT_NE(acc, nullptr);
        EXPECT_EQ(acc->role(), QAccessible::StaticText);
        EXPECT_EQ(acc->text(QAccessible::Name), QString::fromLatin1(c.name));
        EXPECT_EQ(acc->text(QAccessible::Value), QString::fromLatin1(c.value)) << c.name;
        EXPECT_EQ(acc->text(QAccessible::Description), QString::fromLatin1(c.description)) << c.name;
    }

    // A change of the text is read at once; the name stays.
    status->setText(QStringLiteral("Site Failed"));
    QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(status);
    EXPECT_EQ(acc->text(QAccessible::Value), QStringLiteral("Site Failed"));
    EXPECT_EQ(acc->text(QAccessible::Description), QStringLiteral("Site Failed"));
    EXPECT_EQ(acc->text(QAccessible::Name), QStringLiteral("Submission status"));
}

// Every control's hint is its accessible description, list boxes included,
// unless the control has a description of its own.
TEST(Accessibility, HintsAreDescriptions)
{
    QListWidget list;
    list.setToolTip(QStringLiteral("Listing of all engines"));
    QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(&list);
    ASSERT_NE(acc, nullptr);
    EXPECT_EQ(acc->text(QAccessible::Description), QStringLiteral("Listing of all engines"));
    list.setToolTip(QStringLiteral("Another hint"));
    EXPECT_EQ(acc->text(QAccessible::Description), QStringLiteral("Another hint"));

    QListWidget own;
    own.setAccessibleDescription(QStringLiteral("Its own"));
    own.setToolTip(QStringLiteral("A hint"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&own)->text(QAccessible::Description), QStringLiteral("Its own"));
}

// The list of a simple combo box is in the accessibility tree with its items;
// selecting an item there enters it as a click does.
TEST(Accessibility, SimpleComboBoxListIsReadableAndSelectable)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *box = new TSimpleComboBox(&window);
    box->setAccessibleName(QStringLiteral("Profile name"));
    layout->addWidget(box);
    box->addItems({QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")});
    box->setEditText(QStringLiteral("typed"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy activated(box, &QComboBox::textActivated);

    QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(acc, nullptr);
    EXPECT_EQ(acc->role(), QAccessible::ComboBox);
    EXPECT_EQ(acc->text(QAccessible::Name), QStringLiteral("Profile name"));
    EXPECT_EQ(acc->text(QAccessible::Value), QStringLiteral("typed"));
    ASSERT_EQ(acc->childCount(), 2);
    EXPECT_EQ(acc->child(0)->role(), QAccessible::EditableText);
    QAccessibleInterface *list = acc->child(1);
    ASSERT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->object(), box->listView());
    EXPECT_EQ(acc->indexOfChild(list), 1);
    EXPECT_EQ(list->parent()->object(), box);
    EXPECT_FALSE(list->state().invisible);
    ASSERT_EQ(list->childCount(), 3);
    QStringList items;
    for (int i = 0; i < list->childCount(); ++i) {
        EXPECT_EQ(list->child(i)->role(), QAccessible::ListItem);
        items << list->child(i)->text(QAccessible::Name);
    }
    EXPECT_EQ(items, (QStringList{"alpha", "beta", "gamma"}));

    // Selected through the list's table interface, and through an item's action.
    ASSERT_NE(list->tableInterface(), nullptr);
    EXPECT_TRUE(list->tableInterface()->selectRow(1));
    EXPECT_EQ(box->currentText(), QStringLiteral("beta"));
    EXPECT_EQ(box->currentIndex(), 1);
    EXPECT_EQ(acc->text(QAccessible::Value), QStringLiteral("beta"));
    QAccessibleInterface *third = list->child(2);
    ASSERT_NE(third->actionInterface(), nullptr);
    third->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(box->currentText(), QStringLiteral("gamma"));
    EXPECT_TRUE(third->state().selected);
    EXPECT_EQ(activated.count(), 2);

    // A click enters its item once; the list following the current item from
    // code enters nothing.
    box->setEditText(QStringLiteral("typed"));
    QListView *view = box->listView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
    EXPECT_EQ(box->currentText(), QStringLiteral("alpha"));
    EXPECT_EQ(activated.count(), 3);
    box->setCurrentIndex(1);
    box->setEditText(QStringLiteral("typed"));
    EXPECT_TRUE(list->child(1)->state().selected);
    EXPECT_EQ(box->currentText(), QStringLiteral("typed"));
    EXPECT_EQ(activated.count(), 3);
}

// A one-line edit gives one run of text attributes over its whole text at
// every offset (Qt's own gives an empty run, which makes a screen reader
// drop the last character); the rest of Qt's answers stay, also for the
// edit of a combo box.
TEST(Accessibility, OneLineEditsGiveOneAttributeRunOverTheirText)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit(QStringLiteral("Vexlor"), &window);
    auto *box = new QComboBox(&window);
    box->setEditable(true);
    box->setEditText(QStringLiteral("80"));
    layout->addWidget(edit);
    layout->addWidget(box);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    for (QLineEdit *e : {edit, box->lineEdit()}) {
        QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(e);
        ASSERT_NE(acc, nullptr);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(e), acc);
        EXPECT_EQ(acc->role(), QAccessible::EditableText);
        EXPECT_EQ(acc->text(QAccessible::Value), e->text());
        QAccessibleTextInterface *text = acc->textInterface();
        ASSERT_NE(text, nullptr);
        ASSERT_NE(acc->editableTextInterface(), nullptr);
        const int n = int(e->text().size());
        EXPECT_EQ(text->characterCount(), n);
        EXPECT_EQ(text->text(0, n), e->text());
        for (int offset = 0; offset <= n; ++offset) {
            int start = -1, end = -1;
            EXPECT_EQ(text->attributes(offset, &start, &end), QString());
            EXPECT_EQ(start, 0) << offset;
            EXPECT_EQ(end, n) << offset;
        }
    }
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(edit)->textInterface();
    int start = -1, end = -1;
    EXPECT_EQ(text->textAtOffset(2, QAccessible::WordBoundary, &start, &end), QStringLiteral("Vexlor"));
    text->setSelection(0, 1, 4);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("exl"));
}

// A combo box given an accessible name is named by it, and holds its text
// as its value; one without a name keeps Qt's name, the text it holds.
TEST(Accessibility, ComboBoxesAreNamedForTheirPurpose)
{
    QComboBox named;
    named.setEditable(true);
    named.setAccessibleName(QStringLiteral("Site address to add"));
    named.setEditText(QStringLiteral("http://www.acme.example/shop"));
    QComboBox unnamed;
    unnamed.addItems({QStringLiteral("10"), QStringLiteral("50")});
    unnamed.setCurrentIndex(1);
    QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(&named);
    ASSERT_NE(acc, nullptr);
    EXPECT_EQ(acc->role(), QAccessible::ComboBox);
    EXPECT_EQ(acc->text(QAccessible::Name), QStringLiteral("Site address to add"));
    EXPECT_EQ(acc->text(QAccessible::Value), QStringLiteral("http://www.acme.example/shop"));
    EXPECT_EQ(acc->childCount(), 2); // its list and its edit, as Qt has them
    EXPECT_EQ(acc->child(1)->object(), named.lineEdit());
    EXPECT_EQ(acc->child(1)->parent(), acc);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&unnamed)->text(QAccessible::Name), QStringLiteral("50"));
}

// A notification is spoken by a screen reader without the focus moving: a
// widget without size, in view, that reads as a notification named by the
// news. Notifications come from the outermost window, so that a dialog that
// closes at once has its news told; a window out of view tells nothing.
TEST(Accessibility, NotificationsLeaveTheFocusWhereItIs)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *button = new QPushButton(QStringLiteral("Submit!"), &window);
    layout->addWidget(button);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    button->setFocus();
    EXPECT_EQ(notificationOf(&window), nullptr);

    announce(&window, QStringLiteral("Attempting to Post Site"));
    QWidget *first = notificationOf(&window);
    ASSERT_NE(first, nullptr);
    QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(first);
    ASSERT_NE(acc, nullptr);
    EXPECT_EQ(acc->role(), QAccessible::Notification);
    EXPECT_EQ(acc->text(QAccessible::Name), QStringLiteral("Attempting to Post Site"));
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->size(), QSize(0, 0));
    EXPECT_EQ(first->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(QApplication::focusWidget(), button);

    // Each news is a notification of its own; the one before keeps its name.
    QDialog dialog(&window);
    dialog.show();
    announce(&dialog, QStringLiteral("Mail Sent"));
    QWidget *second = notificationOf(&dialog);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->parentWidget(), &window);
    EXPECT_EQ(notificationOf(&window), second);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(second)->text(QAccessible::Name), QStringLiteral("Mail Sent"));
    EXPECT_EQ(acc->text(QAccessible::Name), QStringLiteral("Attempting to Post Site"));

    QWidget hidden;
    announce(&hidden, QStringLiteral("Opening Connection"));
    EXPECT_EQ(notificationOf(&hidden), nullptr);
}

// A notification tells each changed display widget's caption and newest
// text; idle rows of dots are left out.
TEST(Accessibility, NotificationTextTellsEachCaptionWithItsText)
{
    using News = QList<std::pair<QString, QString>>;
    const struct {
        const char *name;
        News news;
        QString text;
    } cases[] = {
        {"a caption and a text", {{QStringLiteral("Submisstion Status:"), QStringLiteral("Complete")}},
         QStringLiteral("Submisstion Status: Complete.")},
        {"no caption", {{QString(), QStringLiteral("Mail Sent")}}, QStringLiteral("Mail Sent.")},
        {"a text that ends in a stop", {{QString(), QStringLiteral("Connecting...")}}, QStringLiteral("Connecting...")},
        {"two displays, in order",
         {{QStringLiteral("Current Engine:"), QStringLiteral("AltaVista")},
          {QStringLiteral("Request state light:"), QStringLiteral("on, green, blinking")}},
         QStringLiteral("Current Engine: AltaVista. Request state light: on, green, blinking.")},
        {"dots only", {{QStringLiteral("Current Engine:"), QStringLiteral("......")}}, QString()},
        {"dots beside news",
         {{QStringLiteral("Site:"), QStringLiteral("......")}, {QStringLiteral("Status:"), QStringLiteral("Cancelled")}},
         QStringLiteral("Status: Cancelled.")},
        {"nothing", {}, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(notificationText(c.news), c.text);
    }
}

// Alt and the mnemonic key give the buddy the focus, whatever the text;
// the underline goes under the key's letter that begins a word.
TEST(MnemonicLabel, AltAndTheKeyFocusTheBuddyWhateverTheText)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *label = new TMnemonicLabel(&window);
    auto *list = new QListWidget(&window);
    list->setFocusPolicy(Qt::ClickFocus);
    auto *other = new QLineEdit(&window);
    label->setBuddy(list);
    label->setMnemonic(QStringLiteral("a"));
    layout->addWidget(label);
    layout->addWidget(list);
    layout->addWidget(other);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    QTRY_VERIFY(window.isActiveWindow());

    const struct { const char *text; int at; } cases[] = {
        {"Available Engines:", 0},
        {"5 Search Engines Available", 17},
        {"3 of 5 items are selected", 13},
        {"Search", 2},
        {"None here", -1},
    };
    for (const auto &c : cases) {
        label->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(label->mnemonicPosition(), c.at) << c.text;
        EXPECT_EQ(label->text(), QString::fromLatin1(c.text));
        other->setFocus();
        QTest::keyClick(&window, Qt::Key_A, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), list) << c.text;
    }
    // Out of view, the key does nothing.
    label->hide();
    other->setFocus();
    QTest::keyClick(&window, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), other);
}

TEST(MarsCaption, ColoursFollowWindowActivation)
{
    QWidget win;
    win.setWindowTitle(QStringLiteral("Vexlor(tm) 2.03"));
    auto *layout = new QVBoxLayout(&win);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *cap = new TMarsCaption(&win);
    layout->addWidget(cap);
    layout->addStretch();
    win.resize(300, 100);

    EXPECT_EQ(cap->colorSteps(), 64);
    EXPECT_EQ(cap->startColor(true), QColor(0, 0, 0));
    EXPECT_EQ(cap->endColor(true), QColor(0, 0, 128));
    EXPECT_EQ(cap->textColor(true), QColor(255, 255, 255));
    EXPECT_EQ(cap->startColor(false), QColor(0, 0, 0));
    EXPECT_EQ(cap->endColor(false), QColor(255, 0, 0));
    EXPECT_EQ(cap->textColor(false), QColor(192, 192, 192));
    EXPECT_EQ(cap->bandColor(true, 0), QColor(0, 0, 0));
    EXPECT_EQ(cap->bandColor(true, 63), QColor(0, 0, 128));
    EXPECT_EQ(cap->bandColor(false, 32), QColor(130, 0, 0));
    EXPECT_EQ(cap->sizeHint().height(), QFontMetrics(cap->font()).height() + 6);

    win.show();
    const int w = cap->width(), h = cap->height();
    ASSERT_GT(w, 100);
    EXPECT_EQ(h, cap->sizeHint().height());

    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    ASSERT_GE(waitUntil([&] { return other.isActiveWindow(); }), 0);
    EXPECT_FALSE(cap->shownActive());
    QImage img = cap->grab().toImage();
    EXPECT_EQ(img.pixelColor(w - 1, h - 1), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(0, h - 1), QColor(0, 0, 0));

    win.activateWindow();
    QApplication::setActiveWindow(&win);
    ASSERT_GE(waitUntil([&] { return win.isActiveWindow(); }), 0);
    EXPECT_TRUE(cap->shownActive());
    img = cap->grab().toImage();
    EXPECT_EQ(img.pixelColor(w - 1, h - 1), QColor(0, 0, 128));
    // The title is written in the text colour near the left edge.
    int textPixels = 0;
    for (int x = 0; x < w / 2; ++x)
        for (int y = 0; y < h; ++y)
            textPixels += img.pixelColor(x, y) == QColor(255, 255, 255);
    EXPECT_GT(textPixels, 10);

    QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(cap);
    ASSERT_NE(acc, nullptr);
    EXPECT_EQ(acc->role(), QAccessible::TitleBar);
    EXPECT_EQ(acc->text(QAccessible::Name), QStringLiteral("Vexlor(tm) 2.03"));
    win.setWindowTitle(QStringLiteral("Vexlor Data Update"));
    EXPECT_EQ(acc->text(QAccessible::Name), QStringLiteral("Vexlor Data Update"));
}

namespace {

// A dialog laid out as setupTitleBar() asks: the strip first, edge to edge.
struct TitledDialog {
    QDialog dlg;
    TMarsCaption *strip;
    QLineEdit *edit;
    TitledDialog()
    {
        dlg.setWindowTitle(QStringLiteral("Vexlor Error Log"));
        auto *layout = new QVBoxLayout(&dlg);
        layout->setContentsMargins(0, 0, 0, 0);
        strip = new TMarsCaption(&dlg);
        layout->addWidget(strip);
        edit = new QLineEdit(&dlg);
        layout->addWidget(edit);
        layout->addStretch();
    }
};

} // namespace

TEST(TitleBar, SizeableWindowMovesResizesAndMaximizes)
{
    TitledDialog t;
    setupTitleBar(&t.dlg, t.strip, TitleButton::SystemMenu | TitleButton::Maximize | TitleButton::Close,
                  WindowBorder::Sizeable);
    t.dlg.resize(300, 200);
    t.dlg.move(100, 100);
    t.dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.dlg));
    EXPECT_TRUE(t.dlg.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(t.dlg.windowType(), Qt::Dialog);
    const int bw = titleBarBorderWidth(WindowBorder::Sizeable);
    EXPECT_EQ(t.strip->geometry(), QRect(bw, bw, 300 - 2 * bw, t.strip->sizeHint().height()));
    EXPECT_EQ(t.strip->button(TitleButton::Minimize), nullptr);
    ASSERT_NE(t.strip->button(TitleButton::Maximize), nullptr);

    // Dragging the strip moves the window with the pointer.
    const QPoint grip(60, t.strip->height() / 2);
    // (Positions are given relative to the strip, which moves along.)
    QTest::mousePress(t.strip, Qt::LeftButton, {}, grip);
    QTest::mouseMove(t.strip, grip + QPoint(1, 1)); // not yet a drag
    EXPECT_EQ(t.dlg.pos(), QPoint(100, 100));
    QTest::mouseMove(t.strip, grip + QPoint(40, 30));
    EXPECT_EQ(t.dlg.pos(), QPoint(140, 130));
    QTest::mouseMove(t.strip, grip + QPoint(-10, 5));
    QTest::mouseRelease(t.strip, Qt::LeftButton, {}, grip);
    EXPECT_EQ(t.dlg.pos(), QPoint(130, 135));
    EXPECT_TRUE(t.dlg.isVisible());

    // The bottom right corner resizes it.
    const QPoint corner(299, 199);
    QTest::mousePress(&t.dlg, Qt::LeftButton, {}, corner);
    QTest::mouseMove(&t.dlg, corner + QPoint(30, 20));
    QTest::mouseRelease(&t.dlg, Qt::LeftButton, {}, corner + QPoint(30, 20));
    EXPECT_EQ(t.dlg.size(), QSize(330, 220));
    EXPECT_EQ(t.dlg.pos(), QPoint(130, 135));
    // The top left corner moves the window's top left; the right and bottom
    // edges stay, also where the window can shrink no further.
    QTest::mousePress(&t.dlg, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseMove(&t.dlg, QPoint(-19, -9));
    QTest::mouseRelease(&t.dlg, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(t.dlg.geometry(), QRect(110, 125, 350, 230));
    QTest::mousePress(&t.dlg, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseMove(&t.dlg, QPoint(1000, 1000));
    QTest::mouseRelease(&t.dlg, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(t.dlg.size(), t.dlg.minimumSizeHint());
    EXPECT_EQ(t.dlg.geometry().bottomRight(), QPoint(459, 354));

    // Maximize and back; no border while maximized.
    QAbstractButton *max = t.strip->button(TitleButton::Maximize);
    QTest::mouseClick(max, Qt::LeftButton);
    EXPECT_TRUE(t.dlg.isMaximized());
    EXPECT_EQ(t.dlg.contentsMargins(), QMargins());
    EXPECT_EQ(max->accessibleName(), QStringLiteral("Restore"));
    QTest::mouseDClick(t.strip, Qt::LeftButton, {}, grip);
    EXPECT_FALSE(t.dlg.isMaximized());
    EXPECT_EQ(t.dlg.contentsMargins(), QMargins(bw, bw, bw, bw));
    EXPECT_EQ(max->accessibleName(), QStringLiteral("Maximize"));

    // The close box closes the window as close() does.
    QTest::mouseClick(t.strip->button(TitleButton::Close), Qt::LeftButton);
    EXPECT_FALSE(t.dlg.isVisible());
}

TEST(TitleBar, WindowWithoutButtons)
{
    TitledDialog t;
    setupTitleBar(&t.dlg, t.strip, {});
    t.dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.dlg));
    QApplication::setActiveWindow(&t.dlg);
    QTRY_VERIFY(t.dlg.isActiveWindow());
    EXPECT_TRUE(t.dlg.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(t.strip->findChildren<QAbstractButton *>().isEmpty());
    EXPECT_EQ(t.strip->systemMenu(), nullptr);
    // The caption takes the whole strip; the title-bar keys do nothing.
    EXPECT_EQ(t.strip->textRect().width(), t.strip->width() - 8);
    t.edit->setFocus();
    QTest::keyClick(t.edit, Qt::Key_F4, Qt::AltModifier);
    QTest::keyClick(t.edit, Qt::Key_Space, Qt::AltModifier);
    EXPECT_TRUE(t.dlg.isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST(TransparentButton, FrameShowsOnHoverAndFocus)
{
    QWidget win;
    auto *layout = new QVBoxLayout(&win);
    auto *button = new TTransparentButton(&win);
    button->setText(QStringLiteral("Add"));
    layout->addWidget(button);
    auto *other = new QLineEdit(&win);
    layout->addWidget(other);
    win.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
    QApplication::setActiveWindow(&win);
    QTRY_VERIFY(win.isActiveWindow());
    other->setFocus();
    QTest::mouseMove(other);

    const QImage flat = button->grab().toImage();
    EXPECT_FALSE(button->frameShown());

    QTest::mouseMove(button);
    QTRY_VERIFY(button->frameShown());
    const QImage hovered = button->grab().toImage();
    EXPECT_NE(hovered, flat);

    QTest::mouseMove(other);
    QTRY_VERIFY(!button->frameShown());
    EXPECT_EQ(button->grab().toImage(), flat);

    button->setFocus();
    EXPECT_TRUE(button->frameShown());
    EXPECT_NE(button->grab().toImage(), flat);

    // A disabled button stays flat under the pointer.
    other->setFocus();
    button->setEnabled(false);
    const QImage disabled = button->grab().toImage();
    QTest::mouseMove(button);
    EXPECT_FALSE(button->frameShown());
    EXPECT_EQ(button->grab().toImage(), disabled);
}

namespace {

// Counts the measurings of entries: with entries of one size a list view
// measures one entry per layout.
class CountingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    mutable int measured = 0;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        ++measured;
        return QStyledItemDelegate::sizeHint(option, index);
    }
};

} // namespace

// A list box that loses and gains entries many times a second shows and
// answers exactly what a plain list shows and answers, at every moment, but
// lays out a burst of changes once.
TEST(ListBox, BurstsOfChangesAreLaidOutOnceAndShowTheSame)
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *paced = new TListBox;
    auto *plain = new QListWidget;
    for (QListWidget *list : {static_cast<QListWidget *>(paced), plain}) {
        list->setFocusPolicy(Qt::NoFocus);
        list->setUniformItemSizes(true);
        list->setFixedSize(160, 200);
        list->setItemDelegate(new CountingDelegate(list));
        for (int i = 0; i < 60; ++i)
            list->addItem(QStringLiteral("Engine %1").arg(i, 3, 10, QLatin1Char('0')));
        layout->addWidget(list);
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_GE(waitUntil([&] { return !paced->layoutOwed(); }), 0);
    runPendingEvents();
    auto measured = [](QListWidget *list) { return static_cast<CountingDelegate *>(list->itemDelegate())->measured; };
    const int pacedBefore = measured(paced), plainBefore = measured(plain);

    // The same picture and the same answers, checked while layouts are put off.
    auto expectSame = [&](int step) {
        ASSERT_EQ(paced->count(), plain->count());
        EXPECT_EQ(paced->grab().toImage(), plain->grab().toImage()) << step;
        for (int row = 0; row < paced->count(); row += 7) {
            EXPECT_EQ(paced->visualItemRect(paced->item(row)), plain->visualItemRect(plain->item(row))) << step;
            const QPoint inside = plain->visualItemRect(plain->item(row)).center();
            QListWidgetItem *hit = paced->itemAt(inside);
            ASSERT_NE(hit, nullptr) << step;
            EXPECT_EQ(hit->text(), plain->itemAt(inside)->text()) << step;
        }
    };
    // The window paints seldom (as while a run goes fast): the paced list
    // lays out when it paints, or when asked.
    window.setUpdatesEnabled(false);
    int owedSeen = 0;
    QElapsedTimer burst;
    burst.start();
    for (int step = 0; step < 40; ++step) {
        for (QListWidget *list : {static_cast<QListWidget *>(paced), plain}) {
            if (step % 2 == 0)
                delete list->takeItem(0);
            else
                list->addItem(QStringLiteral("Added %1").arg(step));
        }
        QCoreApplication::processEvents();
        owedSeen += paced->layoutOwed() ? 1 : 0;
        if (step % 10 == 5)
            expectSame(step);
    }
    const qint64 burstMs = burst.elapsed();
    // Some layout was put off (unless every step came an interval after the last).
    EXPECT_TRUE(owedSeen > 0 || burstMs >= 40 * TListBox::LayoutIntervalMs) << "burst took " << burstMs << " ms";
    // Measuring once per layout: the plain list at every change, the paced
    // one a few times: at most once an interval, besides the layouts the four
    // comparisons asked for (a busy machine may stretch the burst over many
    // intervals).
    EXPECT_GE(measured(plain) - plainBefore, 30);
    const qint64 pacedAllowed = qMax<qint64>((measured(plain) - plainBefore) / 3 - 1,
                                             burstMs / TListBox::LayoutIntervalMs + 1 + 4);
    EXPECT_LE(measured(paced) - pacedBefore, pacedAllowed) << "burst took " << burstMs << " ms";
    // The layout put off is made in time without anyone asking.
    EXPECT_GE(waitUntil([&] { return !paced->layoutOwed(); }), 0);
    window.setUpdatesEnabled(true);
    expectSame(100);
}
