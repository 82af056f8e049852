#pragma once
// The HTTP Responses window: the trace of the submission client's replies.
// Each "&Debug" press of the About box opens a new one; only the newest
// (debugfrm) receives the trace. Closing one (Close, Escape) only hides it.
// The windows never keep the program running: they go with the main window.
#include "ui_debugform.h"

#include <QPointer>
#include <QWidget>

class Tdebugfrm : public QWidget, public Ui::Tdebugfrm {
    Q_OBJECT
public:
    explicit Tdebugfrm(QWidget *parent = nullptr);

    void Button1Click(); // "Close": hides the window

    // Destroys every HTTP Responses window.
    static void destroyAll();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// The newest HTTP Responses window; null before the first "&Debug" press.
extern QPointer<Tdebugfrm> debugfrm;

// The longest line the trace shows. A reply without line breaks would
// otherwise come as lines of many thousand characters, which a text box lays
// out and paints so slowly that the window stops answering, and which nobody
// can read across anyway.
constexpr qsizetype kTraceLineChars = 2000;

// A piece of a reply as the trace shows it: each line longer than
// kTraceLineChars is cut there and ends with a note of how many characters
// of it are not shown.
QString traceShownText(const QString &piece);
