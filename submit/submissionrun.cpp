// The submission run ("Submit!"): every listed site to every selected engine,
// with its display on the Submit page and the controls Pause, Skip and Cancel
// that run nested inside it.
#include "submit/submissionrun.h"
#include "frame/errorlogfile.h"
#include "frame/paused.h"
#include "frame/submitUnit.h"
#include "platform/base/datetext.h"
#include "platform/ui/dialogs.h"
#include "platform/base/exceptions.h"
#include "platform/ui/guard.h"
#include "platform/base/http.h"
#include "platform/ui/playerwave.h"
#include "platform/ui/sortedlist.h"
#include "platform/base/textfile.h"
#include "platform/ui/widgets/aled.h"
#include "platform/ui/widgets/drgauge.h"
#include "platform/ui/widgets/drlabel.h"
#include "platform/ui/widgets/mmledpanel.h"
#include "submit/enginerequest.h"
#include "submit/outcome.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

// The labels' text outside a run.
const QString kDots = QStringLiteral("..................................................");
const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kOrange(255, 128, 64);

// Lets window events run at the run's steps. Every request waits in an event
// loop of its own, so on a fast network the events have just been served:
// more often than once a millisecond would only cost time.
void letEventsRun()
{
    static QElapsedTimer sinceLast;
    if (sinceLast.isValid() && sinceLast.elapsed() < 1)
        return;
    QCoreApplication::processEvents();
    sinceLast.start();
}

// While a run is under way its display changes at every engine, which on a
// fast network is far more often than a screen can show. The controls take
// every value at once, but the window paints what changed at most every
// PaintIntervalMs: a paint asked for sooner waits for the next tick. Window
// events keep running meanwhile.
class PaintPacer : public QObject {
public:
    static constexpr int PaintIntervalMs = 100; // ten paints a second

    explicit PaintPacer(QWidget *window) : m_window(window)
    {
        m_window->installEventFilter(this);
        m_sinceLast.start();
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { releaseHeld(); });
        m_timer.start(PaintIntervalMs);
    }
    ~PaintPacer() override
    {
        m_timer.stop();
        if (m_window) {
            m_window->removeEventFilter(this);
            releaseHeld();
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || event->type() != QEvent::UpdateRequest || m_releasing)
            return false;
        if (m_sinceLast.elapsed() < PaintIntervalMs) {
            m_held = true; // painted at the next tick
            return true;
        }
        m_sinceLast.start();
        return false;
    }

private:
    void releaseHeld()
    {
        if (!m_held || !m_window)
            return;
        m_held = false;
        m_sinceLast.start();
        m_releasing = true;
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(m_window, &request);
        m_releasing = false;
    }

    QPointer<QWidget> m_window;
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    bool m_held = false;
    bool m_releasing = false;
};

} // namespace

// ---------------------------------------------------------------- the window's buttons

void TForm1::BitBtn1Click() { submissionRun->start(); }
void TForm1::pausebtnClick() { submissionRun->pause(); }
void TForm1::skipbtnClick() { submissionRun->skip(); }
void TForm1::BitBtn2Click() { submissionRun->cancel(); }
bool TForm1::runUnderWay() const { return submissionRun && submissionRun->underWay(); }

void TForm1::deleteindex()
{
    if (ListBox3->count() > 0)
        delete ListBox3->takeItem(0);
}

// ---------------------------------------------------------------- the run

SubmissionRun::SubmissionRun(TForm1 &form) : QObject(&form), f(form)
{
    setObjectName(QStringLiteral("submissionRun"));
}

void SubmissionRun::start()
{
    // One run at a time.
    if (m_underWay)
        return;
    m_underWay = true;
    struct RunFlag {
        SubmissionRun *run;
        ~RunFlag() { run->m_underWay = false; }
    } runFlag{this};
    // A close of the window meanwhile cancels the run; the window closes
    // once it has ended.
    LongActionScope scope(&f, [this] { stopForClose(); });
    const PaintPacer pacer(&f);
    try {
        run();
    } catch (const Exception &e) {
        if (!f.closePending())
            ShowErrorBox(e.message());
        setControls(false);
    } catch (const std::exception &e) {
        if (!f.closePending())
            ShowErrorBox(QString::fromLocal8Bit(e.what()));
        setControls(false);
    }
}

