// Whole submission runs against the loopback HTTP peer: outcomes, lists,
// the error log, the display, the run controls, the early ends, closing the
// window during a run, and the guards that keep the lists still meanwhile.
#include "frame/errorlogfile.h"
#include "frame/paused.h"
#include "frame/submitUnit.h"
#include "platform/base/http.h"
#include "platform/ui/playerwave.h"
#include "platform/ui/sortedlist.h"
#include "platform/ui/widgets/aled.h"
#include "platform/ui/widgets/drgauge.h"
#include "platform/ui/widgets/drlabel.h"
#include "platform/ui/widgets/mmledpanel.h"
#include "tests/support/basefolder.h"
#include "tests/support/formdriver.h"
#include "tests/support/httprecord.h"
#include "tests/support/uidriver.h"
#include "tests/support/qtry.h"

#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>
#include <gtest/gtest.h>

namespace {

// The first message box of every run in these tests; it is answered before any request is sent.
const QString kMakeSure = QStringLiteral("Make sure you have an internet connection established and then hit OK");
// The last message box of a run that reaches its end.
const QString kComplete = QStringLiteral("Submission Complete.");
// What the site and engine labels show once a run has ended or been cancelled.
const QString kDots = QStringLiteral("..................................................");
// The line written before each entry of the error log.
const QByteArray kRule = "=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-";

// A route flagged to hold. The tests use it where a request must stay unanswered until the run
// ends it by timeout, skip, cancel or close.
QJsonObject held(const QString &path)
{
    QJsonObject r = route(path);
    r.insert(QStringLiteral("hold"), true);
    return r;
}

// Runs `step` every few milliseconds (also inside the run's nested waits)
// until it returns true.
class Poller {
public:
    explicit Poller(std::function<bool()> step) : m_step(std::move(step))
    {
        // The timer is the sender of this signal, so the connection ends with the Poller.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The step may wait in a dialog of its own, where the timer fires again.
            if (m_done || m_inStep)
                return;
            m_inStep = true;
            const bool finished = m_step();
            m_inStep = false;
            // Once the step returns true, it is never run again.
            if (finished) {
                m_done = true;
                m_timer.stop();
            }
        });
        // The timer fires every 5 ms. Modal dialogs and the run's nested waits keep dispatching
        // timers, so the step still runs there.
        m_timer.start(5);
    }
    bool done() const { return m_done; }

private:
    std::function<bool()> m_step;
    QTimer m_timer;
    bool m_done = false;
    bool m_inStep = false;
};

// Calls `shown` as each message box shows.
class OnBoxShown : public QObject {
public:
    // The filter is installed on the application, so it sees the Show events of every widget,
    // including boxes opened inside a run. The destructor removes it again.
    explicit OnBoxShown(std::function<void()> shown) : m_shown(std::move(shown)) { qApp->installEventFilter(this); }
    ~OnBoxShown() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox *>(watched))
            m_shown();
        // Returning false passes every event on, so the box still shows.
        return false;
    }

private:
    std::function<void()> m_shown;
};

// Counts the paints of a label while it shows a given text.
class PaintWatch : public QObject {
public:
    // The filter is installed on this one label only.
    PaintWatch(QLabel *label, const QString &text) : m_label(label), m_text(text) { label->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A paint counts only while the label holds the text, which shows the text reached the
        // screen and was not merely set.
        if (event->type() == QEvent::Paint && m_label->text() == m_text)
            ++count;
        return false;
    }

private:
    QLabel *m_label;
    QString m_text;
};

// Each test gets a fresh base folder, its own peer, and a DialogAnswerer that answers and records
// the run's message boxes.
class RunTest : public ::testing::Test {
protected:
    TestBase base;
    QString routesFile = base.path(QStringLiteral("routes.json"));
    std::unique_ptr<TestPeer> peer;
    DialogAnswerer answers;
    // A QPointer, so TearDown's delete does nothing harmful when a test has already deleted the
    // window or the window deleted itself on close.
    QPointer<TForm1> form;

    void TearDown() override { delete form.data(); }

    void startPeer(const QJsonArray &routes)
    {
        // The routes file must exist before the peer starts with it.
        writeRoutes(routesFile, routes);
        peer = std::make_unique<TestPeer>(QStringLiteral("httpserver.py"), QStringList{QStringLiteral("--routes"), routesFile});
        // Port 0 means the peer did not start.
        ASSERT_NE(peer->port(), 0);
    }

    QString at(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(peer->port()).arg(path); }

    // An engine data file whose request goes to the peer's /<name>.
    void engine(const QString &name, const QString &method = QStringLiteral("POST"),
                const QString &extra = QStringLiteral("0"), bool homePage = true, QString action = QString())
    {
        // By default the request goes to /<name> on the peer; an action that is passed in
        // overrides this, as for the refused port.
        if (action.isEmpty())
            action = at(QLatin1Char('/') + name);
        QString text = QStringLiteral("[SITE]\r\nACTION=%1\r\nMETHOD=%2\r\n").arg(action, method);
        // The URL line is the home page that the error log shows; without it the log's URL line is
        // empty.
        if (homePage)
            text += QStringLiteral("URL=http://home.%1.example/\r\n").arg(name.toLower());
        // The u and t fields carry the site URL and the title, which is why the posted body reads
        // "u=...&t=Mine&". The extrafields value must be an integer; "abc" ends the run with an
        // error.
        text += QStringLiteral("\r\n[Fields]\r\nURL=u\r\nTITLE=t\r\n\r\n[ExtraFields]\r\nextrafields=%1\r\n").arg(extra);
        // Written as data/<name>.vrx. A listed engine with no such file ends the run with "Data
        // file for <name> missing."
        base.write("data/" + name.toUtf8() + ".vrx", text.toUtf8());
    }

