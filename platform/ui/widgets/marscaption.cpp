/*
 * Draws a title-bar strip for its top-level window: colour bands from black to a colour that
 * depends on whether the window is active, the window title cut short to fit, and optional
 * title-bar buttons. It watches its window through an event filter, repainting on activation and
 * title changes and swapping the maximize sign when the window state changes. Dragging the strip,
 * or choosing Move in the system menu and then using the arrow keys while the strip holds the
 * keyboard grab, moves the window. Buttons and the menu exist only after setButtons creates them.
 */
#include "platform/ui/widgets/marscaption.h"
#include "platform/ui/accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <qdrawutil.h>

#include <functional>

namespace {

// The strip reads as the window's title bar, named by the window title.
class CaptionAccessible : public QAccessibleWidget {
public:
    explicit CaptionAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::TitleBar) {}
    QString text(QAccessible::Text t) const override
    {
        // An accessible name set on the strip itself takes precedence over the window title.
        if (t == QAccessible::Name) {
            const QString own = widget()->accessibleName();
            return own.isEmpty() ? widget()->window()->windowTitle() : own;
        }
        return QAccessibleWidget::text(t);
    }
};

constexpr int kDragStart = 3; // pixels the pointer moves before a drag starts

// Rounds the straight line from `from` at step 0 to `to` at step steps-1; e.g. 0 to 128 in 4 steps
// gives 0, 43, 85, 128, step 1 being (128+1)/3. One step or fewer returns `from`, so there is no
// division by zero.
int blend(int from, int to, int step, int steps)
{
    if (steps <= 1)
        return from;
    return from + ((to - from) * step + (steps - 1) / 2) / (steps - 1);
}

// One button of the title bar: a small raised button with a drawn sign.
class TitleBarButton : public QAbstractButton {
public:
    enum Sign { Menu, Minimize, Maximize, Restore, Close };
    TitleBarButton(Sign sign, QWidget *parent) : QAbstractButton(parent), m_sign(sign)
    {
        setFocusPolicy(Qt::NoFocus); // the window's controls keep the focus
        applySign();
    }
    void setSign(Sign sign)
    {
        if (sign == m_sign)
            return;
        m_sign = sign;
        applySign();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void applySign()
    {
        // Indexed by Sign, so the order must match the enum's.
        static const char *const names[] = {"System menu", "Minimize", "Maximize", "Restore", "Close"};
        const QString name = QString::fromLatin1(names[m_sign]);
        setAccessibleName(name);
        setToolTip(name);
    }
    Sign m_sign;
};

void TitleBarButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette &pal = palette();
    QRect r = rect();
    // The menu button shows the window icon when there is one; only without an icon is it drawn as
    // a raised button with a bar.
    if (m_sign == Menu) {
        const QIcon icon = window()->windowIcon();
        if (!icon.isNull()) {
            icon.paint(&p, r.adjusted(1, 1, -1, -1));
            return;
        }
    }
    const QBrush face = pal.brush(QPalette::Button);
    qDrawWinButton(&p, r, pal, isDown(), &face);
    // The sign, moved by a pixel while the button is held down.
    const int shift = isDown() ? 1 : 0;
    // The sign is a square 7 pixels smaller than the button's shorter side and at least 4; a
    // button 18 wide and 16 high gives a side of 9.
    const int side = qMax(4, qMin(r.width(), r.height()) - 7);
    QRect g(0, 0, side, side);
    g.moveCenter(r.center() + QPoint(shift, shift));
    const QColor ink = isEnabled() ? pal.color(QPalette::ButtonText) : pal.color(QPalette::Dark);
    switch (m_sign) {
    case Menu: // a bar with a shadow, as on a system menu box
        p.fillRect(QRect(g.left(), g.center().y() - 1, g.width(), 3), pal.color(QPalette::Light));
        p.fillRect(QRect(g.left(), g.center().y() - 1, g.width() - 1, 2), ink);
        break;
    case Minimize:
        p.fillRect(QRect(g.left() + 1, g.bottom() - 1, qMax(3, side - 3), 2), ink);
        break;
    case Maximize:
        p.setPen(ink);
        p.drawRect(g.adjusted(0, 0, -1, -1));
        p.fillRect(QRect(g.left(), g.top(), g.width(), 2), ink);
        break;
    case Restore: {
        p.setPen(ink);
        // Two overlapping frames two thirds the size of the sign, the back one at the top right;
        // the front one is filled with the button colour first, so it covers the back one's
        // corner.
        const int s = side * 2 / 3;
        const QRect back(g.right() - s + 1, g.top(), s, s);
        const QRect front(g.left(), g.bottom() - s + 1, s, s);
        p.drawRect(back.adjusted(0, 0, -1, -1));
        p.fillRect(QRect(back.left(), back.top(), back.width(), 2), ink);
        p.fillRect(front, pal.brush(QPalette::Button));
        p.drawRect(front.adjusted(0, 0, -1, -1));
        p.fillRect(QRect(front.left(), front.top(), front.width(), 2), ink);
        break;
    }
    case Close: {
        QPen pen(ink, 1.6);
        pen.setCapStyle(Qt::FlatCap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(pen);
        // Inset by half a pixel so that the antialiased strokes stay within the sign's square.
        const QRectF f = QRectF(g).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawLine(f.topLeft(), f.bottomRight());
        p.drawLine(f.topRight(), f.bottomLeft());
        break;
    }
    }
}

} // namespace

