#pragma once
// A flat push button that shows its parent's background. Its button frame
// shows while the pointer is over it or it has the input focus, so that it
// reads as a button; a disabled button stays flat.
#include <QPushButton>

class TTransparentButton : public QPushButton {
    Q_OBJECT
public:
    explicit TTransparentButton(QWidget *parent = nullptr);
    // Whether the button frame is drawn now.
    bool frameShown() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hovered = false;
};
