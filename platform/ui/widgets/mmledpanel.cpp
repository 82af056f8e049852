#include "platform/ui/widgets/mmledpanel.h"
#include "platform/ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPolygonF>

namespace {

// A digit panel reads as static text named by what it is and the number it
// shows ("Files done: 3"), or by the number alone when it has no accessible
// name of its own (a panel with a caption beside it, which names the panel
// as its buddy). The number is its value, and its description too when it
// has no hint.
class PanelAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit PanelAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::StaticText) {}
    TMMLEDPanel *panel() const { return static_cast<TMMLEDPanel *>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        const QString shown = QString::number(panel()->value());
        if (t == QAccessible::Value)
            return shown;
        if (t == QAccessible::Description)
            return shownDescription(widget(), shown);
        if (t == QAccessible::Name) {
            const QString own = widget()->accessibleName();
            return own.isEmpty() ? shown : own + QStringLiteral(": ") + shown;
        }
        return QAccessibleWidget::text(t);
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QVariant currentValue() const override { return panel()->value(); }
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return panel()->maximumValue(); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
};

constexpr int kMaxDigits = 9;

// Segments a..g as bits 0..6: a top, b upper right, c lower right, d bottom,
// e lower left, f upper left, g middle.
constexpr unsigned char kDigitSegments[10] = {
    0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F,
};

QPolygonF horizontalSegment(qreal x0, qreal x1, qreal y, qreal t)
{
    const qreal h = t / 2;
    return QPolygonF({{x0, y}, {x0 + h, y - h}, {x1 - h, y - h}, {x1, y}, {x1 - h, y + h}, {x0 + h, y + h}});
}

QPolygonF verticalSegment(qreal y0, qreal y1, qreal x, qreal t)
{
    const qreal h = t / 2;
    return QPolygonF({{x, y0}, {x + h, y0 + h}, {x + h, y1 - h}, {x, y1}, {x - h, y1 - h}, {x - h, y0 + h}});
}

// Draws one digit cell; ch is a digit or a blank (all segments dark).
void paintDigit(QPainter &p, const QRectF &r, QChar ch, const QColor &lit, const QColor &dark)
{
    const qreal t = qMax<qreal>(1.5, r.width() * 0.17);
    const qreal gap = qMax<qreal>(0.5, t * 0.15);
    const qreal l = r.left() + t / 2, rt = r.right() - t / 2;
    const qreal top = r.top() + t / 2, mid = r.center().y(), bot = r.bottom() - t / 2;
    const QPolygonF segs[7] = {
        horizontalSegment(l + gap, rt - gap, top, t),
        verticalSegment(top + gap, mid - gap, rt, t),
        verticalSegment(mid + gap, bot - gap, rt, t),
        horizontalSegment(l + gap, rt - gap, bot, t),
        verticalSegment(mid + gap, bot - gap, l, t),
        verticalSegment(top + gap, mid - gap, l, t),
        horizontalSegment(l + gap, rt - gap, mid, t),
    };
    const unsigned mask = ch.isDigit() ? kDigitSegments[ch.digitValue()] : 0;
    for (int i = 0; i < 7; ++i) {
        p.setBrush((mask >> i) & 1 ? lit : dark);
        p.drawPolygon(segs[i]);
    }
}

} // namespace

TMMLEDPanel::TMMLEDPanel(QWidget *parent) : QWidget(parent)
{
    useAccessibleInterface<TMMLEDPanel, PanelAccessible>();
    // Every pixel is painted (a black ground first): what lies below never
    // needs painting when the digits change.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int TMMLEDPanel::maximumValue() const
{
    int m = 1;
    for (int i = 0; i < m_digits; ++i)
        m *= 10;
    return m - 1;
}

void TMMLEDPanel::setValue(int v)
{
    v = qBound(0, v, maximumValue());
    if (v == m_value)
        return;
    m_value = v;
    valueChangedForAccessibility();
    update();
}

void TMMLEDPanel::setDigits(int d)
{
    d = qBound(1, d, kMaxDigits);
    if (d == m_digits)
        return;
    m_digits = d;
    if (m_value > maximumValue()) {
        m_value = maximumValue();
        valueChangedForAccessibility();
    }
    updateGeometry();
    update();
}

void TMMLEDPanel::setDigitColor(const QColor &c)
{
    if (c == m_color)
        return;
    m_color = c;
    update();
}

void TMMLEDPanel::setBlankLeadingZeros(bool on)
{
    if (on == m_blankZeros)
        return;
    m_blankZeros = on;
    update();
}

QString TMMLEDPanel::shownText() const
{
    if (m_blankZeros) {
        if (m_value == 0)
            return QString(m_digits, QLatin1Char(' '));
        return QStringLiteral("%1").arg(m_value, m_digits, 10, QLatin1Char(' '));
    }
    return QStringLiteral("%1").arg(m_value, m_digits, 10, QLatin1Char('0'));
}

QSize TMMLEDPanel::sizeHint() const
{
    return {m_digits * 13 + 6, 25};
}

void TMMLEDPanel::valueChangedForAccessibility()
{
    announceShown(this);
}

void TMMLEDPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    const QRectF area = QRectF(rect()).adjusted(3, 3, -3, -3);
    if (area.width() <= 0 || area.height() <= 0)
        return;
    const qreal cellW = area.width() / m_digits;
    // Keep the digits upright: not wider than about half their height.
    const qreal digitW = qMin(cellW * 0.8, area.height() * 0.55);
    const QColor dark = QColor::fromRgbF(m_color.redF() * 0.18, m_color.greenF() * 0.18, m_color.blueF() * 0.18);
    const QString text = shownText();
    for (int i = 0; i < m_digits; ++i) {
        const qreal cx = area.left() + cellW * (i + 0.5);
        const QRectF cell(cx - digitW / 2, area.top(), digitW, area.height());
        paintDigit(p, cell, text.at(i), m_color, dark);
    }
}
