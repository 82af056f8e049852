#pragma once
// The gradient caption strip drawn along the top of every window: the window
// title in bold on a gradient from black to navy (white text) while the window
// is active, from black to red (silver text) while it is not, in 64 colour
// steps.
//
// The strip is the window's only title bar (windows have no frame of the
// window manager; see platform/ui/widgets/titlebar.h, which sets a window up):
// it carries the title-bar buttons chosen with setButtons(), moves its window
// when dragged with the left mouse button, opens the system menu on a right
// click, and maximizes or restores on a double click when it has a maximize
// button.
#include <QColor>
#include <QFlags>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QMenu;

// The buttons a title bar can carry. The system menu button sits at the left
// end of the strip, the others at its right end in the order minimize,
// maximize (restore while maximized), close.
enum class TitleButton : unsigned {
    SystemMenu = 0x1,
    Minimize = 0x2,
    Maximize = 0x4,
    Close = 0x8,
};
Q_DECLARE_FLAGS(TitleButtons, TitleButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(TitleButtons)

class TMarsCaption : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int colorSteps READ colorSteps WRITE setColorSteps)
public:
    explicit TMarsCaption(QWidget *parent = nullptr);
    ~TMarsCaption() override;
    int colorSteps() const { return m_steps; }
    void setColorSteps(int steps);
    // Whether the strip is drawn in its active colours.
    bool shownActive() const;
    QColor startColor(bool active) const;
    QColor endColor(bool active) const;
    QColor textColor(bool active) const;
    // Colour of band `step` (0 .. colorSteps()-1), from the start colour in
    // the first band to the end colour in the last.
    QColor bandColor(bool active, int step) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Title-bar buttons. Each acts on the strip's window: the system menu
    // button opens the system menu, minimize minimizes, maximize toggles
    // between maximized and normal, close calls the window's close() (so its
    // close handling runs as for any other close). The buttons take no focus
    // from the window's controls; from the keyboard the system menu
    // (Alt+Space, see titlebar.h) offers the same actions.
    void setButtons(TitleButtons buttons);
    TitleButtons buttons() const { return m_buttons; }
    // The button shown for `which`, or null when the strip has none.
    QAbstractButton *button(TitleButton which) const;

    // The system menu: Restore and Maximize (with a maximize button), Move,
    // Minimize (with a minimize button) and Close (with a close button).
    // Null unless the strip has a system menu button.
    QMenu *systemMenu() const { return m_menu; }
    // Opens the system menu below its button, or at a point of the screen.
    void showSystemMenu();
    void showSystemMenuAt(const QPoint &globalPos);
    // Moves the window from the keyboard: arrow keys move it (8 pixels a
    // press, 1 with Ctrl), Enter keeps the place, Escape goes back to where
    // the window was.
    void startKeyboardMove();
    bool keyboardMoving() const { return m_keyboardMove; }
    // The area the caption text is drawn in, between the buttons.
    QRect textRect() const;

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void watchWindow();
    QFont captionFont() const;
    void layoutButtons();
    void updateMaximizeButton();
    void toggleMaximized();
    void fillSystemMenu();
    void endKeyboardMove(bool keep);
    int m_steps = 64;
    QPointer<QWidget> m_watched;
    TitleButtons m_buttons;
    QAbstractButton *m_menuButton = nullptr;
    QAbstractButton *m_minButton = nullptr;
    QAbstractButton *m_maxButton = nullptr;
    QAbstractButton *m_closeButton = nullptr;
    QMenu *m_menu = nullptr;
    // Dragging: pending until the pointer has moved far enough; then either
    // the window system moves the window, or the strip does (manualMove).
    bool m_dragPending = false;
    bool m_manualMove = false;
    QPoint m_pressGlobal;
    QPoint m_moveOrigin;
    bool m_keyboardMove = false;
};
