#pragma once
// A list box whose entries may change many times a second (the submission
// run's lists change at every engine).
//
// A Qt list view lays out every entry again after each change of its
// entries, one pass of the event loop later: with a change per engine that
// is a full layout of a long list per engine. This list box takes the
// layouts that come sooner than LayoutIntervalMs after the last one
// together into one, made when the interval is over - and always before the
// list is painted, takes input, changes size or is asked where an entry is.
// What the list shows and answers is the same as without the saving; only
// layouts nobody could see are left out.
#include <QElapsedTimer>
#include <QListWidget>
#include <QPointer>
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

protected:
    bool event(QEvent *e) override;
    bool viewportEvent(QEvent *e) override;
    void timerEvent(QTimerEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    // Makes the layout that was put off, if any.
    void layOutOwed() const;
    void layOutNow();
    // Events before which the layout must be current.
    static bool needsLayout(const QEvent *e);

    bool m_inTimerEvent = false;
    bool m_owed = false;
    QElapsedTimer m_sinceLayout;
    QTimer m_owedTimer;
    QPointer<QWidget> m_watchedWindow; // whose paints lay out first
};
