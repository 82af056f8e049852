/*
 * Implements the pause dialog, a modal, centred window with no title-bar buttons. Resume, Escape
 * and endPause() all set m_closing before done(), and closeEvent accepts a close only when that
 * flag is set.
 */
#include "frame/paused.h"
#include "frame/submitUnit.h"
#include "platform/ui/guard.h"
#include "platform/ui/widgets/aled.h"
#include "platform/ui/widgets/drlabel.h"
#include "platform/ui/widgets/titlebar.h"

#include <QCloseEvent>
#include <QPushButton>

QPointer<TPause> Pause;

TPause::TPause(TForm1 *owner) : QDialog(owner), m_form(owner)
{
    setupUi(this);
    setupTitleBar(this, MarsCaption1, {}); // no title-bar buttons
    setModal(true);
    adjustSize();
    centreOnScreen(this);
    connectGuarded(BitBtn1, &QPushButton::clicked, this, &TPause::BitBtn1Click);
}

void TPause::BitBtn1Click()
{
    // m_form is a QPointer, so a main window that has already been destroyed is skipped rather
    // than touched.
    if (m_form) {
        m_form->statusl->setText(QStringLiteral("Attempting to Post Site"));
        m_form->Led->setOnColor(QColor(0, 255, 0));
    }
    endPause();
}

void TPause::endPause()
{
    m_closing = true;
    done(QDialog::Accepted);
}

void TPause::reject()
{
    // Escape resumes the run, as "Resume" does.
    runHandler([this] { BitBtn1Click(); });
}

void TPause::closeEvent(QCloseEvent *event)
{
    if (m_closing)
        event->accept();
    else
        event->ignore();
}