    // Opens the main window with these selected engines and sites.
    void open(const QStringList &engines, const QStringList &sites,
              const QString &siteUrl = QStringLiteral("http://site.example/"))
    {
        // From here the fixture owns the window: TearDown or the test itself deletes it.
        form = openForm().release();
        // Added sorted, so requests follow name order whatever order the test gives.
        for (const QString &e : engines)
            addSorted(form->ListBox2, e);
        // ListBox3 gets the same entries. The tests watch its row removals, one per engine
        // outcome.
        setEntries(form->ListBox3, entries(form->ListBox2), false);
        for (const QString &s : sites)
            addSorted(form->ListBox4, s);
        // The site URL and the title are the values each engine request posts.
        form->url->setText(siteUrl);
        form->title->setText(QStringLiteral("Mine"));
        // Limits that only end a request the test does not end itself.
        form->HTTP1->setConnectTimeoutMs(kHangMs);
        form->HTTP1->setIdleTimeoutMs(kHangMs);
    }

    // The run goes on inside this click while answers closes its message boxes, so the checks that
    // follow see the run already ended.
    void submit() { form->BitBtn1->click(); }

    // A request is under way and the peer has received it.
    bool peerHoldsARequest() { return form->HTTP1->busy() && !recordedRequests(*peer, 0).isEmpty(); }

    // "METHOD target" of each request the peer recorded, once it has the number expected.
    QStringList paths(qsizetype expected)
    {
        QStringList out;
        for (const RecordedRequest &r : recordedRequests(*peer, expected))
            out << r.method() + QLatin1Char(' ') + r.target();
        return out;
    }

    // The run has given the controls back.
    void expectIdleControls()
    {
        // After a run, the start, list-editing and report buttons are enabled again.
        for (QWidget *w : {static_cast<QWidget *>(form->BitBtn1), static_cast<QWidget *>(form->Button1),
                           static_cast<QWidget *>(form->Button2), static_cast<QWidget *>(form->BitBtn5),
                           static_cast<QWidget *>(form->Button3), static_cast<QWidget *>(form->BitBtn3),
                           static_cast<QWidget *>(form->BitBtn13), static_cast<QWidget *>(form->BitBtn14)})
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        // The cancel, skip and pause buttons are disabled again.
        for (QWidget *w : {static_cast<QWidget *>(form->BitBtn2), static_cast<QWidget *>(form->skipbtn),
                           static_cast<QWidget *>(form->pausebtn)})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_FALSE(form->runUnderWay());
    }
};

// What the display showed at one moment of the run.
struct Shot {
    // The values of the LED number panels, in shoot's order: ledn6, ledn7, ledn2, ledn3, ledn1.
    int completed, remaining, success, failure, toSubmit;
    QString status;
    bool blinking;
    QColor led;
    bool ledOn;
    QString site, engine;
    bool submitEnabled, cancelEnabled, reportEnabled;
    // What a screen reader reads of the status labels and the light: their names.
    QString statusSays, ledSays, siteSays, engineSays;
};

Shot shoot(TForm1 *f)
{
    // Positional brace initialisation: the values must stay in Shot's field order.
    return {f->ledn6->value(), f->ledn7->value(), f->ledn2->value(), f->ledn3->value(), f->ledn1->value(),
            f->statusl->text(), f->statusl->blinking(), f->Led->onColor(), f->Led->isActive(),
            f->beingsubmittedl->text(), f->currentenginel->text(), f->BitBtn1->isEnabled(),
            f->BitBtn2->isEnabled(), f->BitBtn13->isEnabled(), accessibleText(f->statusl, QAccessible::Name),
            accessibleText(f->Led, QAccessible::Name), accessibleText(f->beingsubmittedl, QAccessible::Name),
            accessibleText(f->currentenginel, QAccessible::Name)};
}

} // namespace

