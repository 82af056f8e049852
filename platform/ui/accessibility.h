#pragma once
// What assistive tools read of the program's windows.
//
// installAccessibility(), called once right after the QApplication is made
// (before any window), sets these rules for every window:
//
//   - Hints: a control's hint (its tool tip) is its accessible description,
//     unless the control has a description of its own. Most Qt interfaces
//     fall back to the tool tip by themselves; item views (list boxes) and
//     display widgets do not.
//   - Labels: a label given an accessible name still exposes the text it
//     shows. The name says what the label is; the shown text is the label's
//     accessible value and, when the label has no hint, its description. A
//     label without a name keeps Qt's behaviour: the shown text is its name.
//     That is the form for a display label with a caption beside it: the
//     caption label names it as its buddy, so the caption is its label.
//     When the text of a named label changes, assistive tools are told so
//     when the label is next painted, which follows every change of a label
//     in view.
//   - Text boxes: the text attributes of a one-line edit come as one run
//     over its whole text (Qt gives an empty run at every offset, which
//     makes some screen readers drop the last character of what they read).
//   - Combo boxes: a combo box given an accessible name is named by it (Qt
//     names a combo box by the text it holds); what it holds is its value.
//   - Showing: each time Qt tells assistive tools that a widget is shown or
//     hidden, they are also told that it is visible or not, as Qt's own
//     answer to a query says. Qt tells only the first, which leaves a tool
//     that asked about a widget before it was shown (one started before the
//     program) taking it for invisible for good.
//
// Display widgets with accessible interfaces of their own (lights, digit
// panels) follow the same rules through shownDescription() and announceShown():
// each is named by what it shows (after a name of its own, when it has one).
//
// A screen reader speaks a change of a widget that has not the focus only
// when it is told of it as news: announceChanges() makes the changes of a
// display widget heard, as notifications, without the focus moving.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLatin1String>
#include <QList>
#include <QString>
#include <QWidget>
#include <utility>

void installAccessibility();

// The accessible description of a display widget that shows `shown`: its
// own description or its hint when it has one, else what it shows.
QString shownDescription(const QWidget *w, const QString &shown);

// Tells assistive tools that what the display widget `w` shows has changed:
// its name and description, and its value when it has a value.
void announceShown(QWidget *w);

// Makes the changes of what `display` shows heard, as notifications. At
// most one notification comes every half second; it tells the newest text
// of each display widget that changed since the last one, after the
// widget's `caption` when it has one, in the order in which the widgets
// were given (see notificationText). A display that changes faster is told
// at that pace, so a screen reader never falls behind; the last text it
// shows is always told. The changes of a window not in view (a dialog that
// serves without being shown) are left out. Changes are told only while an
// assistive tool listens.
void announceChanges(QWidget *display, const QString &caption = QString());

// The text of one notification from display widgets' (caption, newest text)
// pairs: each told as its caption and its text, with a full stop when it
// ends in a letter or digit; a text with neither letters nor digits (an
// idle row of dots) is left out.
QString notificationText(const QList<std::pair<QString, QString>> &news);

// Presents `text` at once as a notification: a screen reader speaks it
// without the focus moving. A window not in view presents nothing.
// Notifications come from a widget of the program's outermost window (the
// one that owns `window`), so that they outlive a dialog that closes as
// soon as its work is done.
void announce(QWidget *window, const QString &text);

// The notification widget of the outermost window of `window` (null before
// the first notification or watched display widget).
QWidget *notificationOf(const QWidget *window);

// A top-level window made of a plain QWidget reads as a window (Qt gives
// such a widget no role of its own, so screen readers do not take it for
// one): see readAsWindow().
class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Window) {}
};

// Gives every widget of class `Widget` (one with Q_OBJECT) the accessible
// interface `Interface`, made from the widget. The first call installs it;
// later calls do nothing. Each widget class calls it as it is constructed.
template <class Widget, class Interface>
void useAccessibleInterface()
{
    static const bool installed = [] {
        QAccessible::installFactory([](const QString &key, QObject *object) -> QAccessibleInterface * {
            if (key == QLatin1String(Widget::staticMetaObject.className()) && object && object->isWidgetType())
                return new Interface(static_cast<QWidget *>(object));
            return nullptr;
        });
        return true;
    }();
    (void)installed;
}

// Windows of class `Widget` (plain QWidgets made top-level) read as windows.
template <class Widget>
void readAsWindow()
{
    useAccessibleInterface<Widget, WindowAccessible>();
}
