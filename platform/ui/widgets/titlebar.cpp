/*
 * Turns a widget into a frameless window whose TMarsCaption strip is its title bar.
 * setupTitleBar() strips the window manager's frame hints and attaches a single WindowFrame, which
 * later calls find again by object name. It then hands the buttons to the caption and creates or
 * reuses the Alt+Space and Alt+F4 shortcuts. WindowFrame filters the window's events: it paints a
 * raised border inside the window's contents margins. For a sizeable border it also sets edge
 * cursors and resizes the window, either through the window system or by following the pointer
 * itself.
 */
#include "platform/ui/widgets/titlebar.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QWindow>
#include <qdrawutil.h>

namespace {

constexpr int kCornerReach = 16; // how far along an edge a corner grip reaches

// Draws a window's border and, for a sizeable window, resizes it from its
// edges. Lives as a child of the window and watches its events.
class WindowFrame : public QObject {
public:
    // Parented to the window, so it is destroyed with it. As an event filter it sees each of the
    // window's events before the window does.
    WindowFrame(QWidget *window, WindowBorder border) : QObject(window), m_window(window), m_border(border)
    {
        setObjectName(QStringLiteral("titleBarFrame"));
        window->installEventFilter(this);
        if (border == WindowBorder::Sizeable)
            window->setMouseTracking(true); // for the edge cursors
        applyMargins();
    }