TEST_F(RunTest, ThreeEnginesAllPostedOnTwoSitesAndASecondRun)
{
    startPeer({route("/Alpha"), route("/Beta"), route("/Gamma")});
    for (const char *e : {"Alpha", "Beta", "Gamma"})
        engine(QString::fromLatin1(e));
    open({"Gamma", "Alpha", "Beta"}, {"http://two.example/", "http://one.example/"});
    // Sounds ticked whose files are missing: nothing plays, nothing is said.
    for (QCheckBox *b : {form->subwavchk, form->failwavchk, form->sitewavchk, form->completewavchk})
        b->setChecked(true);
    // The sound paths point at a file that does not exist.
    for (QLineEdit *e : {form->subwav, form->failwav, form->sitewav, form->completewav})
        e->setText(base.path(QStringLiteral("gone.wav")));
    EXPECT_FALSE(form->BitBtn13->isEnabled()); // report buttons wait for the first run

    QList<Shot> duringRequest, afterOutcome;
    // One shot as each request starts.
    QObject::connect(form->HTTP1, &THTTP::OnStartTransfer, form, [&] { duringRequest << shoot(form); });
    // One shot as each engine's outcome removes that engine from ListBox3.
    QObject::connect(form->ListBox3->model(), &QAbstractItemModel::rowsRemoved, form,
                     [&] { afterOutcome << shoot(form); });
    submit();

    // Only the opening and closing boxes appear; the missing sound files raise no message.
    EXPECT_EQ(answers.texts(), (QStringList{kMakeSure, kComplete}));
    // 2 sites × 3 engines = 6 requests, with the engine order repeated for each site.
    EXPECT_EQ(paths(6), (QStringList{"POST /Alpha", "POST /Beta", "POST /Gamma", "POST /Alpha", "POST /Beta",
                                    "POST /Gamma"}));
    const QList<RecordedRequest> requests = recordedRequests(*peer, 6);
    ASSERT_EQ(requests.size(), 6);
    // Form-encoded fields in file order, each followed by "&"; extrafields=0 adds no fields.
    EXPECT_EQ(requests[0].body, QByteArray("u=http%3A%2F%2Fsite.example%2F&t=Mine&"));
    EXPECT_EQ(requests[0].header(QStringLiteral("Content-Type")), QStringLiteral("application/x-www-form-urlencoded"));

    ASSERT_EQ(afterOutcome.size(), 6);
    ASSERT_EQ(duringRequest.size(), 6);
    // i % 3 is the engine's place within its site. For example, i = 4 is Beta on the second site,
    // with 2 completed, 1 remaining and 2 successes.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(afterOutcome[i].completed, i % 3 + 1) << i;
        EXPECT_EQ(afterOutcome[i].remaining, 2 - i % 3) << i;
        EXPECT_EQ(afterOutcome[i].success, i % 3 + 1) << i;
        EXPECT_EQ(afterOutcome[i].status, QStringLiteral("Posted Site"));
        EXPECT_FALSE(afterOutcome[i].blinking);
        EXPECT_EQ(afterOutcome[i].led, QColor(0, 255, 0));
        // The light still reads as blinking after an outcome, while the status text does not
        // blink.
        EXPECT_EQ(afterOutcome[i].ledSays, QStringLiteral("Request state light: on, green, blinking"));
        EXPECT_EQ(afterOutcome[i].statusSays, QStringLiteral("Posted Site"));
        EXPECT_FALSE(afterOutcome[i].submitEnabled);
        EXPECT_TRUE(afterOutcome[i].cancelEnabled);
        EXPECT_FALSE(afterOutcome[i].reportEnabled);
        EXPECT_EQ(duringRequest[i].status, QStringLiteral("Attempting to Post Site"));
        EXPECT_TRUE(duringRequest[i].blinking);
        EXPECT_TRUE(duringRequest[i].ledOn);
        EXPECT_EQ(duringRequest[i].statusSays, QStringLiteral("Attempting to Post Site"));
        // The sorted site list puts one.example first.
        EXPECT_EQ(duringRequest[i].site, i < 3 ? QStringLiteral("http://one.example/") : QStringLiteral("http://two.example/"));
    }
    EXPECT_EQ(duringRequest[1].engine, QStringLiteral("Beta"));
    EXPECT_EQ(duringRequest[1].engineSays, QStringLiteral("Beta"));
    EXPECT_EQ(duringRequest[1].siteSays, QStringLiteral("http://one.example/"));
    // The second site starts with the first one's success count still shown.
    EXPECT_EQ(duringRequest[3].success, 3);
    EXPECT_EQ(duringRequest[3].remaining, 3);

    // Three entries after six posts.
    EXPECT_EQ(listEntries(form->successlist), (QStringList{"Alpha", "Beta", "Gamma"}));
    EXPECT_TRUE(listEntries(form->failedlist).isEmpty());
    // At the end of the run, ListBox3 holds the same entries as ListBox2.
    EXPECT_EQ(listEntries(form->ListBox3), listEntries(form->ListBox2));
    EXPECT_EQ(form->statusl->text(), QStringLiteral("Complete"));
    EXPECT_EQ(form->beingsubmittedl->text(), kDots);
    EXPECT_EQ(form->currentenginel->text(), kDots);
    EXPECT_EQ(accessibleText(form->statusl, QAccessible::Name), QStringLiteral("Complete"));
    EXPECT_EQ(accessibleText(form->currentenginel, QAccessible::Name), kDots);
    EXPECT_EQ(accessibleText(form->Led, QAccessible::Name), QStringLiteral("Request state light: off"));
    EXPECT_FALSE(form->Led->isActive());
    EXPECT_EQ(form->ProgressBar1->value(), 0);
    EXPECT_EQ(form->ProgressBar2->value(), 0);
    // The maximum of this bar is the engine count.
    EXPECT_EQ(form->ProgressBar2->maximum(), 3);
    EXPECT_EQ(form->ledn7->value(), 0);
    EXPECT_EQ(form->ledn6->value(), 3); // not reset at the site end
    EXPECT_EQ(form->ledn1->value(), 0); // set at the outcomes only
    EXPECT_EQ(form->sitestosubmitl->text(), QStringLiteral("Sites to submit:"));
    EXPECT_FALSE(form->starttime.isEmpty());
    EXPECT_FALSE(form->endtime.isEmpty());
    expectIdleControls();

    // A second run: fresh lists, the counters as the first run left them.
    duringRequest.clear();
    QStringList successAtFirstRequest;
    // Records the success list once, at the first request of the second run; "x" with nothing
    // after it means the list was empty at that moment.
    QObject::connect(form->HTTP1, &THTTP::OnStartTransfer, form, [&] {
        if (successAtFirstRequest.isEmpty())
            successAtFirstRequest << QStringLiteral("x") + entries(form->successlist).join(QLatin1Char(','));
    });
    // Only one site this time.
    form->ListBox4->clear();
    addSorted(form->ListBox4, QStringLiteral("http://one.example/"));
    submit();
    ASSERT_FALSE(duringRequest.isEmpty());
    // When the second run's first request starts, the success counter still shows the first run's
    // 3.
    EXPECT_EQ(duringRequest[0].success, 3);
    EXPECT_EQ(successAtFirstRequest, QStringList{"x"});
    EXPECT_EQ(listEntries(form->successlist), (QStringList{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(answers.texts(), (QStringList{kMakeSure, kComplete, kMakeSure, kComplete}));
}

TEST_F(RunTest, OutcomesOfEachAnswerAndTheErrorLog)
{
    struct Case {
        const char *engine;
        const char *status; // the peer's answer; null: none
        const char *method;
        // Whether the engine must end up in the success list.
        bool posted;
    } cases[] = {
        {"A200", "HTTP/1.0 200 OK", "POST", true},
        {"B302", "HTTP/1.0 302 Found", "POST", true},
        {"C302", "HTTP/1.0 302 Moved Temporarily", "POST", true},
        {"D302", "HTTP/1.0 302 Document Found", "POST", true},
        {"E302", "HTTP/1.0 302 Object Moved", "POST", false},
        {"F301", "HTTP/1.0 301 Moved Permanently", "POST", false},
        {"G404", "HTTP/1.0 404 Not Found", "POST", false},
        {"H500", "HTTP/1.0 500 Internal Server Error", "POST", false},
        {"IGet", "HTTP/1.0 200 OK", "GET", true},
        {"JPut", nullptr, "PUT", false},
        {"Last", "HTTP/1.0 404 Not Found", "POST", false},
    };
    QJsonArray routes;
    // An engine without a status gets no route.
    for (const Case &c : cases)
        if (c.status)
            routes.append(route(QLatin1Char('/') + QString::fromLatin1(c.engine), QString(), QString::fromLatin1(c.status)));
    startPeer(routes);
    QStringList engines;
    for (const Case &c : cases) {
        engine(QString::fromLatin1(c.engine), QString::fromLatin1(c.method));
        engines << QString::fromLatin1(c.engine);
    }
    // Without a home page, and on a port where nothing listens.
    engine(QStringLiteral("KRefused"), QStringLiteral("POST"), QStringLiteral("0"), false,
           QStringLiteral("http://127.0.0.1:1/add"));
    engines << QStringLiteral("KRefused");
    open(engines, {"http://one.example/"});
    // The log is compared line by line, starting from its header.
    clearErrorLog();
    submit();

    EXPECT_EQ(answers.texts(), (QStringList{kMakeSure, kComplete}));
    QStringList posted, failed;
    for (const Case &c : cases)
        (c.posted ? posted : failed) << QString::fromLatin1(c.engine);
    // The failed list is sorted, so KRefused is added first and the list sorted afterwards.
    failed << QStringLiteral("KRefused");
    sortEntries(failed);
    EXPECT_EQ(listEntries(form->successlist), posted);
    EXPECT_EQ(listEntries(form->failedlist), failed);
    // ledn3 and ledn5 both show the failure count.
    EXPECT_EQ(form->ledn3->value(), failed.size());
    EXPECT_EQ(form->ledn5->value(), failed.size());
    EXPECT_EQ(form->ledn2->value(), posted.size());
    // The GET engine requests the address alone; the PUT engine sends nothing.
    const QStringList sent = paths(10);
    // 12 engines minus the PUT engine, which sends nothing, and the refused one, which never
    // reaches the peer: 10 requests.
    EXPECT_EQ(sent.size(), 10);
    EXPECT_TRUE(sent.contains(QStringLiteral("GET /IGet")));
    EXPECT_FALSE(sent.join(QLatin1Char(' ')).contains(QStringLiteral("JPut")));
    for (const RecordedRequest &r : recordedRequests(*peer, 10)) {
        if (r.method() == QLatin1String("GET")) {
            EXPECT_TRUE(r.body.isEmpty());
        }
    }
    // The last engine failed: "Complete" still blinks.
    EXPECT_EQ(form->statusl->text(), QStringLiteral("Complete"));
    EXPECT_TRUE(form->statusl->blinking());

    // Each entry is five lines: the rule, the error with the site name, the home page, the method
    // and the action.
    auto failure = [&](const char *name, const QString &error, const QString &method = QStringLiteral("POST")) {
        const QString n = QString::fromLatin1(name);
        return QStringList{QString::fromLatin1(kRule), QStringLiteral("Error   : ") + error + QStringLiteral(" Site Name: ") + n,
                           QStringLiteral("URL     : http://home.") + n.toLower() + QStringLiteral(".example/"),
                           QStringLiteral("Method  : ") + method, QStringLiteral("Action  : ") + at(QLatin1Char('/') + n)};
    };
    QStringList expected{QStringLiteral("Vexlor Error Log...")};
    // An answer that gives a status yields code 151 followed by the status text; the unknown
    // method yields 153.
    expected << failure("E302", QStringLiteral("151: 302 Object Moved"))
             << failure("F301", QStringLiteral("151: 301 Moved Permanently"))
             << failure("G404", QStringLiteral("151: 404 Not Found"))
             << failure("H500", QStringLiteral("151: 500 Internal Server Error"))
             << failure("JPut", QStringLiteral("153: Unknown request method \"PUT\""), QStringLiteral("PUT"));
    const QStringList log = readErrorLog();
    // Five more lines each for KRefused and Last, which sort after JPut.
    ASSERT_EQ(log.size(), expected.size() + 10);
    EXPECT_EQ(log.mid(0, expected.size()), expected);
    // The refused connection: its error text comes from the network library.
    EXPECT_EQ(log[expected.size()], QString::fromLatin1(kRule));
    EXPECT_TRUE(log[expected.size() + 1].startsWith(QStringLiteral("Error   : 7: "))) << log[expected.size() + 1].toStdString();
    EXPECT_TRUE(log[expected.size() + 1].endsWith(QStringLiteral(" Site Name: KRefused")));
    EXPECT_EQ(log[expected.size() + 2], QStringLiteral("URL     : "));
    // The method line in between is not compared.
    EXPECT_EQ(log[expected.size() + 4], QStringLiteral("Action  : http://127.0.0.1:1/add"));
    EXPECT_EQ(log.mid(expected.size() + 5), failure("Last", QStringLiteral("151: 404 Not Found")));
}

TEST_F(RunTest, ATimedOutRequestFailsTheEngine)
{
    // Slow is held, while Next is answered at once.
    startPeer({held(QStringLiteral("/Slow")), route(QStringLiteral("/Next"))});
    engine(QStringLiteral("Slow"));
    engine(QStringLiteral("Next"));
    open({"Slow", "Next"}, {"http://one.example/"});
    // The short limit only for the held request: Next sorts first and is
    // answered at once, however busy the machine.
    QObject::connect(form->successlist->model(), &QAbstractItemModel::rowsInserted, form.data(),
                     [this] { form->HTTP1->setIdleTimeoutMs(300); });
    submit();
    EXPECT_EQ(listEntries(form->failedlist), QStringList{"Slow"});
    EXPECT_EQ(listEntries(form->successlist), QStringList{"Next"});
    // The limit set when Next was posted is still in place, and the connect limit is untouched.
    EXPECT_EQ(form->HTTP1->idleTimeoutMs(), 300);
    EXPECT_EQ(form->HTTP1->connectTimeoutMs(), kHangMs);
    // No error log: nothing is written, nothing is said.
    EXPECT_FALSE(base.exists("error.log"));
    EXPECT_EQ(answers.texts(), (QStringList{kMakeSure, kComplete}));
}

TEST_F(RunTest, SkipDuringAHeldRequest)
{
    startPeer({held(QStringLiteral("/Held")), route(QStringLiteral("/Next"))});
    engine(QStringLiteral("Held"));
    engine(QStringLiteral("Next"));
    open({"Held", "Next"}, {"http://one.example/"});
    clearErrorLog();
    // The run's display is painted while the request waits.
    form->PageControl1->setCurrentWidget(form->TabSheet3);
    PaintWatch statusPaints(form->statusl, QStringLiteral("Attempting to Post Site"));
    Poller user([&] {
        // Waits until the peer holds the request, the current engine is Held, and the status text
        // has been painted at least once.
        if (!peerHoldsARequest() || form->currentengine != QLatin1String("Held") || statusPaints.count == 0)
            return false;
        form->skipbtn->click();
        return true;
    });
    QList<Shot> afterOutcome;
    QObject::connect(form->ListBox3->model(), &QAbstractItemModel::rowsRemoved, form,
                     [&] { afterOutcome << shoot(form); });
    submit();
    EXPECT_TRUE(user.done());
    // A skipped engine goes into the failed list with a "Skipped: " prefix.
    EXPECT_EQ(listEntries(form->failedlist), QStringList{"Skipped: Held"});
    EXPECT_EQ(listEntries(form->successlist), QStringList{"Next"});
    EXPECT_EQ(answers.texts(), (QStringList{kMakeSure, kComplete}));
    EXPECT_EQ(readErrorLog(), (QStringList{"Vexlor Error Log...", QString::fromLatin1(kRule), "User Skipped Engine: Held"}));
    // One outcome for Held, then one for Next.
    ASSERT_EQ(afterOutcome.size(), 2);
    EXPECT_EQ(afterOutcome[0].status, QStringLiteral("Site Skipped"));
    EXPECT_TRUE(afterOutcome[0].blinking);
    // A skip shows a red light; posted outcomes show green.
    EXPECT_EQ(afterOutcome[0].led, QColor(255, 0, 0));
    EXPECT_EQ(afterOutcome[0].ledSays, QStringLiteral("Request state light: on, red, blinking"));
    EXPECT_EQ(afterOutcome[0].statusSays, QStringLiteral("Site Skipped"));
    EXPECT_EQ(afterOutcome[0].failure, 1);
    EXPECT_EQ(afterOutcome[0].completed, 1);
    EXPECT_EQ(afterOutcome[1].status, QStringLiteral("Posted Site"));
    EXPECT_EQ(form->ledn3->value(), 1);
}

TEST_F(RunTest, CancelDuringAHeldRequestThenRunAgain)
{
    startPeer({held(QStringLiteral("/Held")), route(QStringLiteral("/Next"))});
    engine(QStringLiteral("Held"));
    engine(QStringLiteral("Next"));
    // Two sites, so the cancel must also keep the second site from being sent.
    open({"Held", "Next"}, {"http://one.example/", "http://two.example/"});
    clearErrorLog();
    Poller user([&] {
        if (!peerHoldsARequest())
            return false;
        // BitBtn2 cancels the run while the request is held.
        form->BitBtn2->click();
        return true;
    });
    submit();
    // The cancel message takes the place of kComplete.
    EXPECT_EQ(answers.texts(),
              (QStringList{kMakeSure, QStringLiteral("Current submission run is being cancelled.  This may take a moment.")}));
    // Only one request was sent: neither Next nor the second site.
    EXPECT_EQ(paths(1), QStringList{"POST /Held"});
    // Neither list gets the cancelled engine, though the log names it as skipped.
    EXPECT_TRUE(listEntries(form->successlist).isEmpty());
    EXPECT_TRUE(listEntries(form->failedlist).isEmpty());
    EXPECT_EQ(readErrorLog(), (QStringList{"Vexlor Error Log...", QString::fromLatin1(kRule), "User Skipped Engine: Held"}));
    EXPECT_EQ(form->statusl->text(), QStringLiteral("Cancelled"));
    EXPECT_EQ(accessibleText(form->statusl, QAccessible::Name), QStringLiteral("Cancelled"));
    EXPECT_EQ(accessibleLabels(form->statusl), QStringLiteral("Submisstion Status:"));
    EXPECT_FALSE(form->statusl->blinking());
    EXPECT_FALSE(form->Led->isActive());
    EXPECT_EQ(form->beingsubmittedl->text(), kDots);
    EXPECT_EQ(form->ProgressBar2->value(), 0);
    EXPECT_EQ(form->ledn7->value(), 0);
    // A cancelled run leaves no end time.
    EXPECT_TRUE(form->endtime.isEmpty());
    expectIdleControls();

    // The next run starts with cleared flags.
    writeRoutes(routesFile, {route(QStringLiteral("/Held")), route(QStringLiteral("/Next"))});
    submit();
    EXPECT_EQ(answers.texts().mid(2), (QStringList{kMakeSure, kComplete}));
    EXPECT_EQ(listEntries(form->successlist), (QStringList{"Held", "Next"}));
    EXPECT_EQ(form->statusl->text(), QStringLiteral("Complete"));
    // The stop flag left by the cancel has been cleared.
    EXPECT_FALSE(form->stopflag);
}

TEST_F(RunTest, PauseHoldsTheRunUntilResume)
{
    // "Resume" ends the pause, and so does Escape.
    for (const bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Escape" : "Resume");
        // Each pass starts its own peer and its own window.
        startPeer({route(QStringLiteral("/Slow")), route(QStringLiteral("/Tail"))});
        engine(QStringLiteral("Slow"));
        engine(QStringLiteral("Tail"));
        open({"Slow", "Tail"}, {"http://one.example/"});
        answers.boxes.clear();
        // Starts at -1, so the first poll that finds the pause window visible counts as tick 0.
        int pausedTicks = -1;
        bool checked = false;
        std::unique_ptr<Poller> inPause;
        // Pause is pressed while the first request waits, once the peer's
        // answer has begun to arrive.
        bool pressed = false;
        // Only the first transfer start presses pause.
        QObject::connect(form->HTTP1, &THTTP::OnStartTransfer, form, [&] {
            if (pressed)
                return;
            pressed = true;
            // The poller is made before the click, because the click waits in the modal pause
            // window and only timers run there.
            inPause = std::make_unique<Poller>([&] {
                if (!Pause || !Pause->isVisible())
                    return false;
                if (++pausedTicks == 0) {
                    EXPECT_EQ(form->statusl->text(), QStringLiteral("Paused"));
                    EXPECT_EQ(form->Led->onColor(), QColor(255, 128, 64));
                    EXPECT_EQ(accessibleText(form->Led, QAccessible::Name),
                              QStringLiteral("Request state light: on, orange, blinking"));
                    EXPECT_EQ(accessibleText(form->statusl, QAccessible::Name), QStringLiteral("Paused"));
                    EXPECT_EQ(Pause->windowTitle(), QStringLiteral("Vexlor Paused"));
                    EXPECT_EQ(Pause->Label1->text(),
                              QStringLiteral("The current submission run is paused.  Press 'Resume' to continue."));
                    EXPECT_TRUE(Pause->BitBtn1->isDefault());
                    EXPECT_FALSE(Pause->windowFlags() & Qt::WindowCloseButtonHint);
                    // The close is refused: at tick 20, further down, the window is still visible.
                    Pause->close(); // the window manager's close does not end the pause
                }
                // Window events run meanwhile (20 polls) and the run stays
                // where it was.
                if (pausedTicks < 20)
                    return false;
                EXPECT_TRUE(Pause->isVisible());
                EXPECT_TRUE(listEntries(form->successlist).isEmpty());
                EXPECT_EQ(form->currentengine, QStringLiteral("Slow"));
                if (byEscape)
                    QTest::keyClick(Pause->BitBtn1, Qt::Key_Escape);
                else
                    Pause->BitBtn1->click();
                // Right after the resume, the status text and the green light are back.
                EXPECT_EQ(form->statusl->text(), QStringLiteral("Attempting to Post Site"));
                EXPECT_EQ(form->Led->onColor(), QColor(0, 255, 0));
                checked = true;
                return true;
            });
            form->pausebtn->click(); // modal: returns on Resume
        });
        submit();
        EXPECT_TRUE(checked);
        // The pause window is gone once the run has ended.
        EXPECT_TRUE(Pause.isNull());
        EXPECT_EQ(listEntries(form->successlist), (QStringList{"Slow", "Tail"}));
        EXPECT_EQ(answers.texts(), (QStringList{kMakeSure, kComplete}));
        // Deleted so the next pass opens a fresh window; TearDown then finds a null pointer.
        delete form.data();
    }
}

TEST_F(RunTest, ClosingTheWindowDuringARequestCancelsTheRunThenCloses)
{
    for (const bool whilePaused : {false, true}) {
        SCOPED_TRACE(whilePaused ? "while paused" : "during the request");
        startPeer({held(QStringLiteral("/Held")), route(QStringLiteral("/Next"))});
        engine(QStringLiteral("Held"));
        engine(QStringLiteral("Next"));
        open({"Held", "Next"}, {"http://one.example/"});
        // The window is deleted on close, so form becomes null once it finally closes.
        form->setAttribute(Qt::WA_DeleteOnClose);
        answers.boxes.clear();
        bool closeRefused = false;
        std::unique_ptr<Poller> inPause;
        Poller user([&] {
            if (!peerHoldsARequest())
                return false;
            if (!whilePaused) {
                // A close during a run returns false; the run is cancelled instead, and the window
                // then closes on its own.
                closeRefused = !form->close();
                return true;
            }
            // In the paused pass, the close is tried from inside the pause window's modal wait.
            inPause = std::make_unique<Poller>([&] {
                if (!Pause || !Pause->isVisible())
                    return false;
                closeRefused = !form->close();
                return true;
            });
            form->pausebtn->click();
            return true;
        });
        // Queued, so the test reaches the wait below while the run goes on. With form as the
        // context, the call is dropped if the window is already gone.
        QTimer::singleShot(0, form, [f = form.data()] { f->BitBtn1->click(); });
        // Waits until the window has closed and been deleted.
        QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), kHangMs);
        EXPECT_TRUE(closeRefused);
        // No closing box follows: ending the run by a close shows nothing after the first box.
        EXPECT_EQ(answers.texts(), QStringList{kMakeSure});
        EXPECT_EQ(paths(1), QStringList{"POST /Held"});
        // On closing, the window saved the entered site, title included, to sites/last.vrx.
        EXPECT_TRUE(base.read("sites/last.vrx").contains("TITLE=Mine"));
        // Removed together with the peer, so the next pass starts from the same state.
        base.remove("sites/last.vrx");
        peer.reset();
    }
}

