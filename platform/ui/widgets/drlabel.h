#pragma once
// A label that can blink: while blinking is on, its text is shown and hidden
// in turn every blinkInterval milliseconds (300 by default).
#include <QLabel>
#include <QTimer>

class TDRLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(bool blinking READ blinking WRITE setBlinking)
    Q_PROPERTY(int blinkInterval READ blinkInterval WRITE setBlinkInterval)
public:
    explicit TDRLabel(QWidget *parent = nullptr);
    bool blinking() const { return m_blinking; }
    void setBlinking(bool on);
    int blinkInterval() const { return m_interval; }
    void setBlinkInterval(int ms);
    // False while a blinking label is in its hidden phase.
    bool textShown() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    bool m_blinking = false;
    bool m_shown = true;
    int m_interval = 300;
    QTimer m_timer;
};