void SubmissionRun::run()
{
    begin();
    int categoryNumber = 0;
    const int siteCount = f.ListBox4->count();
    // The lists do not change during a run (every action that would change
    // them is refused); the bounds are checked all the same.
    for (int site = 0; site < siteCount && site < f.ListBox4->count(); ++site) {
        f.successlist->clear();
        f.failedlist->clear();
        f.skipflag = false;
        const QString siteAddress = f.ListBox4->item(site)->text();
        displaySiteStart(siteAddress);
        f.siteProfileHook(siteAddress);

        const int engineCount = f.ListBox2->count();
        for (int engine = 0; engine < engineCount && engine < f.ListBox2->count(); ++engine) {
            f.skipflag = false;
            f.currentengine = f.ListBox2->item(engine)->text();
            displayEngineStart();
            if (!submitToEngine(categoryNumber))
                return;
        }

        displaySiteEnd();
        if (stopTest())
            return;
        f.afterSiteHook();
    }
    end();
}

void SubmissionRun::begin()
{
    // Started by Import and AutoRun: its window goes now, and is released
    // once the handler that started the run has returned.
    if (f.autorunflag) {
        if (autobatch) {
            const QPointer<QWidget> window = autobatch;
            window->close();
            whenHandlersReturned([window] {
                if (window)
                    window->deleteLater();
            });
        }
        f.autorunflag = false;
    }
    ShowMessage(QStringLiteral("Make sure you have an internet connection established and then hit OK"));
    f.stopflag = false;
    f.skipflag = false;
    f.starttime = nowTimeText();
    setControls(true);
    displayRunStart();
    f.successlist->clear();
    f.failedlist->clear();
}

void SubmissionRun::end()
{
    displayRunEnd();
    if (!f.closePending())
        ShowMessage(QStringLiteral("Submission Complete."));
    f.endtime = nowTimeText();
    setControls(false);
    // A Cancel while the message was shown, or in the last after-site hook.
    if (f.stopflag) {
        displayCancelledEnd();
        setControls(false);
    }
}

bool SubmissionRun::submitToEngine(int &categoryNumber)
{
    // The data file is read where it is looked for; one that is there but
    // cannot be read raises its error here.
    const std::optional<QByteArray> content = readFileBytesIfExists(engineDataFilePath(f.basedir, f.currentengine));
    if (!content) {
        if (!f.closePending())
            ShowMessage(QStringLiteral("Data file for ") + f.currentengine + QStringLiteral(" missing."));
        setControls(false);
        return false;
    }
    const EngineRequest request = f.buildRequest(f.currentengine, categoryNumber, &*content);
    if (request.siteAddressEmpty) {
        setControls(false);
        return false;
    }
    if (stopTest())
        return false;
    return recordOutcome(request, sendRequest(request));
}

std::optional<QString> SubmissionRun::sendRequest(const EngineRequest &request)
{
    displayRequestStart();
    if (!f.HTTP1->WinsockLoaded())
        f.HTTP1->setWinsockLoaded(true);
    f.HTTP1->setURL(request.action);
    f.HTTP1->setContentType(QStringLiteral("application/x-www-form-urlencoded"));
    const bool post = request.method == QLatin1String("POST");
    const bool get = request.method == QLatin1String("GET");
    if (post)
        f.HTTP1->setBody(encodeText(request.fieldString));
    letEventsRun();
    std::optional<QString> failure;
    try {
        if (post)
            f.HTTP1->setAction(THTTP::httpPost);
        else if (get)
            f.HTTP1->setAction(THTTP::httpGet);
        else
            failure = unknownMethodError(request.method); // nothing is sent
        letEventsRun();
    } catch (const EHTTP &e) {
        failure = e.message();
    }
    return failure;
}