TEST_F(RunTest, EarlyEndsGiveTheControlsBack)
{
    startPeer({route(QStringLiteral("/Alpha"))});
    engine(QStringLiteral("Alpha"));
    // The extrafields value "abc" is not an integer.
    engine(QStringLiteral("Bad"), QStringLiteral("POST"), QStringLiteral("abc"));
    // There, but no file to read.
    ASSERT_TRUE(QDir().mkpath(base.path(QStringLiteral("data/Folder.vrx"))));
    const QString notAFile = QStringLiteral("Cannot read file \"%1\": it is not a regular file.")
                                 .arg(base.path(QStringLiteral("data/Folder.vrx")));
    // A data file far beyond any engine's (sparse: no disk, and refused unread).
    {
        QFile huge(base.path(QStringLiteral("data/Huge.vrx")));
        // resize makes a 3 GB file without writing its bytes; the run must refuse it by its size.
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(3LL * 1024 * 1024 * 1024));
    }
    const QString tooLarge = QStringLiteral("Cannot read file \"%1\": it is larger than 64 MB.")
                                 .arg(base.path(QStringLiteral("data/Huge.vrx")));
    struct Case {
        const char *second; // the engine after Alpha
        const char *siteUrl;
        QStringList messages;
        // The engines in the success list at the end.
        QStringList posted;
    } cases[] = {
        {"Gone", "http://site.example/", {kMakeSure, "Data file for Gone missing."}, {"Alpha"}},
        {"Bad", "http://site.example/", {kMakeSure, "'abc' is not a valid integer value"}, {"Alpha"}},
        {"Bad", "", {kMakeSure}, {}},
        {"Folder", "http://site.example/", {kMakeSure, notAFile}, {"Alpha"}},
        {"Huge", "http://site.example/", {kMakeSure, tooLarge}, {"Alpha"}},
    };
    // With an empty site URL the run ends before any request, and no box follows the first one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.second);
        // Two sites are listed, but the early end comes on the first, as beingsubmittedl shows.
        open({"Alpha", QString::fromLatin1(c.second)}, {"http://one.example/", "http://two.example/"},
             QString::fromLatin1(c.siteUrl));
        answers.boxes.clear();
        submit();
        EXPECT_EQ(answers.texts(), c.messages);
        EXPECT_EQ(listEntries(form->successlist), c.posted);
        expectIdleControls();
        // The display stays as the early end found it.
        EXPECT_NE(form->statusl->text(), QStringLiteral("Complete"));
        EXPECT_EQ(form->beingsubmittedl->text(), QStringLiteral("http://one.example/"));
        // A fresh window for each case; the engine files stay in place.
        delete form.data();
    }
    // The message boxes carry the program's own title.
    EXPECT_EQ(answers.boxes.value(0).title, QStringLiteral("Vexlor"));
}

