/*
 * Paints a caption strip as a horizontal colour gradient cut into m_steps bands, with its window's
 * title in bold on top. The strip installs itself as an event filter on its top-level window,
 * chosen again on show and on parent change, so activation and title changes there repaint it.
 * When the strip is itself the top-level window, changeEvent handles those changes instead. An
 * accessibility factory, installed once by the first constructor, presents each strip as a title
 * bar named by the window title unless the strip has its own accessible name.
 */
#include "platform/widgets/marscaption.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace {

// The strip reads as the window's title bar, named by the window title.
class CaptionAccessible : public QAccessibleWidget {
public:
    explicit CaptionAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::TitleBar) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString own = widget()->accessibleName();
            // An explicit accessible name wins; otherwise the top-level window's title names the
            // strip.
            return own.isEmpty() ? widget()->window()->windowTitle() : own;
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *captionFactory(const QString &key, QObject *object)
{
    // The key is the class name Qt passes in, so only TMarsCaption objects get this interface;
    // returning null leaves every other object to the other factories.
    if (key == QLatin1String("TMarsCaption") && object && object->isWidgetType())
        return new CaptionAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

// Rounded linear interpolation across steps bands: band 0 gives from and band steps-1 gives to.
// Example: from 0, to 128, steps 64, step 32 gives (128*32 + 31)/63 = 4127/63 = 65. With one band
// there is nothing to spread, so the start value is used.
int blend(int from, int to, int step, int steps)
{
    if (steps <= 1)
        return from;
    return from + ((to - from) * step + (steps - 1) / 2) / (steps - 1);
}

} // namespace

TMarsCaption::TMarsCaption(QWidget *parent) : QWidget(parent)
{
    // The static initializer runs once per process, so the factory is registered a single time
    // however many strips are made.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(captionFactory);
        return true;
    }();
    (void)factoryInstalled;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // paintEvent fills every pixel with bands, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    watchWindow();
}

TMarsCaption::~TMarsCaption()
{
    // m_watched is a QPointer, so a window already destroyed reads as null here; the strip never
    // filters its own events.
    if (m_watched && m_watched != this)
        m_watched->removeEventFilter(this);
}

void TMarsCaption::setColorSteps(int steps)
{
    // Clamped to 1..256, so paintEvent always draws at least one band and m_steps - 1 in bandColor
    // is never negative.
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
    // Out-of-range steps take the first or last band's colour.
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
    // Font height plus 6 pixels of padding; the width of 200 is only a preference, since the
    // policy is Expanding.
    return {200, QFontMetrics(captionFont()).height() + 6};
}

QSize TMarsCaption::minimumSizeHint() const
{
    // The strip may shrink to zero width but never below its text height.
    return {0, sizeHint().height()};
}

void TMarsCaption::watchWindow()
{
    QWidget *w = window();
    if (w == m_watched)
        return;
    if (m_watched && m_watched != this)
        m_watched->removeEventFilter(this);
    m_watched = w;
    // A strip that is its own window is not filtered on itself; changeEvent covers its activation
    // and title changes.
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
    default:
        break;
    }
    QWidget::changeEvent(event);
}

bool TMarsCaption::eventFilter(QObject *watched, QEvent *event)
{
    // Only the watched window's events are looked at, and each is passed on to the base filter.
    if (watched == m_watched) {
        if (event->type() == QEvent::ActivationChange) {
            update();
        } else if (event->type() == QEvent::WindowTitleChange) {
            update();
            // A title change also changes the strip's accessible name, so assistive tools are
            // told.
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
    for (int i = 0; i < m_steps; ++i) {
        // Band edges are computed in 64 bits and floored, so the bands cover the width exactly.
        // Example: width 100 and 64 steps put band 1 at 1..3 and band 2 at 3..4. At width 50, band
        // 0 is 0..0 and the x1 > x0 test skips it.
        const int x0 = int(qint64(w) * i / m_steps);
        const int x1 = int(qint64(w) * (i + 1) / m_steps);
        if (x1 > x0)
            p.fillRect(QRect(x0, 0, x1 - x0, height()), bandColor(active, i));
    }
    const QFont f = captionFont();
    p.setFont(f);
    p.setPen(textColor(active));
    // The title is inset 4 pixels at each side, and a title too long for the strip is cut with an
    // ellipsis.
    const QRect textRect = rect().adjusted(4, 0, -4, 0);
    const QString title = QFontMetrics(f).elidedText(window()->windowTitle(), Qt::ElideRight, textRect.width());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
}