bool SubmissionRun::recordOutcome(const EngineRequest &request, const std::optional<QString> &failure)
{
    switch (decideOutcome(f.skipflag, failure)) {
    case SubmissionOutcome::Posted:
        addSorted(f.successlist, f.currentengine);
        displayPosted();
        break;
    case SubmissionOutcome::Skipped:
        appendSkipEntry(f.currentengine);
        displaySkipSeen();
        if (stopTest())
            return false;
        addSorted(f.failedlist, QStringLiteral("Skipped: ") + f.currentengine);
        displaySkipped();
        break;
    case SubmissionOutcome::Failed:
        appendFailureEntry(*failure, f.currentengine, request.homePage, request.method, request.action);
        addSorted(f.failedlist, f.currentengine);
        displayFailed();
        break;
    }
    return !stopTest();
}

bool SubmissionRun::stopTest()
{
    if (!f.stopflag)
        return false;
    displayCancelledEnd();
    setControls(false);
    return true;
}

void SubmissionRun::setControls(bool running)
{
    for (QWidget *w : {static_cast<QWidget *>(f.BitBtn1), static_cast<QWidget *>(f.Button1),
                       static_cast<QWidget *>(f.Button2), static_cast<QWidget *>(f.BitBtn5),
                       static_cast<QWidget *>(f.Button3), static_cast<QWidget *>(f.BitBtn3),
                       static_cast<QWidget *>(f.BitBtn13), static_cast<QWidget *>(f.BitBtn14)})
        w->setEnabled(!running);
    for (QWidget *w : {static_cast<QWidget *>(f.BitBtn2), static_cast<QWidget *>(f.skipbtn),
                       static_cast<QWidget *>(f.pausebtn)})
        w->setEnabled(running);
}

void SubmissionRun::stopForClose()
{
    f.stopflag = true;
    f.skipflag = true;
    f.HTTP1->setAction(THTTP::httpIdle);
    if (Pause)
        Pause->endPause();
}

// ---------------------------------------------------------------- controls

void SubmissionRun::pause()
{
    if (!underWay() || f.closePending() || Pause)
        return;
    f.Led->setOnColor(kOrange);
    f.statusl->setText(QStringLiteral("Paused"));
    runModalDialog(Pause, &f);
}

void SubmissionRun::skip()
{
    if (!underWay())
        return;
    f.skipflag = true;
    f.HTTP1->setAction(THTTP::httpIdle);
    f.stopAutoMail();
    letEventsRun();
}

void SubmissionRun::cancel()
{
    if (!underWay())
        return;
    f.HTTP1->setAction(THTTP::httpIdle);
    f.stopAutoMail();
    f.stopflag = true;
    f.skipflag = true;
    displayCancelledEnd();
    letEventsRun();
    ShowMessage(QStringLiteral("Current submission run is being cancelled.  This may take a moment."));
}

void SubmissionRun::playSound(QCheckBox *box, QLineEdit *fileEdit)
{
    if (f.closePending() || !box->isChecked())
        return;
    const QString file = fileEdit->text();
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    f.wave->setFileName(file);
    f.wave->Play();
}

// ---------------------------------------------------------------- display points

void SubmissionRun::displayRunStart()
{
    // The status texts change at every engine. With their labels' sizes held
    // (the window is not resizable), a new text repaints its label alone
    // instead of laying out, and repainting, the whole page again.
    for (QLabel *label : {static_cast<QLabel *>(f.statusl), f.beingsubmittedl, f.currentenginel})
        if (label->isVisible() && label->minimumSize() != label->maximumSize())
            label->setFixedSize(label->size());
    f.statusl->setText(QString());
    f.beingsubmittedl->setText(QString());
    f.currentenginel->setText(QString());
}

void SubmissionRun::displaySiteStart(const QString &siteAddress)
{
    const int engines = f.ListBox3->count();
    f.ProgressBar1->setMaximum(engines);
    f.ProgressBar2->setMaximum(engines);
    f.ProgressBar2->setValue(engines);
    f.ledn6->setValue(f.ProgressBar1->value());
    f.ledn7->setValue(f.ProgressBar2->value());
    f.beingsubmittedl->setText(siteAddress);
}

