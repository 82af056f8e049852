#pragma once
// What assistive tools read of the program's windows.
//
// installAccessibility(), called once right after the QApplication is made
// (before any window), sets two rules for every window:
//
//   - Hints: a control's hint (its tool tip) is its accessible description,
//     unless the control has a description of its own. Most Qt interfaces
//     fall back to the tool tip by themselves; item views (list boxes) and
//     display widgets do not.
//   - Labels: a label given an accessible name still exposes the text it
//     shows. The name says what the label is ("Submission status"); the
//     shown text is the label's accessible value and, when the label has no
//     hint, its description. A label without a name keeps Qt's behaviour
//     (the shown text is its name). When the text of a named label changes,
//     assistive tools are told so when the label is next painted, which
//     follows every change of a label in view.
//
// Display widgets with accessible interfaces of their own (lights, digit
// panels) follow the same rule through shownDescription() and announceShown().
#include <QAccessible>
#include <QLatin1String>
#include <QString>
#include <QVariant>
#include <QWidget>

void installAccessibility();

// The accessible description of a display widget that shows `shown`: its
// own description or its hint when it has one, else what it shows.
QString shownDescription(const QWidget *w, const QString &shown);

// Tells assistive tools that what `w` shows has changed to `value`.
void announceShown(QWidget *w, const QVariant &value);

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