TMarsCaption::TMarsCaption(QWidget *parent) : QWidget(parent)
{
    useAccessibleInterface<TMarsCaption, CaptionAccessible>();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent);
    watchWindow();
}

TMarsCaption::~TMarsCaption()
{
    // m_watched is the strip itself when the strip is its own window, and then no filter was
    // installed.
    if (m_watched && m_watched != this)
        m_watched->removeEventFilter(this);
}

void TMarsCaption::setColorSteps(int steps)
{
    // Clamped to 1..256; with 1 step the whole strip takes the start colour, because blend returns
    // `from` for a single step.
    steps = qBound(1, steps, 256);
    if (steps == m_steps)
        return;
    m_steps = steps;
    update();
}

bool TMarsCaption::shownActive() const
{
    return window()->isActiveWindow();
}

QColor TMarsCaption::startColor(bool) const
{
    return QColor(Qt::black);
}

QColor TMarsCaption::endColor(bool active) const
{
    return active ? QColor(0, 0, 128) : QColor(255, 0, 0); // navy : red
}

QColor TMarsCaption::textColor(bool active) const
{
    return active ? QColor(255, 255, 255) : QColor(192, 192, 192); // white : silver
}

QColor TMarsCaption::bandColor(bool active, int step) const
{
    // Band 0 is the start colour and band m_steps-1 the end colour; a step outside that range is
    // clamped.
    step = qBound(0, step, m_steps - 1);
    const QColor a = startColor(active), b = endColor(active);
    return QColor(blend(a.red(), b.red(), step, m_steps), blend(a.green(), b.green(), step, m_steps),
                  blend(a.blue(), b.blue(), step, m_steps));
}

QFont TMarsCaption::captionFont() const
{
    QFont f = font();
    f.setBold(true);
    return f;
}

QSize TMarsCaption::sizeHint() const
{
    // The bold font's line height plus three pixels above and three below.
    return {200, QFontMetrics(captionFont()).height() + 6};
}

QSize TMarsCaption::minimumSizeHint() const
{
    // May shrink to no width but keeps its full height.
    return {0, sizeHint().height()};
}

void TMarsCaption::watchWindow()
{
    // Moves the event filter to the current top-level window; when the strip is itself the window
    // no filter is installed, and its own changeEvent handles activation and title changes.
    QWidget *w = window();
    if (w == m_watched)
        return;
    if (m_watched && m_watched != this)
        m_watched->removeEventFilter(this);
    m_watched = w;
    if (w != this)
        w->installEventFilter(this);
    update();
}

void TMarsCaption::showEvent(QShowEvent *)
{
    // The strip may have been moved into another window since it was made.
    watchWindow();
}