TEST_F(RunTest, EmptyListsGoStraightToTheEnd)
{
    startPeer({route(QStringLiteral("/Alpha"))});
    engine(QStringLiteral("Alpha"));
    // No sites.
    open({"Alpha"}, {});
    submit();
    EXPECT_EQ(answers.texts(), (QStringList{kMakeSure, kComplete}));
    EXPECT_EQ(form->statusl->text(), QStringLiteral("Complete"));
    expectIdleControls();
    delete form.data();
    // No engines: each site from its start to its end.
    answers.boxes.clear();
    // No engines: each site is walked from its start to its end.
    open({}, {"http://one.example/", "http://two.example/"});
    submit();
    EXPECT_EQ(answers.texts(), (QStringList{kMakeSure, kComplete}));
    // No request reaches the peer.
    EXPECT_TRUE(paths(0).isEmpty());
    EXPECT_EQ(form->statusl->text(), QStringLiteral("Complete"));
}

TEST_F(RunTest, NothingChangesTheListsWhileARunWalksThem)
{
    startPeer({held(QStringLiteral("/Held")), route(QStringLiteral("/Next"))});
    engine(QStringLiteral("Held"));
    engine(QStringLiteral("Next"));
    // Three names are written so the list actions below have entries to act on.
    base.write("data/sites.vrx", "Held\r\nNext\r\nOther\r\n");
    open({"Held", "Next"}, {"http://one.example/"});
    bool tried = false;
    Poller user([&] {
        if (!peerHoldsARequest())
            return false;
        // Every action below that could change the engine list or the site list, switch pages or
        // start a run is tried while the request is held.
        EXPECT_TRUE(form->runUnderWay());
        const QStringList engines = entries(form->ListBox2), sites = entries(form->ListBox4);
        form->ListBox1->selectAll();
        form->Button1Click();
        form->ListBox1DblClick();
        form->Button2Click();
        form->BitBtn5Click();
        form->Button3Click();
        form->ListBox2->setCurrentRow(0);
        form->ListBox2DblClick();
        form->sitestosubmitcb->setEditText(QStringLiteral("http://added.example/"));
        form->siestosubmitaddbClick();
        form->ListBox4->item(0)->setSelected(true);
        form->sitestosubmitRemovebClick();
        form->url->setText(QStringLiteral("http://entered.example/"));
        form->TabSheet3Enter();
        // Neither the handler nor the button starts a second run: the message list below holds
        // only one kMakeSure.
        form->BitBtn1Click(); // a second run
        form->BitBtn1->click();
        EXPECT_EQ(entries(form->ListBox2), engines);
        EXPECT_EQ(entries(form->ListBox4), sites);
        // The page switch is undone, so the first tab is still shown.
        EXPECT_EQ(form->PageControl1->currentIndex(), 0);
        tried = true;
        // The skip ends the held request so the run can finish.
        form->skipbtn->click();
        return true;
    });
    submit();
    EXPECT_TRUE(tried);
    EXPECT_FALSE(form->runUnderWay());
    EXPECT_EQ(answers.texts(), (QStringList{kMakeSure, kComplete}));
    EXPECT_EQ(paths(2), (QStringList{"POST /Held", "POST /Next"}));
    // Afterwards the actions work again.
    form->Button3Click();
    EXPECT_TRUE(entries(form->ListBox2).isEmpty());
}

