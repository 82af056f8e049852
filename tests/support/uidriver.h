#pragma once
// Answers the program's modal dialogs the way a user would, while a test
// drives a window. Create one before the action that shows dialogs; each
// message box is recorded and answered with its default button (OK; a file
// dialog's question whether to replace a file is answered Yes), and
// each file dialog is answered from the queue of file names (an empty name
// cancels it).
#include "tests/support/qtprint.h"
#include <QAccessible>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

struct SeenBox {
    QString title;
    QString text;
};

class DialogAnswerer : public QObject {
    Q_OBJECT
public:
    DialogAnswerer();
    ~DialogAnswerer() override;
    QList<SeenBox> boxes;      // message boxes seen, in order
    QStringList fileAnswers;   // answers for file dialogs, taken in order
    QStringList fileDialogTitles;
    // Texts of the message boxes seen.
    QStringList texts() const;

private:
    void poll();
    QTimer m_timer;
};

// Lets events run for the given time.
void runEventsFor(int ms);
// Lets events run until a timer started now for `ms` has fired, so that
// every timer due sooner has had its turn however busy the machine is. For
// checks that something did not happen within a time.
void runEventsPast(int ms);
// Runs, in a nested event loop, the events posted so far.
void runPendingEvents();

// What assistive tools read of a widget: its accessible name, value,
// description, ... ("<no interface>" when it has no accessible interface).
QString accessibleText(QObject *o, QAccessible::Text t);

// The names of the labels of a widget for assistive tools (its "labelled
// by" relations), joined by "|".
QString accessibleLabels(QObject *o);
