#include "platform/ui/widgets/aled.h"
#include "platform/ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QRadialGradient>

namespace {

// The everyday name of a colour: "green", "orange", "dark green", ...
QString colourName(const QColor &c)
{
    const QColor hsv = c.toHsv();
    const int hue = hsv.hsvHue(), sat = hsv.hsvSaturation(), val = hsv.value();
    if (val < 40)
        return QStringLiteral("black");
    if (sat < 40)
        return val > 215 ? QStringLiteral("white") : QStringLiteral("grey");
    struct Band { int below; const char *name; };
    static const Band bands[] = {{15, "red"},   {45, "orange"}, {70, "yellow"}, {165, "green"},
                                 {195, "cyan"}, {255, "blue"},  {290, "purple"}, {345, "pink"}};
    QString name = QStringLiteral("red"); // 345 to 359
    for (const Band &b : bands) {
        if (hue < b.below) {
            name = QLatin1String(b.name);
            break;
        }
    }
    return val < 128 ? QStringLiteral("dark ") + name : name;
}

// The light reads as an image named by what it is and what it shows
// ("Request state light: on, green"; only what it shows when it has no
// accessible name of its own). What it shows is also its value and, without
// a hint, its description.
class LedAccessible : public QAccessibleWidget {
public:
    explicit LedAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Graphic) {}
    QString text(QAccessible::Text t) const override
    {
        const QString shown = static_cast<TALed *>(widget())->shownState();
        if (t == QAccessible::Name) {
            const QString own = widget()->accessibleName();
            return own.isEmpty() ? shown : own + QStringLiteral(": ") + shown;
        }
        if (t == QAccessible::Value)
            return shown;
        if (t == QAccessible::Description)
            return shownDescription(widget(), shown);
        return QAccessibleWidget::text(t);
    }
};

} // namespace

TALed::TALed(QWidget *parent) : QWidget(parent)
{
    useAccessibleInterface<TALed, LedAccessible>();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_phaseOn = !m_phaseOn;
        update();
    });
}

QString TALed::shownState() const
{
    if (!m_active)
        return QStringLiteral("off");
    QString s = QStringLiteral("on, ") + colourName(m_onColor);
    if (m_blink)
        s += QStringLiteral(", blinking");
    return s;
}

// Repaints; what the light says changes only while it is on, or when it is
// switched on or off.
void TALed::stateChanged(bool switched)
{
    if (switched || m_active)
        announceShown(this);
    update();
}

void TALed::setActive(bool on)
{
    if (on == m_active)
        return;
    m_active = on;
    restartBlink();
    stateChanged(true);
}

void TALed::setOnColor(const QColor &c)
{
    if (c == m_onColor)
        return;
    m_onColor = c;
    stateChanged(false);
}

void TALed::setOffColor(const QColor &c)
{
    if (c == m_offColor)
        return;
    m_offColor = c;
    update();
}

void TALed::setBlink(bool b)
{
    if (b == m_blink)
        return;
    m_blink = b;
    restartBlink();
    stateChanged(false);
}

void TALed::setBlinkInterval(int ms)
{
    ms = qMax(1, ms);
    if (ms == m_interval)
        return;
    m_interval = ms;
    restartBlink();
    update();
}

QColor TALed::shownColor() const
{
    if (!m_active)
        return m_offColor;
    if (m_blink && !m_phaseOn)
        return m_offColor;
    return m_onColor;
}

// Each switch-on or change of the rhythm starts with the on colour.
void TALed::restartBlink()
{
    m_phaseOn = true;
    if (m_active && m_blink)
        m_timer.start(m_interval);
    else
        m_timer.stop();
}

void TALed::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height()) - 1.0;
    if (side <= 0)
        return;
    const QRectF r((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    const QColor c = shownColor();
    // A glass-like highlight towards the upper left.
    QRadialGradient g(r.center() - QPointF(side / 6.0, side / 6.0), side * 0.75);
    g.setColorAt(0.0, c.lighter(150));
    g.setColorAt(0.6, c);
    g.setColorAt(1.0, c.darker(160));
    p.setBrush(g);
    p.setPen(QPen(QColor(40, 40, 40), 1.0));
    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
}
