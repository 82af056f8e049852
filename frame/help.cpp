// The Help menu, F1 help and the About box.
#include "frame/aboutvr.h"
#include "frame/helpengine.h"
#include "frame/submitUnit.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "platform/base/pvlurl.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

// The help topic of a control: its own, or that of the nearest control
// around it that has one; 0 when none has.
int helpTopicOf(const QWidget *w)
{
    for (; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        bool ok = false;
        const int topic = w->property("helpTopic").toInt(&ok);
        if (ok && topic > 0)
            return topic;
    }
    return 0;
}

// Answers F1 wherever the focus is: the key goes to the focused control.
class HelpKeyFilter : public QObject {
public:
    explicit HelpKeyFilter(TForm1 *form) : QObject(form), m_form(form) { setObjectName(QStringLiteral("helpKey")); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
            return false;
        if (!key->isAutoRepeat())
            runHandler([this, w = static_cast<QWidget *>(watched)] { m_form->helpKeyPressed(w); });
        return true;
    }

private:
    TForm1 *m_form;
};

} // namespace

void TForm1::wireHelpHandlers()
{
    connectGuarded(Help2, &QAction::triggered, this, &TForm1::Help2Click);
    connectGuarded(VexlorHomePage1, &QAction::triggered, this, &TForm1::VexlorHomePage1Click);
    connectGuarded(ZentrovaHomePage1, &QAction::triggered, this, &TForm1::ZentrovaHomePage1Click);
    connectGuarded(AboutVexlor1, &QAction::triggered, this, &TForm1::AboutVexlor1Click);

    // F1 in any window of the program, modal dialogs included.
    qApp->installEventFilter(new HelpKeyFilter(this));
}

void TForm1::showHelpTopic(int topic)
{
    showHelp(gourl, basedir, qApp->property("helpFile").toString(), topic);
}

void TForm1::Help2Click() { showHelpTopic(0); }

void TForm1::helpKeyPressed(QWidget *control) { showHelpTopic(helpTopicOf(control)); }

void TForm1::VexlorHomePage1Click()
{
    gourl->setUrl(productHomePageAddress(implementer.makerHost));
    gourl->Open();
}

void TForm1::ZentrovaHomePage1Click()
{
    gourl->setUrl(makerHomePageAddress(implementer.makerHost));
    gourl->Open();
}

void TForm1::AboutVexlor1Click()
{
    runModalDialog(About, this);
}
