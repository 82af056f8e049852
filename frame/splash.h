#pragma once
// The window shown while the program starts.
#include "ui_splash.h"

#include <QTimer>
#include <QWidget>

class Tsplashfrm : public QWidget, public Ui::Tsplashfrm {
    Q_OBJECT
public:
    explicit Tsplashfrm(QWidget *parent = nullptr);

    bool splashactive = false; // until the timer first fires
    QTimer *splashtimer = nullptr;

    void FormCreate();
    void splashtimerTimer();

    // The picture shown in the window.
    static QPixmap picture();
};

extern Tsplashfrm *splashfrm;