void SubmissionRun::displayEngineStart()
{
    f.currentenginel->setText(f.currentengine);
}

void SubmissionRun::displayRequestStart()
{
    f.Led->setOnColor(kGreen);
    f.Led->setActive(true);
    f.currentenginel->setText(f.currentengine);
    f.statusl->setText(QStringLiteral("Attempting to Post Site"));
    f.statusl->setBlinking(true);
}

void SubmissionRun::displayPosted()
{
    f.statusl->setBlinking(false);
    f.statusl->setText(QStringLiteral("Posted Site"));
    displayEngineDone(f.ledn2, f.ledn4, f.successlist, f.subwavchk, f.subwav);
}

void SubmissionRun::displaySkipSeen()
{
    letEventsRun();
    f.statusl->setBlinking(true);
    f.statusl->setText(QStringLiteral("Site Skipped"));
}

void SubmissionRun::displaySkipped()
{
    f.Led->setOnColor(kRed);
    f.Led->setActive(true);
    displayOutcomeCounts();
}

void SubmissionRun::displayFailed()
{
    letEventsRun();
    f.statusl->setBlinking(true);
    f.statusl->setText(QStringLiteral("Site Failed"));
    f.Led->setOnColor(kRed);
    f.Led->setActive(true);
    displayOutcomeCounts();
}

void SubmissionRun::displayOutcomeCounts()
{
    displayEngineDone(f.ledn3, f.ledn5, f.failedlist, f.failwavchk, f.failwav);
}

void SubmissionRun::displayEngineDone(TMMLEDPanel *count, TMMLEDPanel *countAgain, const QListWidget *list,
                               QCheckBox *soundBox, QLineEdit *soundFile)
{
    count->setValue(list->count());
    countAgain->setValue(list->count());
    f.ProgressBar1->setValue(f.ProgressBar1->value() + 1);
    f.ledn6->setValue(f.ProgressBar1->value());
    f.ProgressBar2->setValue(f.ProgressBar2->value() - 1);
    f.ledn7->setValue(f.ProgressBar2->value());
    f.deleteindex();
    f.ledn1->setValue(f.ListBox3->count());
    letEventsRun();
    playSound(soundBox, soundFile);
}

void SubmissionRun::displaySiteEnd()
{
    playSound(f.sitewavchk, f.sitewav);
    letEventsRun();
    letEventsRun();
    f.ProgressBar1->setValue(0);
    f.ProgressBar2->setValue(0);
    setEntries(f.ListBox3, entries(f.ListBox2), false);
    f.ledn7->setValue(0);
    f.Led->setActive(false);
}

void SubmissionRun::displayRunEnd()
{
    // A warning of the automatic e-mail may have turned the caption red.
    QPalette palette = f.sitestosubmitl->palette();
    palette.setColor(QPalette::WindowText, f.sitestosubmitl->parentWidget()->palette().color(QPalette::WindowText));
    f.sitestosubmitl->setPalette(palette);
    f.sitestosubmitl->setStyleSheet(QString());
    f.sitestosubmitl->setText(QStringLiteral("Sites to submit:"));
    f.statusl->setText(QStringLiteral("Complete"));
    f.beingsubmittedl->setText(kDots);
    f.currentenginel->setText(kDots);
    playSound(f.completewavchk, f.completewav);
    letEventsRun();
    f.Led->setActive(false);
}

void SubmissionRun::displayCancelledEnd()
{
    f.Led->setActive(false);
    f.statusl->setBlinking(false);
    f.beingsubmittedl->setText(kDots);
    f.currentenginel->setText(kDots);
    f.statusl->setText(QStringLiteral("Cancelled"));
    letEventsRun();
    f.ProgressBar1->setValue(0);
    f.ProgressBar2->setValue(0);
    f.ledn7->setValue(0);
}