void TMarsCaption::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        watchWindow();
        break;
    case QEvent::FontChange:
        updateGeometry();
        update();
        break;
    case QEvent::ActivationChange:
    case QEvent::WindowTitleChange:
        // The strip is its own window.
        update();
        break;
    case QEvent::WindowStateChange:
        updateMaximizeButton();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

bool TMarsCaption::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watched) {
        if (event->type() == QEvent::ActivationChange) {
            update();
            // Losing activation or hiding the window ends a keyboard move and keeps the position
            // reached, so the keyboard grab is not left behind.
            if (m_keyboardMove && !m_watched->isActiveWindow())
                endKeyboardMove(true);
        } else if (event->type() == QEvent::Hide) {
            endKeyboardMove(true);
        } else if (event->type() == QEvent::WindowStateChange) {
            updateMaximizeButton();
        } else if (event->type() == QEvent::WindowTitleChange) {
            update();
            // The accessible name follows the window title, so assistive tools are told that it
            // changed.
            QAccessibleEvent ev(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&ev);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TMarsCaption::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool active = shownActive();
    const int w = width();
    // The width is split with 64-bit integer division; e.g. width 100 in 3 bands gives edges 0,
    // 33, 66, 100, and a band narrower than a pixel is skipped.
    for (int i = 0; i < m_steps; ++i) {
        const int x0 = int(qint64(w) * i / m_steps);
        const int x1 = int(qint64(w) * (i + 1) / m_steps);
        if (x1 > x0)
            p.fillRect(QRect(x0, 0, x1 - x0, height()), bandColor(active, i));
    }
    const QFont f = captionFont();
    p.setFont(f);
    p.setPen(textColor(active));
    const QRect r = textRect();
    // The title is shortened at its right end to fit between the buttons.
    const QString title = QFontMetrics(f).elidedText(window()->windowTitle(), Qt::ElideRight, r.width());
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
}

QRect TMarsCaption::textRect() const
{
    // The text starts 5 pixels right of the menu button and ends 4 pixels left of the leftmost
    // button at the right end; the width never goes below zero.
    int left = 4;
    int right = width() - 4;
    if (m_menuButton)
        left = m_menuButton->geometry().right() + 5;
    for (QAbstractButton *b : {m_minButton, m_maxButton, m_closeButton}) {
        if (b)
            right = qMin(right, b->geometry().left() - 4);
    }
    return QRect(left, 0, qMax(0, right - left), height());
}

// ---- Title-bar buttons ----

void TMarsCaption::setButtons(TitleButtons buttons)
{
    m_buttons = buttons;
    // Creates a wanted button only if it is missing, deletes an unwanted one and leaves an
    // existing one alone, so calling setButtons again only adds or removes buttons.
    auto make = [this](bool wanted, QAbstractButton *&slot, TitleBarButton::Sign sign, const char *name,
                       const std::function<void()> &act) {
        if (!wanted) {
            delete slot;
            slot = nullptr;
            return;
        }
        if (slot)
            return;
        auto *b = new TitleBarButton(sign, this);
        b->setObjectName(QLatin1String(name));
        connect(b, &QAbstractButton::clicked, this, act);
        b->show();
        slot = b;
    };
    make(buttons.testFlag(TitleButton::SystemMenu), m_menuButton, TitleBarButton::Menu, "systemMenuButton",
         [this] { showSystemMenu(); });
    make(buttons.testFlag(TitleButton::Minimize), m_minButton, TitleBarButton::Minimize, "minimizeButton",
         [this] { window()->showMinimized(); });
    make(buttons.testFlag(TitleButton::Maximize), m_maxButton, TitleBarButton::Maximize, "maximizeButton",
         [this] { toggleMaximized(); });
    make(buttons.testFlag(TitleButton::Close), m_closeButton, TitleBarButton::Close, "closeButton",
         [this] { window()->close(); });
    if (buttons.testFlag(TitleButton::SystemMenu)) {
        if (!m_menu) {
            m_menu = new QMenu(this);
            m_menu->setObjectName(QStringLiteral("systemMenu"));
            m_menu->setAccessibleName(QStringLiteral("System menu"));
            // Refilled each time it is about to open, so Restore, Move and Maximize are enabled to
            // match the window's state at that moment.
            connect(m_menu, &QMenu::aboutToShow, this, &TMarsCaption::fillSystemMenu);
        }
        fillSystemMenu();
    } else {
        delete m_menu;
        m_menu = nullptr;
    }
    // The maximize sign must match the current window state, and new buttons need their geometry.
    updateMaximizeButton();
    layoutButtons();
    update();
}


QAbstractButton *TMarsCaption::button(TitleButton which) const
{
    switch (which) {
    case TitleButton::SystemMenu:
        return m_menuButton;
    case TitleButton::Minimize:
        return m_minButton;
    case TitleButton::Maximize:
        return m_maxButton;
    case TitleButton::Close:
        return m_closeButton;
    }
    // Reached only for a value outside the enum.
    return nullptr;
}

// Buttons as high as the strip less two pixels above and below, a little
// wider than high; the system menu button square at the left end, the others
// at the right end with a gap before the close button.
void TMarsCaption::layoutButtons()
{
    const int h = qMax(8, height() - 4);
    const int w = h + 2;
    if (m_menuButton)
        m_menuButton->setGeometry(2, 2, h, h);
    // Placed from the right edge: close, a 2-pixel gap, then maximize and minimize; e.g. width 200
    // and height 20 give h=16 and w=18, with close at 180, maximize at 160 and minimize at 142.
    int x = width() - 2;
    if (m_closeButton) {
        x -= w;
        m_closeButton->setGeometry(x, 2, w, h);
        x -= 2;
    }
    for (QAbstractButton *b : {m_maxButton, m_minButton}) {
        if (b) {
            x -= w;
            b->setGeometry(x, 2, w, h);
        }
    }
}

void TMarsCaption::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

void TMarsCaption::updateMaximizeButton()
{
    // Only setButtons fills m_maxButton, and always with a TitleBarButton, so the static cast
    // holds.
    if (auto *b = static_cast<TitleBarButton *>(m_maxButton))
        b->setSign(window()->isMaximized() ? TitleBarButton::Restore : TitleBarButton::Maximize);
}

void TMarsCaption::toggleMaximized()
{
    QWidget *w = window();
    if (w->isMaximized())
        w->showNormal();
    else
        w->showMaximized();
}

// ---- System menu ----

void TMarsCaption::fillSystemMenu()
{
    if (!m_menu)
        return;
    QWidget *w = window();
    const bool maximized = w->isMaximized();
    m_menu->clear();
    // Restore and Maximize appear only with a Maximize button, Minimize only with a Minimize
    // button and Close only with a Close button; Move is always there but disabled while the
    // window is maximized.
    if (m_buttons.testFlag(TitleButton::Maximize)) {
        QAction *restore = m_menu->addAction(QStringLiteral("&Restore"), this, [w] { w->showNormal(); });
        restore->setEnabled(maximized);
    }
    QAction *move = m_menu->addAction(QStringLiteral("&Move"), this, &TMarsCaption::startKeyboardMove);
    move->setEnabled(!maximized);
    if (m_buttons.testFlag(TitleButton::Minimize))
        m_menu->addAction(QStringLiteral("Mi&nimize"), this, [w] { w->showMinimized(); });
    if (m_buttons.testFlag(TitleButton::Maximize)) {
        QAction *maximize = m_menu->addAction(QStringLiteral("Ma&ximize"), this, [w] { w->showMaximized(); });
        maximize->setEnabled(!maximized);
    }
    if (m_buttons.testFlag(TitleButton::Close)) {
        m_menu->addSeparator();
        // The window manager's key for closing, shown as on other windows.
        m_menu->addAction(QStringLiteral("&Close\tAlt+F4"), this, [w] { w->close(); });
    }
}

void TMarsCaption::showSystemMenu()
{
    if (!m_menu)
        return;
    // Opens just below the menu button, or below the strip's left end when there is no menu
    // button.
    const QPoint at = m_menuButton ? m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height()))
                                   : mapToGlobal(QPoint(0, height()));
    showSystemMenuAt(at);
}

