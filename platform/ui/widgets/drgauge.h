#pragma once
// A block gauge. A new value is taken only when it lies between the minimum
// and the maximum; a value outside is ignored.
#include <QColor>
#include <QWidget>

class TDRGauge : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(QColor blockColor READ blockColor WRITE setBlockColor)
public:
    explicit TDRGauge(QWidget *parent = nullptr);
    int minimum() const { return m_min; }
    void setMinimum(int v);
    int maximum() const { return m_max; }
    void setMaximum(int v);
    int value() const { return m_value; }
    void setValue(int v);
    QColor blockColor() const { return m_color; }
    void setBlockColor(const QColor &c);
    QSize sizeHint() const override { return {150, 16}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
    QColor m_color{255, 255, 0};
};