    void setBorder(WindowBorder border)
    {
        m_border = border;
        if (border == WindowBorder::Sizeable)
            m_window->setMouseTracking(true);
        applyMargins();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A maximized window has no border, so its margins drop to zero and nothing is painted or
    // grabbed.
    int width() const { return m_window->isMaximized() ? 0 : titleBarBorderWidth(m_border); }
    void applyMargins()
    {
        const int w = width();
        // Layouts place child widgets, the caption among them, inside these margins, so they stay
        // off the border.
        m_window->setContentsMargins(w, w, w, w);
        m_window->update();
    }
    Qt::Edges edgesAt(const QPoint &p) const;
    void paintBorder();
    void setEdgeCursor(Qt::Edges edges);
    void resizeManually(const QPoint &global);

    QWidget *m_window;
    WindowBorder m_border;
    bool m_cursorSet = false;
    Qt::Edges m_resizing;   // edges being dragged by hand
    QPoint m_pressGlobal;
    QRect m_startGeometry;
};

Qt::Edges WindowFrame::edgesAt(const QPoint &p) const
{
    const int bw = width();
    // A fixed border, or any border while maximized, offers no grips.
    if (m_border != WindowBorder::Sizeable || bw == 0)
        return {};
    const int w = m_window->width(), h = m_window->height();
    if (p.x() < 0 || p.y() < 0 || p.x() >= w || p.y() >= h)
        return {};
    // Example: a 400x300 window with a 4-pixel border. Point (2, 10) is on the left strip and
    // within 16 pixels of the top, so it gives LeftEdge|TopEdge. Point (200, 2) gives TopEdge
    // only.
    const bool left = p.x() < bw, right = p.x() >= w - bw, top = p.y() < bw, bottom = p.y() >= h - bw;
    if (!(left || right || top || bottom))
        return {};
    // Near a corner, the edge grip resizes both ways.
    const bool sideways = top || bottom, upDown = left || right;
    Qt::Edges e;
    // The else branches keep at most one edge per axis, even on a window narrower than two corner
    // reaches.
    if (left || (sideways && p.x() < kCornerReach))
        e |= Qt::LeftEdge;
    else if (right || (sideways && p.x() >= w - kCornerReach))
        e |= Qt::RightEdge;
    if (top || (upDown && p.y() < kCornerReach))
        e |= Qt::TopEdge;
    else if (bottom || (upDown && p.y() >= h - kCornerReach))
        e |= Qt::BottomEdge;
    return e;
}

void WindowFrame::setEdgeCursor(Qt::Edges e)
{
    // The cursor is only unset if this frame set it; otherwise the window's cursor is left alone.
    if (!e) {
        if (m_cursorSet) {
            m_window->unsetCursor();
            m_cursorSet = false;
        }
        return;
    }
    Qt::CursorShape shape = Qt::SizeAllCursor;
    if (e == (Qt::LeftEdge | Qt::TopEdge) || e == (Qt::RightEdge | Qt::BottomEdge))
        shape = Qt::SizeFDiagCursor;
    else if (e == (Qt::RightEdge | Qt::TopEdge) || e == (Qt::LeftEdge | Qt::BottomEdge))
        shape = Qt::SizeBDiagCursor;
    else if (e & (Qt::LeftEdge | Qt::RightEdge))
        shape = Qt::SizeHorCursor;
    else
        shape = Qt::SizeVerCursor;
    m_window->setCursor(shape);
    m_cursorSet = true;
}

void WindowFrame::resizeManually(const QPoint &global)
{
    // Each move is measured from the press and applied to the geometry at the press, so rounding
    // errors do not pile up across moves.
    const QPoint d = global - m_pressGlobal;
    QRect g = m_startGeometry;
    // The lower bound is the larger of minimumSize and minimumSizeHint.
    const QSize minS = m_window->minimumSize().expandedTo(m_window->minimumSizeHint());
    const QSize maxS = m_window->maximumSize();
    if (m_resizing & Qt::LeftEdge)
        g.setLeft(qBound(g.right() + 1 - maxS.width(), g.left() + d.x(), g.right() + 1 - minS.width()));
    if (m_resizing & Qt::RightEdge)
        g.setWidth(qBound(minS.width(), g.width() + d.x(), maxS.width()));
    if (m_resizing & Qt::TopEdge)
        g.setTop(qBound(g.bottom() + 1 - maxS.height(), g.top() + d.y(), g.bottom() + 1 - minS.height()));
    if (m_resizing & Qt::BottomEdge)
        g.setHeight(qBound(minS.height(), g.height() + d.y(), maxS.height()));
    m_window->setGeometry(g);
}

void WindowFrame::paintBorder()
{
    const int bw = width();
    if (bw == 0)
        return;
    QPainter p(m_window);
    const QPalette &pal = m_window->palette();
    const QRect r = m_window->rect();
    // The raised two-pixel edge of a window; a sizeable window's wider
    // border is filled with the face colour inside it.
    qDrawWinPanel(&p, r, pal, false, bw > 2 ? &pal.brush(QPalette::Button) : nullptr);
}

bool WindowFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint:
        paintBorder();
        break;
    // Maximizing and restoring switch the border width between zero and its full size, so the
    // margins are reapplied.
    case QEvent::WindowStateChange:
        applyMargins();
        break;
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        // Moves are swallowed while resizing by hand, so the window does not also handle them.
        if (m_resizing) {
            resizeManually(me->globalPosition().toPoint());
            return true;
        }
        // Cursor shapes update only while the left button is up.
        if (!(me->buttons() & Qt::LeftButton))
            setEdgeCursor(edgesAt(me->position().toPoint()));
        break;
    }
    case QEvent::Leave:
        if (!m_resizing)
            setEdgeCursor({});
        break;
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        // Only a left press on a grip is taken; other presses go on to the window.
        const Qt::Edges e = me->button() == Qt::LeftButton ? edgesAt(me->position().toPoint()) : Qt::Edges();
        if (!e)
            break;
        QWindow *handle = m_window->windowHandle();
        // The press is consumed either way. The manual path is used only when there is no native
        // window or the system resize is refused.
        if (!handle || !handle->startSystemResize(e)) {
            // No resizing by the window system here: follow the pointer.
            m_resizing = e;
            m_pressGlobal = me->globalPosition().toPoint();
            m_startGeometry = m_window->geometry();
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        // Only a left-button release ends a manual resize.
        if (m_resizing && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_resizing = {};
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace

int titleBarBorderWidth(WindowBorder border)
{
    // A sizeable window gets a 4-pixel border, which paintBorder fills inside the edge; any other
    // border gets only the 2-pixel raised edge.
    return border == WindowBorder::Sizeable ? 4 : 2;
}

void setupTitleBar(QWidget *window, TMarsCaption *caption, TitleButtons buttons, WindowBorder border)
{
    Q_ASSERT(window && window->isWindow());
    // The caption must already be inside the window being set up.
    Q_ASSERT(caption && caption->window() == window);

    // No frame of the window manager. (Qt drops the frameless hint when
    // button hints come with it, so none are given: the strip has the buttons.)
    Qt::WindowFlags flags = window->windowFlags();
    flags &= ~(Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
               | Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint | Qt::WindowFullscreenButtonHint);
    flags |= Qt::FramelessWindowHint;
    // setWindowFlags() hides a shown window, hence the show() after it. If the flags are
    // unchanged, both steps are skipped.
    if (flags != window->windowFlags()) {
        const bool shown = window->isVisible();
        window->setWindowFlags(flags);
        if (shown)
            window->show();
    }

    // A repeated call changes the existing frame's border instead of adding a second filter.
    if (auto *frame = dynamic_cast<WindowFrame *>(
            window->findChild<QObject *>(QStringLiteral("titleBarFrame"), Qt::FindDirectChildrenOnly)))
        frame->setBorder(border);
    else
        new WindowFrame(window, border);

    caption->setButtons(buttons);

    // Keys of the title bar, set up once per window.
    auto shortcut = [window](const char *name, const QKeySequence &keys) {
        const QString objectName = QLatin1String(name);
        auto *s = window->findChild<QShortcut *>(objectName, Qt::FindDirectChildrenOnly);
        if (!s) {
            s = new QShortcut(keys, window);
            s->setObjectName(objectName);
            s->setContext(Qt::WindowShortcut);
        }
        // Old connections are dropped, so repeated setup leaves one handler per shortcut, bound to
        // the current caption.
        QObject::disconnect(s, &QShortcut::activated, nullptr, nullptr);
        return s;
    };
    QShortcut *menuKey = shortcut("systemMenuShortcut", QKeySequence(Qt::ALT | Qt::Key_Space));
    // The shortcut is disabled rather than deleted when the button is absent, so a later setup can
    // turn the key back on.
    menuKey->setEnabled(buttons.testFlag(TitleButton::SystemMenu));
    QObject::connect(menuKey, &QShortcut::activated, caption, [caption] { caption->showSystemMenu(); });
    QShortcut *closeKey = shortcut("closeShortcut", QKeySequence(Qt::ALT | Qt::Key_F4));
    closeKey->setEnabled(buttons.testFlag(TitleButton::Close));
    QObject::connect(closeKey, &QShortcut::activated, window, [window] { window->close(); });
}

void centreOnScreen(QWidget *window)
{
    // Falls back to the primary screen for a window not yet on a screen; with no screen at all,
    // nothing moves.
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Example: an 800x600 window on an available area of 1920x1040 at the origin has centre (959,
    // 519), so it moves to (559, 219).
    const QSize size = window->frameSize().isValid() ? window->frameSize() : window->size();
    window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}
