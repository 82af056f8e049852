/*
 * Builds the splash window: a fixed-size frameless window that shows a painted picture. A timer
 * clears splashactive once 1800 ms have passed since construction, and startProgram polls that
 * flag to decide when the splash has been shown long enough.
 */
#include "frame/splash.h"
#include "platform/base/version.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

Tsplashfrm *splashfrm = nullptr;

Tsplashfrm::Tsplashfrm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setupUi(this);
    setFixedSize(270, 91);
    Image1->setPixmap(picture());
    // Raised so the bevel is drawn over the image.
    Bevel1->raise();
    splashtimer = new QTimer(this);
    splashtimer->setObjectName(QStringLiteral("splashtimer"));
    splashtimer->setInterval(1800);
    splashtimer->setTimerType(Qt::PreciseTimer);
    connect(splashtimer, &QTimer::timeout, this, &Tsplashfrm::splashtimerTimer);
    // Sets the flag before the timer starts, so splashactive is true from construction until the
    // first timeout.
    FormCreate();
    splashtimer->start();
}

void Tsplashfrm::FormCreate()
{
    splashactive = true;
}

void Tsplashfrm::splashtimerTimer()
{
    splashactive = false;
}

QPixmap Tsplashfrm::picture()
{
    // The picture is 2 pixels smaller than the 270 x 91 window in each direction.
    QPixmap pm(268, 89);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 268, 89);
    g.setColorAt(0, QColor(0, 0, 0));
    g.setColorAt(1, QColor(0, 0, 128));
    p.fillRect(pm.rect(), g);
    // A few rising bars: a site climbing the result lists.
    const QColor bar(0, 200, 0);
    for (int i = 0; i < 5; ++i) {
        // The heights are 12, 22, 32, 42 and 52. The bars are 8 px wide, start at x = 200 in 12 px
        // steps and share a bottom at y = 78. The darker() factors fall from 160 to 100, so the
        // leftmost bar is the darkest and the last one keeps the base colour.
        const int h = 12 + i * 10;
        p.fillRect(200 + i * 12, 78 - h, 8, h, bar.darker(100 + (4 - i) * 15));
    }
    QFont big(QStringLiteral("DejaVu Sans"), 26, QFont::Bold);
    p.setFont(big);
    p.setPen(Qt::white);
    p.drawText(QRect(14, 6, 190, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vexlor"));
    QFont small(QStringLiteral("DejaVu Sans"), 8);
    p.setFont(small);
    p.setPen(QColor(192, 192, 192));
    p.drawText(QRect(16, 56, 190, 28), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Version " VEXLOR_VERSION " by Zentrova"));
    return pm;
}
