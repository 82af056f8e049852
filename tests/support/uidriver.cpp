#include "tests/support/uidriver.h"
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

DialogAnswerer::DialogAnswerer()
{
    connect(&m_timer, &QTimer::timeout, this, &DialogAnswerer::poll);
    m_timer.start(5);
}

DialogAnswerer::~DialogAnswerer() = default;

QStringList DialogAnswerer::texts() const
{
    QStringList out;
    for (const auto &b : boxes)
        out << b.text;
    return out;
}

void DialogAnswerer::poll()
{
    // A dialog object may be shown again later: forget answers to hidden ones.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (!w->isVisible() && w->property("answered").toBool())
            w->setProperty("answered", false);
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal) {
        // Offscreen windows do not always become active: look at every top-level.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->isModal() && (qobject_cast<QMessageBox *>(w) || qobject_cast<QFileDialog *>(w)))
                modal = w;
    }
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        if (box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        boxes.append({box->windowTitle(), box->text()});
        // A file dialog's question whether to replace the file the user
        // picked: the user meant that file.
        QAbstractButton *b = qobject_cast<QFileDialog *>(box->parentWidget()) && box->button(QMessageBox::Yes)
                                 ? box->button(QMessageBox::Yes)
                                 : box->defaultButton();
        if (!b && !box->buttons().isEmpty())
            b = box->buttons().first();
        if (b)
            QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
        return;
    }
    if (auto *dlg = qobject_cast<QFileDialog *>(modal)) {
        if (dlg->property("answered").toBool())
            return;
        dlg->setProperty("answered", true);
        // The same dialog may be shown again at once, before a poll sees it hidden.
        connect(dlg, &QDialog::finished, dlg, [dlg] { dlg->setProperty("answered", false); },
                Qt::SingleShotConnection);
        fileDialogTitles << dlg->windowTitle();
        const QString answer = fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
        if (answer.isEmpty()) {
            QMetaObject::invokeMethod(dlg, "reject", Qt::QueuedConnection);
        } else {
            dlg->selectFile(answer);
            // selectFile leaves the name box alone while it has the focus (a
            // dialog shown again): type the name there, as a user would.
            auto *name = dlg->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (name && name->hasFocus())
                name->setText(answer);
            QMetaObject::invokeMethod(dlg, "accept", Qt::QueuedConnection);
        }
    }
}

void runEventsFor(int ms)
{
    QElapsedTimer t;
    t.start();
    do
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    while (t.elapsed() < ms);
}

void runEventsPast(int ms)
{
    bool fired = false;
    QTimer past;
    past.setSingleShot(true);
    past.setTimerType(Qt::PreciseTimer);
    QObject::connect(&past, &QTimer::timeout, [&] { fired = true; });
    past.start(ms);
    while (!fired)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void runPendingEvents()
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

QString accessibleText(QObject *o, QAccessible::Text t)
{
    QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(o);
    return acc ? acc->text(t) : QStringLiteral("<no interface>");
}

QString accessibleLabels(QObject *o)
{
    QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(o);
    if (!acc)
        return QStringLiteral("<no interface>");
    QStringList names;
    for (const auto &relation : acc->relations(QAccessible::Label))
        names << relation.first->text(QAccessible::Name);
    return names.join(QLatin1Char('|'));
}
