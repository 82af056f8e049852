#pragma once
// A seven-segment digit panel showing a whole number with a fixed count of
// digits (three by default): values below 0 show 0, values above the largest
// shown number show that number (999 for three digits).
#include <QColor>
#include <QWidget>

class TMMLEDPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(int digits READ digits WRITE setDigits)
    Q_PROPERTY(QColor digitColor READ digitColor WRITE setDigitColor)
    Q_PROPERTY(bool blankLeadingZeros READ blankLeadingZeros WRITE setBlankLeadingZeros)
public:
    explicit TMMLEDPanel(QWidget *parent = nullptr);
    // The value as shown: always within 0 and the largest shown number.
    int value() const { return m_value; }
    void setValue(int v);
    int digits() const { return m_digits; }
    void setDigits(int d);
    // Largest number the panel can show (999 for three digits).
    int maximumValue() const;
    // Colour of the lit segments (lime by default).
    QColor digitColor() const { return m_color; }
    void setDigitColor(const QColor &c);
    // When set, leading zeros are left dark, so 7 shows as "  7" and 0 shows
    // nothing at all.
    bool blankLeadingZeros() const { return m_blankZeros; }
    void setBlankLeadingZeros(bool on);
    // The number as the panel shows it, zero-padded ("007"), or padded with
    // blanks ("  7") when leading zeros are blank.
    QString shownText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void valueChangedForAccessibility();
    int m_value = 0;
    int m_digits = 3;
    QColor m_color{0, 255, 0};
    bool m_blankZeros = false;
};