TEST_F(RunTest, AnAutoRunClosesTheImportWindowAndReleasesItAfterwards)
{
    startPeer({route(QStringLiteral("/Alpha"))});
    open({}, {});
    // A plain widget, shown as the import window.
    auto *import = new QWidget;
    import->show();
    // autobatch holds the window that the auto run must hide.
    autobatch = import;
    form->autorunflag = true;
    // Seen as the first message box shows (a poll could come only after the
    // run, once the window has been released).
    std::optional<bool> hiddenAtMessage;
    // Recorded once, when the first box (kMakeSure) shows.
    OnBoxShown watch([&] {
        if (!hiddenAtMessage)
            hiddenAtMessage = autobatch && !autobatch->isVisible();
    });
    submit();
    // The import window was already hidden when the first box showed.
    EXPECT_EQ(hiddenAtMessage, std::optional<bool>(true));
    // The run clears the auto-run flag.
    EXPECT_FALSE(form->autorunflag);
    // The window is released after the run, so the check waits for it instead of testing at once.
    QTRY_VERIFY(autobatch.isNull());
    EXPECT_EQ(answers.texts(), (QStringList{kMakeSure, kComplete}));

    // A window already gone is not touched.
    autobatch = new QWidget;
    // autobatch is now null, and the run must go on without it.
    delete autobatch.data();
    form->autorunflag = true;
    submit();
    EXPECT_FALSE(form->autorunflag);
}

