/*
 * Keeps a flat push button flat except while it is hovered or focused. Enter and leave events
 * record the pointer in m_hovered and repaint. paintEvent then clears the Flat feature from the
 * style option whenever frameShown() holds, so the style draws an ordinary button frame.
 */
#include "platform/ui/widgets/transparentbutton.h"

#include <QEnterEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

TTransparentButton::TTransparentButton(QWidget *parent) : QPushButton(parent)
{
    setFlat(true);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_Hover);
}

bool TTransparentButton::frameShown() const
{
    // A disabled button stays flat even when hovered or focused.
    return isEnabled() && (m_hovered || hasFocus());
}

void TTransparentButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QPushButton::enterEvent(event);
}

void TTransparentButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QPushButton::leaveEvent(event);
}

void TTransparentButton::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // Drawn as an ordinary push button while the frame shows.
    if (frameShown())
        opt.features &= ~QStyleOptionButton::Flat;
    p.drawControl(QStyle::CE_PushButton, opt);
}
