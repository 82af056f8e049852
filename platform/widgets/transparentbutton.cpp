/*
 * Sets up a flat push button that leaves its background unfilled.
 */
#include "platform/widgets/transparentbutton.h"

TTransparentButton::TTransparentButton(QWidget *parent) : QPushButton(parent)
{
    setFlat(true);
    setAutoFillBackground(false);
}
