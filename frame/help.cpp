// The Help menu, F1 help, the About box and the trace of HTTP1's replies.
#include "frame/aboutvr.h"
#include "frame/debugform.h"
#include "frame/helpengine.h"
#include "frame/submitUnit.h"
#include "platform/ui/guard.h"
#include "platform/base/http.h"
#include "platform/base/pvlurl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStringDecoder>

namespace {

const QString kRule = QString(32, QLatin1Char('='));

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

// The reply being traced: one decoder across its pieces, so that a character
// split between two pieces comes out whole. HTTP1 carries one reply at a time.
struct ReplyTrace {
    QStringDecoder decoder;
    bool started = false; // the decoder belongs to the reply under way
};
ReplyTrace replyTrace;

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

void appendTrace(const QString &text)
{
    if (debugfrm)
        debugfrm->debuglist->appendPlainText(text);
}

} // namespace

void TForm1::wireHelpHandlers()
{
    connectGuarded(Help2, &QAction::triggered, this, &TForm1::Help2Click);
    connectGuarded(VexlorHomePage1, &QAction::triggered, this, &TForm1::VexlorHomePage1Click);
    connectGuarded(ZentrovaHomePage1, &QAction::triggered, this, &TForm1::ZentrovaHomePage1Click);
    connectGuarded(AboutVexlor1, &QAction::triggered, this, &TForm1::AboutVexlor1Click);

    // F1 in any window of the program, modal dialogs included.
    qApp->installEventFilter(new HelpKeyFilter(this));

    connectGuarded(HTTP1, &THTTP::OnStartTransfer, this, &TForm1::HTTP1StartTransfer);
    connectGuarded(HTTP1, &THTTP::OnTransfer, this,
                   [this](qint64 bytes, const QByteArray &text) { HTTP1Transfer(bytes, text); });
    connectGuarded(HTTP1, &THTTP::OnEndTransfer, this, &TForm1::HTTP1EndTransfer);

    // The trace windows go with the main window.
    connect(this, &QObject::destroyed, qApp, [] { Tdebugfrm::destroyAll(); });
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
    const QPointer<TAbout> box = new TAbout(this);
    About = box;
    box->exec();
    delete box.data();
}

void TForm1::HTTP1StartTransfer()
{
    if (!debugflag)
        return;
    replyTrace.started = false;
    appendTrace(kRule);
}

void TForm1::HTTP1Transfer(qint64 bytesTransferred, const QByteArray &text)
{
    Q_UNUSED(bytesTransferred);
    if (!debugflag)
        return;
    // The reply's encoding is taken from its first piece (byte-order mark or
    // the page's declared character set), UTF-8 otherwise.
    if (!replyTrace.started) {
        replyTrace.decoder = QStringDecoder::decoderForHtml(text);
        if (!replyTrace.decoder.isValid())
            replyTrace.decoder = QStringDecoder(QStringDecoder::Utf8);
        replyTrace.started = true;
    }
    QString piece = replyTrace.decoder.decode(text);
    piece.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    piece.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    appendTrace(piece);
}

void TForm1::HTTP1EndTransfer()
{
    if (!debugflag)
        return;
    replyTrace.started = false;
    appendTrace(QStringLiteral("DONE"));
    appendTrace(kRule);
}
