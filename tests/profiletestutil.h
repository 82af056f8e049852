#pragma once
// Driving the profile windows in tests.
#include "tests/support/basefolder.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

// The lines of a list file below the base folder, empty lines left out.
inline QStringList fileLines(const TestBase &base, const QString &relative)
{
    return QString::fromUtf8(base.read(relative)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// Runs `act` on the first shown window of class W once it appears (from a
// timer, so that it runs inside the window's modal loop).
template <typename W>
void whenShown(std::function<void(W *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(2);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<W *>(w); d && d->isVisible()) {
                timer->stop();
                timer->deleteLater();
                act(d);
                return;
            }
        }
    });
    timer->start();
}

// The controls of a window (buttons, edits, lists; the title bar's own
// buttons aside) that a screen reader could not name.
inline QStringList unnamedControls(QWidget *window, QWidget *titleBar)
{
    QStringList unnamed;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QAbstractItemView *>(w)
                             || qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w);
        if (!control || w->parentWidget() == titleBar || w->objectName().isEmpty()
            || w->objectName().startsWith(QLatin1String("qt_")))
            continue; // the title bar's buttons, the combo boxes' own parts
        if (qobject_cast<QLineEdit *>(w) && qobject_cast<QComboBox *>(w->parentWidget()))
            continue; // the edit inside an editable combo box speaks for the box
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
        if (!iface || iface->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << w->objectName();
    }
    return unnamed;
}