void TMarsCaption::showSystemMenuAt(const QPoint &globalPos)
{
    if (!m_menu)
        return;
    m_menu->popup(globalPos);
}

void TMarsCaption::contextMenuEvent(QContextMenuEvent *event)
{
    // A right click anywhere on the strip opens the system menu at the pointer.
    if (m_menu) {
        showSystemMenuAt(event->globalPos());
        event->accept();
    }
}

// ---- Moving the window ----

void TMarsCaption::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    const QPoint global = event->globalPosition().toPoint();
    // A maximized window is not dragged, but the press is still accepted and not passed on.
    if (window()->isMaximized())
        return;
    m_dragPending = true;
    m_manualMove = false;
    m_pressGlobal = global;
    // The window's position at the press; during a manual move the pointer's total travel is added
    // to it.
    m_moveOrigin = window()->pos();
}

void TMarsCaption::mouseMoveEvent(QMouseEvent *event)
{
    // Moving without the left button held cancels any pending or manual drag.
    if (!(event->buttons() & Qt::LeftButton)) {
        m_dragPending = m_manualMove = false;
        return;
    }
    const QPoint global = event->globalPosition().toPoint();
    // The drag starts after a move of a few pixels: the window stays close
    // under the pointer, and a click or double click stays one.
    if (m_dragPending && (global - m_pressGlobal).manhattanLength() >= kDragStart) {
        m_dragPending = false;
        // The window system moves the window where it can (X11 and
        // Wayland); elsewhere the strip follows the pointer itself.
        QWindow *handle = window()->windowHandle();
        // Once a system move has started, the window system carries the drag, and later moves here
        // do nothing because m_manualMove stays false.
        if (handle && handle->startSystemMove())
            return;
        m_manualMove = true;
    }
    // E.g. a press at (100,10) with the window at (50,50), then the pointer at (130,20), moves the
    // window to (80,60).
    if (m_manualMove)
        window()->move(m_moveOrigin + (global - m_pressGlobal));
}

