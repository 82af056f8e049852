#pragma once
// A list box whose entries may change many times a second (the submission
// run's lists change at every engine, the update window's trace at every
// reply line).
//
// A Qt list view lays out every entry again after each change of its
// entries, one pass of the event loop later: with a change per engine that
// is a full layout of a long list per engine. This list box takes the
// layouts that come sooner than the layout interval after the last one
// together into one, made when the interval is over - and always before the
// list is painted, takes input, changes size or is asked where an entry is.
// What the list answers, and what it paints, is the same as without the
// saving; the picture on the screen follows the entries within one interval.
// The interval is LayoutIntervalMs, or longer where a layout takes long:
// layouts take at most a twentieth of the processor time, however many
// entries the list holds.
//
// A trace (setTrace) is a list that only grows at its end (appendLine) or
// is cleared, one line of text per entry. Each line is measured once, as it
// comes; all lines are laid out as one size, the largest so far, so that a
// layout asks no entry for its size; and the newest line is kept in view.
// A line then costs the same however long the trace has grown.
#include <QElapsedTimer>
#include <QListWidget>
#include <QPointer>
#include <QSize>
#include <QTimer>

class TListBox : public QListWidget {
    Q_OBJECT
public:
    static constexpr int LayoutIntervalMs = 40;

    explicit TListBox(QWidget *parent = nullptr);

    void doItemsLayout() override;
    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;

    // True while a layout is put off.
    bool layoutOwed() const { return m_owed; }

    void setTrace(bool trace);
    bool isTrace() const { return m_trace; }
    // Adds a line at the end of a trace.
    void appendLine(const QString &text);

protected:
    bool event(QEvent *e) override;
    bool viewportEvent(QEvent *e) override;
    void timerEvent(QTimerEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    // Makes the layout that was put off, if any.
    void layOutOwed() const;
    void layOutNow();
    bool layoutDue() const;
    void keepEndInView();
    // Events before which the layout must be current.
    static bool needsLayout(const QEvent *e);

    bool m_inTimerEvent = false;
    bool m_inPaint = false;
    bool m_owed = false;
    bool m_trace = false;
    bool m_endScrollQueued = false;
    qint64 m_intervalMs = LayoutIntervalMs;
    QSize m_lineSize;                  // a trace's largest line
    QElapsedTimer m_sinceLayout;
    QTimer m_owedTimer;
    QPointer<QWidget> m_watchedWindow; // whose paints lay out first
};
