#pragma once
// A round light: off shows the off colour; on shows the on colour, and when
// blinking is set it alternates between the on and the off colour.
#include <QColor>
#include <QTimer>
#include <QWidget>

class TALed : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool active READ isActive WRITE setActive)
    Q_PROPERTY(QColor onColor READ onColor WRITE setOnColor)
    Q_PROPERTY(QColor offColor READ offColor WRITE setOffColor)
    Q_PROPERTY(bool blink READ blink WRITE setBlink)
    Q_PROPERTY(int blinkInterval READ blinkInterval WRITE setBlinkInterval)
public:
    explicit TALed(QWidget *parent = nullptr);
    bool isActive() const { return m_active; }
    void setActive(bool on);
    QColor onColor() const { return m_onColor; }
    void setOnColor(const QColor &c);
    QColor offColor() const { return m_offColor; }
    void setOffColor(const QColor &c);
    bool blink() const { return m_blink; }
    void setBlink(bool b);
    int blinkInterval() const { return m_interval; }
    void setBlinkInterval(int ms);
    // The colour shown at this moment.
    QColor shownColor() const;
    // What the light shows, in words: "off", or "on" with the on colour's
    // name and ", blinking" when it blinks ("on, green").
    QString shownState() const;
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void restartBlink();
    void stateChanged(bool switched);
    bool m_active = false;
    bool m_blink = false;
    bool m_phaseOn = true;
    int m_interval = 1000;
    QColor m_onColor{0, 255, 0};
    QColor m_offColor{0, 68, 0};
    QTimer m_timer;
};