void TMarsCaption::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragPending = m_manualMove = false;
    QWidget::mouseReleaseEvent(event);
}

void TMarsCaption::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click cancels any drag, and it toggles maximizing only when a Maximize button is
    // set.
    m_dragPending = m_manualMove = false;
    if (event->button() == Qt::LeftButton && m_buttons.testFlag(TitleButton::Maximize))
        toggleMaximized();
    event->accept();
}

void TMarsCaption::startKeyboardMove()
{
    // Ignored while a move is already running or the window is maximized or minimized; the grab
    // sends every key to the strip until endKeyboardMove releases it.
    if (m_keyboardMove || window()->isMaximized() || window()->isMinimized())
        return;
    m_keyboardMove = true;
    m_moveOrigin = window()->pos();
    grabKeyboard();
}

void TMarsCaption::endKeyboardMove(bool keep)
{
    if (!m_keyboardMove)
        return;
    m_keyboardMove = false;
    releaseKeyboard();
    // Escape passes false, and the window goes back to where it stood when the move started.
    if (!keep)
        window()->move(m_moveOrigin);
}

void TMarsCaption::keyPressEvent(QKeyEvent *event)
{
    if (!m_keyboardMove) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Arrows move by 8 pixels, or by 1 with Ctrl; Return or Enter keeps the new place, Escape
    // undoes the move, and every key is accepted while the move lasts.
    const int step = event->modifiers().testFlag(Qt::ControlModifier) ? 1 : 8;
    QPoint by;
    switch (event->key()) {
    case Qt::Key_Left:
        by = {-step, 0};
        break;
    case Qt::Key_Right:
        by = {step, 0};
        break;
    case Qt::Key_Up:
        by = {0, -step};
        break;
    case Qt::Key_Down:
        by = {0, step};
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        endKeyboardMove(true);
        break;
    case Qt::Key_Escape:
        endKeyboardMove(false);
        break;
    default:
        break;
    }
    if (!by.isNull())
        window()->move(window()->pos() + by);
    event->accept();
}
