#pragma once
// Pages of a tab control as the program's windows use them.
//
// Enter actions: a page (or the whole tab control) runs its enter handler
// when the input focus moves into it from a control outside it in the same
// window. A window that becomes active again (after a message box, or after
// the user came back from another program) is not an enter.
//
// Page changes: the change handler runs for changes the user makes (a click
// on a tab, Ctrl+Tab, Ctrl+Shift+Tab), never for pages chosen from code.
// A page chosen from code receives the focus when the focus was on a control
// of the old page, so that its enter action runs.
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

class QTabWidget;
class QWidget;

class PageEnterWatcher : public QObject {
    Q_OBJECT
public:
    explicit PageEnterWatcher(QObject *parent = nullptr);
    // Runs `onEnter` (inside the handler guard) each time the focus enters
    // `area`, a page or a whole tab control.
    void watch(QWidget *area, std::function<void()> onEnter);

private:
    void focusChanged(QWidget *old, QWidget *now);
    struct Entry {
        QPointer<QWidget> area;
        std::function<void()> onEnter;
    };
    std::vector<Entry> m_entries;
};

// True when `w` is `area` or lies inside it.
bool isInside(const QWidget *w, const QWidget *area);

// Connects the tab control's page changes made by the user to `onChange`
// (run inside the handler guard, after the new page has become current).
void connectUserPageChange(QTabWidget *tabs, QObject *context, std::function<void()> onChange);

// Makes `page` the current page from code: no change handler runs, and the
// focus moves into the new page when it was on a control of the old one.
void showPageFromCode(QTabWidget *tabs, QWidget *page);