TEST_F(RunTest, SoundsPlayAtTheirDisplayPoints)
{
    // Beta answers 500, so the failure sound plays once.
    startPeer({route(QStringLiteral("/Alpha")), route(QStringLiteral("/Beta"), QString(), QStringLiteral("HTTP/1.0 500 Oops"))});
    engine(QStringLiteral("Alpha"));
    engine(QStringLiteral("Beta"));
    open({"Alpha", "Beta"}, {"http://one.example/"});
    // 40 ms of silence, 8 kHz mono 8-bit.
    QByteArray rate(4, '\0'), size(4, '\0'), total(4, '\0');
    // The sample rate, the data size and the RIFF size are written little-endian, as the WAV
    // format requires.
    qToLittleEndian<quint32>(8000, rate.data());
    qToLittleEndian<quint32>(320, size.data());
    // The RIFF size counts everything after its own 8 bytes: "WAVE" is 4, the fmt chunk 24, the
    // data header 8, plus 320 samples.
    qToLittleEndian<quint32>(4 + 24 + 8 + 320, total.data());
    // The rate appears twice, once as the sample rate and once as bytes per second; the two are
    // equal for one channel of 8 bits. 320 bytes of 0x80, the 8-bit midpoint, played at 8000 per
    // second last 40 ms.
    const QByteArray sound = "RIFF" + total + "WAVEfmt " + QByteArray("\x10\0\0\0\x01\0\x01\0", 8) + rate + rate
                             + QByteArray("\x01\0\x08\0", 4) + "data" + size + QByteArray(320, char(0x80));
    const struct {
        QCheckBox *box;
        QLineEdit *edit;
        const char *name;
    } sounds[] = {{form->subwavchk, form->subwav, "sub.wav"},
                  {form->failwavchk, form->failwav, "fail.wav"},
                  {form->sitewavchk, form->sitewav, "site.wav"},
                  {form->completewavchk, form->completewav, "complete.wav"}};
    for (const auto &s : sounds) {
        base.write(s.name, sound);
        s.box->setChecked(true);
        s.edit->setText(QString::fromLatin1(s.name)); // found in the current folder
    }
    // Playback is attempted as if a sound device were present; this is switched back after the
    // run.
    TPlayerWave::assumeSoundDevice(true);
    // Looked at whenever the event loop is about to wait, which it does at
    // least once while a sound plays.
    QStringList played;
    QObject listen;
    // Records each file name as it starts playing, and only once while the same name keeps
    // playing.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &listen, [&] {
        if (form->wave->playing() && (played.isEmpty() || played.last() != form->wave->FileName()))
            played << form->wave->FileName();
    });
    submit();
    TPlayerWave::assumeSoundDevice(false);
    // Alpha posted, Beta failed, the site ended and the run completed, with one sound for each, in
    // that order.
    EXPECT_EQ(played, (QStringList{"sub.wav", "fail.wav", "site.wav", "complete.wav"}));
    EXPECT_EQ(answers.texts(), (QStringList{kMakeSure, kComplete}));
}
