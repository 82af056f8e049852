#include "platform/ui/widgets/drgauge.h"
#include "platform/ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPainter>

namespace {

// A gauge reads as a progress bar with its value, minimum and maximum.
class GaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit GaugeAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::ProgressBar) {}
    TDRGauge *gauge() const { return static_cast<TDRGauge *>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return QString::number(gauge()->value());
        return QAccessibleWidget::text(t);
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QVariant currentValue() const override { return gauge()->value(); }
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return gauge()->maximum(); }
    QVariant minimumValue() const override { return gauge()->minimum(); }
    QVariant minimumStepSize() const override { return 1; }
};

} // namespace

TDRGauge::TDRGauge(QWidget *parent) : QWidget(parent)
{
    useAccessibleInterface<TDRGauge, GaugeAccessible>();
    // Every pixel is painted (a black ground first): what lies below never
    // needs painting when the value changes.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TDRGauge::setMinimum(int v)
{
    if (v == m_min)
        return;
    m_min = v;
    update();
}

void TDRGauge::setMaximum(int v)
{
    if (v == m_max)
        return;
    m_max = v;
    update();
}

void TDRGauge::setValue(int v)
{
    // A value outside the range is ignored: the gauge keeps its old one.
    if (v < m_min || v > m_max || v == m_value)
        return;
    m_value = v;
    QAccessibleValueChangeEvent ev(this, m_value);
    QAccessible::updateAccessibility(&ev);
    update();
}

void TDRGauge::setBlockColor(const QColor &c)
{
    if (c == m_color)
        return;
    m_color = c;
    update();
}

void TDRGauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const QRect area = rect().adjusted(2, 2, -2, -2);
    if (area.width() <= 0 || area.height() <= 0)
        return;

    const int gap = 2;
    const int blockW = qMax(3, area.height() / 2);
    const int count = qMax(1, (area.width() + gap) / (blockW + gap));
    // Spread any spare pixels evenly by centring the row.
    const int rowW = count * blockW + (count - 1) * gap;
    const int x0 = area.left() + qMax(0, (area.width() - rowW) / 2);

    // Minimum and maximum may have been set so that the value lies outside
    // them; paint as if it were clamped.
    int lit = 0;
    const qint64 span = qint64(m_max) - m_min;
    if (span > 0) {
        const qint64 pos = qBound<qint64>(0, qint64(m_value) - m_min, span);
        lit = int((pos * count + span / 2) / span);
    } else if (m_value >= m_max) {
        lit = count;
    }

    const QColor dark = QColor::fromRgbF(m_color.redF() * 0.2, m_color.greenF() * 0.2, m_color.blueF() * 0.2);
    for (int i = 0; i < count; ++i)
        p.fillRect(QRect(x0 + i * (blockW + gap), area.top(), blockW, area.height()), i < lit ? m_color : dark);
}
