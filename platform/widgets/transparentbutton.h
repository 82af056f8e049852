#pragma once
// A flat push button that shows its parent's background.
#include <QPushButton>

class TTransparentButton : public QPushButton {
    Q_OBJECT
public:
    explicit TTransparentButton(QWidget *parent = nullptr);
};
