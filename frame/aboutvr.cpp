/*
 * Builds the About box and handles its three buttons. "Close" closes it, and the home-page button
 * points the owning main window's browser link at the maker's home page and opens it. "&Debug"
 * sets the owner's debugflag and opens a fresh HTTP Responses window. The box reads and writes the
 * owner's gourl, implementer and debugflag through m_form, so those must be in place before any
 * button is pressed.
 */
#include "frame/aboutvr.h"
#include "frame/debugform.h"
#include "frame/helpengine.h"
#include "frame/splash.h"
#include "frame/submitUnit.h"
#include "platform/ui/guard.h"
#include "platform/base/pvlurl.h"
#include "platform/base/version.h"
#include "platform/ui/widgets/titlebar.h"

#include <QStyle>

QPointer<TAbout> About;

TAbout::TAbout(TForm1 *owner) : QDialog(owner), m_form(owner)
{
    setupUi(this);
    Label1->setText(QStringLiteral("Vexlor(tm) Version " VEXLOR_VERSION));
    setWindowModality(Qt::WindowModal);
    setupTitleBar(this, MarsCaption1, {});
    Image1->setPixmap(picture());
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    // Fixed at the size hint only after the title bar and picture are set up, so the hint counts
    // them and the box cannot be resized.
    setFixedSize(sizeHint());
    connectGuarded(BitBtn1, &QPushButton::clicked, this, &TAbout::BitBtn1Click);
    connectGuarded(BitBtn2, &QPushButton::clicked, this, &TAbout::BitBtn2Click);
    connectGuarded(Button1, &QPushButton::clicked, this, &TAbout::Button1Click);
    BitBtn1->setFocus();
}

void TAbout::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred on every show, after the base class has shown it, rather than once in the
    // constructor.
    centreOnScreen(this);
    BitBtn1->setFocus();
}

// The top-left 265 x 89 part of the splash picture; a smaller splash picture gives a smaller copy.
QPixmap TAbout::picture() { return Tsplashfrm::picture().copy(0, 0, 265, 89); }

void TAbout::BitBtn1Click() { close(); }

void TAbout::BitBtn2Click()
{
    m_form->gourl->setUrl(makerHomePageAddress(m_form->implementer.makerHost));
    m_form->gourl->Open();
}

void TAbout::Button1Click()
{
    // The flag is set before the window exists. debugfrm moves to the new window, so only it
    // receives the trace from now on. Older windows stay open and stay listed for destroyAll.
    m_form->debugflag = true;
    auto *window = new Tdebugfrm();
    debugfrm = window;
    window->show();
}
