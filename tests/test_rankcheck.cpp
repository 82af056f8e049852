// Whole rank checks against the loopback HTTP peer: positions, paging,
// Yahoo's no-match, failures ending the check, depths, a second press, a
// close during a request, and a reply that arrives in pieces.
#include "frame/submitUnit.h"
#include "platform/ui/guard.h"
#include "platform/base/http.h"
#include "platform/ui/widgets/aled.h"
#include "platform/ui/widgets/mmledpanel.h"
#include "rank/resultscan.h"
#include "tests/support/basefolder.h"
#include "tests/support/formdriver.h"
#include "tests/support/httprecord.h"
#include "tests/support/uidriver.h"
#include "tests/support/qtry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Written as the HotBotToken setting in pointHostsAt and passed to every rankRequestAddress call
// here, so the targets built by the test match the requests the form sends.
const QString kToken = QStringLiteral("HB7X2K9Q0A1B2C3D4E5F60718293A4B5C6D7E8F9");
// The site the check looks for; resultPage puts it in the link at the chosen place.
const QString kSite = QStringLiteral("www.mysite.com");

// The three widgets of one engine's row: the tick box, whose text is the caption, the activity LED
// and the position digit.
struct Row {
    QCheckBox *box;
    TALed *led;
    TMMLEDPanel *digit;
};

Row row(TForm1 &f, RankEngine e)
{
    // Listed in enum order, so RankEngine(n) picks row n. An engine added to the enum needs its
    // row at the same position here.
    const Row rows[] = {{f.iscb, f.isled, f.isdigit},    {f.yhcb, f.yhled, f.yhdigit},
                        {f.avcb, f.avled, f.avdigit},    {f.aolcb, f.aolled, f.aoldigit},
                        {f.lycb, f.lyled, f.lydigit},    {f.excb, f.exled, f.exdigit},
                        {f.hbcb, f.hbled, f.hbdigit},    {f.wccb, f.wcled, f.wcdigit}};
    return rows[static_cast<int>(e)];
}

// A result page of `count` results in the engine's own markup, with the site
// at place `sitePlace` (0: not on the page).
QString resultPage(RankEngine e, int count, int sitePlace = 0)
{
    const RankEngineInfo &info = rankEngineInfo(e);
    QString page = QStringLiteral("<html><body>\r\n");
    // Places are 1-based: resultPage(e, 25, 1) puts the site in the first result, and sitePlace 0
    // leaves it out.
    for (int n = 1; n <= count; ++n) {
        const QString link = n == sitePlace ? QStringLiteral("http://") + kSite + QStringLiteral("/index.htm")
                                            : QStringLiteral("http://www.other%1.com/").arg(n);
        // Each result is the engine's marker from rankEngineInfo, a link, the engine's terminator
        // and some trailing text.
        page += QStringLiteral("<p>") + QLatin1String(info.marker) + QStringLiteral("<a href=\"") + link
                + QStringLiteral("\">Result</a>") + QLatin1String(info.terminator) + QStringLiteral("more\r\n");
    }
    return page + QStringLiteral("</body></html>\r\n");
}

// The path of an engine's requests.
QString enginePath(RankEngine e)
{
    // A request address with host h, start 0 and an empty phrase; only its path is used.
    const QString address = rankRequestAddress(rankEngineInfo(e), QStringLiteral("h"), 0, QString(), kToken);
    return address.mid(8).section(QLatin1Char('?'), 0, 0);
}

QJsonObject pageRoute(RankEngine e, const QString &queryPart, const QString &body,
                      const QString &status = QStringLiteral("HTTP/1.0 200 OK"))
{
    // query_contains narrows the route to requests whose query holds queryPart, which lets several
    // routes share one engine path.
    QJsonObject r = route(enginePath(e), body, status);
    r.insert(QStringLiteral("query_contains"), queryPart);
    return r;
}

// Every engine's path answered with an empty result page, after the routes
// the test gives.
QJsonArray withFallbacks(QJsonArray routes)
{
    // The seven engines listed each get a fallback route, appended after the routes the test
    // gives.
    for (RankEngine e : {RankEngine::Infoseek, RankEngine::Yahoo, RankEngine::AltaVista, RankEngine::Lycos,
                         RankEngine::Excite, RankEngine::HotBot, RankEngine::WebCrawler})
        routes.append(route(enginePath(e), QStringLiteral("<html>nothing found</html>")));
    return routes;
}

// start writes the routes, launches the loopback peer and opens the form aimed at it. Each test
// then ticks engines, calls rank, and reads the requests the peer received with newTargets.
class RankCheck : public ::testing::Test {
protected:
    void start(const QJsonArray &routes)
    {
        // Kept in the base folder so that setRoutes can rewrite the same file later.
        routesFile = base.path(QStringLiteral("routes.json"));
        writeRoutes(routesFile, withFallbacks(routes));
        peer = std::make_unique<TestPeer>(QStringLiteral("httpserver.py"), QStringList{QStringLiteral("--routes"), routesFile});
        // A zero port means the peer did not come up; the ASSERT returns from start at once.
        ASSERT_NE(peer->port(), 0);
        pointHostsAt(peer->port());
    }
    void pointHostsAt(int port)
    {
        for (int n = 1; n <= kRankEngineCount; ++n)
            base.setSetting(QStringLiteral("RankHost%1").arg(n), QStringLiteral("127.0.0.1:%1").arg(port),
                            QStringLiteral("hosts"));
        base.setSetting(QStringLiteral("HotBotToken"), kToken, QStringLiteral("hosts"));
        form = openForm();
        // Limits that only end a request the test does not end itself.
        form->HTTP2->setConnectTimeoutMs(kHangMs);
        form->HTTP2->setIdleTimeoutMs(kHangMs);
        // Progress captions as they stand while each page is received.
        QObject::connect(form->HTTP2, &THTTP::OnStartTransfer, form.get(), [this] {
            // Every row whose LED is active adds its caption, one entry per page received. The
            // connection lasts only as long as form.
            for (int n = 0; n < kRankEngineCount; ++n)
                if (row(*form, RankEngine(n)).led->isActive())
                    captions << row(*form, RankEngine(n)).box->text();
        });
    }
    // Rewrites the file the running peer was started with; the peer is not restarted.
    void setRoutes(const QJsonArray &routes) { writeRoutes(routesFile, withFallbacks(routes)); }
    void tick(std::initializer_list<RankEngine> engines)
    {
        // Unticks every engine first, so only the engines given take part.
        for (int n = 0; n < kRankEngineCount; ++n)
            row(*form, RankEngine(n)).box->setChecked(false);
        for (RankEngine e : engines)
            row(*form, e).box->setChecked(true);
    }
    void rank(const QString &depth, const QString &phrase = QStringLiteral("web site"))
    {
        // The depth goes in as typed text; DepthRules shows how odd values are taken.
        form->depthedit->setEditText(depth);
        form->sitetorankedit->setEditText(kSite);
        form->keyphraseedit->setText(phrase);
        // Captions are gathered for one check at a time.
        captions.clear();
        form->rankbtn->click(); // returns when the check is over
    }
    // The request targets the peer received since the last call, once it
    // has received the number expected.
    QStringList newTargets(qsizetype expected)
    {
        QStringList out;
        // Waits for seen + expected requests in total. A count that is too small leaves the later
        // requests for the next call.
        const auto all = recordedRequests(*peer, seen + expected);
        for (qsizetype n = seen; n < all.size(); ++n)
            out << all[n].target();
        // seen moves past everything recorded, including any requests beyond the count asked for.
        // newTargets(0) thus returns only what arrived since the last call, which is how tests
        // show that nothing more was asked.
        seen = all.size();
        return out;
    }
    static QString target(RankEngine e, int start, const QString &phrase = QStringLiteral("web+site"))
    {
        // Same host h and mid(8) as enginePath, but keeping path and query. The default phrase
        // web+site is the phrase as the form sends it, with spaces as plus signs.
        return rankRequestAddress(rankEngineInfo(e), QStringLiteral("h"), start, phrase, kToken).mid(8);
    }

    TestBase base;
    DialogAnswerer answers;
    QString routesFile;
    std::unique_ptr<TestPeer> peer;
    std::unique_ptr<TForm1> form;
    QStringList captions;
    qsizetype seen = 0;
};

} // namespace

TEST_F(RankCheck, PositionsOnEveryEngine)
{
    using E = RankEngine;
    // InfoSeek pages hold 25 results, Yahoo 50 and AltaVista 10. The site sits on InfoSeek's
    // second page at place 1, Yahoo's second at 3, AltaVista's page from start 30 at 7, and
    // HotBot's first at 2.
    start({
        pageRoute(E::Infoseek, QStringLiteral("st=1&"), resultPage(E::Infoseek, 25)),
        pageRoute(E::Infoseek, QStringLiteral("st=26&"), resultPage(E::Infoseek, 25, 1)),
        pageRoute(E::Yahoo, QStringLiteral("b=0"), resultPage(E::Yahoo, 50)),
        pageRoute(E::Yahoo, QStringLiteral("b=50"), resultPage(E::Yahoo, 50, 3)),
        pageRoute(E::AltaVista, QStringLiteral("navig30.x"), resultPage(E::AltaVista, 10, 7)),
        pageRoute(E::AltaVista, QStringLiteral("navig"), resultPage(E::AltaVista, 10)),
        pageRoute(E::AolNetFind, QStringLiteral("excite_netfind_us"), resultPage(E::AolNetFind, 50)),
        pageRoute(E::HotBot, QStringLiteral("MT="), resultPage(E::HotBot, 50, 2)),
    });
    // 99 in every digit shows each row being reset; engines that never find the site end at 0.
    for (int n = 0; n < kRankEngineCount; ++n)
        row(*form, RankEngine(n)).digit->setValue(99); // a check before
    tick({E::Infoseek, E::Yahoo, E::AltaVista, E::AolNetFind, E::Lycos, E::Excite, E::HotBot, E::WebCrawler});
    rank(QStringLiteral("100"));

    // InfoSeek 25 + 1 = 26, Yahoo 50 + 3 = 53, AltaVista 30 + 7 = 37, HotBot 2; the other engines
    // found nothing.
    const int positions[] = {26, 53, 37, 0, 0, 0, 2, 0};
    const char *finals[] = {"Checked InfoSeek", "Checked Yahoo",  "Checked Alta Vista", "Checked AOL Net Find",
                            "Checked Lycos",    "Checked Excite", "Checked Hot Bot",    "Checked Web Crawler"};
    for (int n = 0; n < kRankEngineCount; ++n) {
        const Row r = row(*form, RankEngine(n));
        EXPECT_EQ(r.digit->value(), positions[n]) << n;
        EXPECT_EQ(r.box->text(), QLatin1String(finals[n])) << n;
        EXPECT_FALSE(r.led->isActive()) << n;
    }
    // The phrase is written back with spaces as plus signs.
    EXPECT_EQ(form->keyphraseedit->text(), QStringLiteral("web+site"));
    EXPECT_TRUE(answers.boxes.isEmpty());

    // 17 requests, because no later page is asked once the site is found. InfoSeek stops after 2
    // of the 4 pages that a depth of 100 allows, AltaVista after 4 of 10 and HotBot after 1 of 2.
    // Each of the four engines that never find the site asks both of its pages: 2+2+4+2+2+2+1+2 =
    // 17.
    EXPECT_EQ(newTargets(17), (QStringList{
                                target(E::Infoseek, 0), target(E::Infoseek, 25), target(E::Yahoo, 0),
                                target(E::Yahoo, 50), target(E::AltaVista, 0), target(E::AltaVista, 10),
                                target(E::AltaVista, 20), target(E::AltaVista, 30), target(E::AolNetFind, 0),
                                target(E::AolNetFind, 50), target(E::Lycos, 0), target(E::Lycos, 50),
                                target(E::Excite, 0), target(E::Excite, 50), target(E::HotBot, 0),
                                target(E::WebCrawler, 0), target(E::WebCrawler, 50),
                            }));
    // Progress captions use shorter names for some engines than the final captions do.
    EXPECT_EQ(captions, (QStringList{
                            "Checking InfoSeek results 1 to 25", "Checking InfoSeek results 26 to 50",
                            "Checking Yahoo results 1 to 50", "Checking Yahoo results 51 to 100",
                            "Checking Alta Vista results 1 to 10", "Checking Alta Vista results 11 to 20",
                            "Checking Alta Vista results 21 to 30", "Checking Alta Vista results 31 to 40",
                            "Checking NetFind results 1 to 50", "Checking NetFind results 51 to 100",
                            "Checking Lycos results 1 to 50", "Checking Lycos results 51 to 100",
                            "Checking Excite results 1 to 50", "Checking Excite results 51 to 100",
                            "Checking Hot Bot results 1 to 50", "Checking WC results 1 to 50",
                            "Checking WC results 51 to 100",
                        }));

    // A second check sends the same phrase again.
    tick({E::Yahoo});
    // A depth of 50 gives one Yahoo page.
    form->depthedit->setEditText(QStringLiteral("50"));
    form->rankbtn->click();
    // The phrase is sent as web+site again, not encoded a second time.
    EXPECT_EQ(newTargets(1), QStringList{target(E::Yahoo, 0)});
    // The fallback's empty page gives 0 this time.
    EXPECT_EQ(form->yhdigit->value(), 0);
}

TEST_F(RankCheck, YahooNoMatchGoesOnToAltaVista)
{
    using E = RankEngine;
    start({});
    const struct {
        const char *status;
        int page; // start of the page that answers with it
        bool noMatch;
    } cases[] = {
        {"HTTP/1.0 302 Moved Temporarily", 0, true},
        {"HTTP/1.0 302 Found", 50, true},
        {"HTTP/1.0 302 Document Found", 0, true},
        {"HTTP/1.0 302 Redirect", 0, false},
        {"HTTP/1.0 302 found", 0, false},
    };
    // Only the three reason phrases marked true count as no match, compared exactly. "Redirect"
    // and the lowercase "found" act like any failed page and end the check.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        setRoutes({
            pageRoute(E::Yahoo, QStringLiteral("b=%1").arg(c.page), QString(), QLatin1String(c.status)),
            pageRoute(E::AltaVista, QStringLiteral("navig10.x"), resultPage(E::AltaVista, 10, 7)),
            pageRoute(E::HotBot, QStringLiteral("base=0"), resultPage(E::HotBot, 50, 1)),
        });
        // 12 shows whether the Yahoo digit is reset or kept.
        form->yhdigit->setValue(12);
        form->avdigit->setValue(0);
        tick({E::Yahoo, E::AltaVista, E::HotBot});
        // A depth of 60 allows Yahoo two pages of 50, so the 302 can come on the first page (start
        // 0) or the second (start 50).
        rank(QStringLiteral("60"));
        EXPECT_FALSE(form->yhled->isActive());
        if (c.noMatch) {
            EXPECT_EQ(form->yhcb->text(), QStringLiteral("No Match - See Alta Vista"));
            EXPECT_EQ(form->yhdigit->value(), 0);
            // AltaVista's route answers the page from start 10, with the site at place 7: 10 + 7 =
            // 17.
            EXPECT_EQ(form->avdigit->value(), 17);
            EXPECT_EQ(form->avcb->text(), QStringLiteral("Checked Alta Vista"));
            // HotBot's second page names the base of the first one.
            EXPECT_EQ(form->hbdigit->value(), 51);
            EXPECT_TRUE(captions.contains(QStringLiteral("Checking Hot Bot results 1 to 50")));
            // The second page's caption spells the engine name without a space.
            EXPECT_TRUE(captions.contains(QStringLiteral("Checking HotBot results 51 to 100")));
            // mid skips Yahoo's one or two requests. What remains is two AltaVista pages, stopped
            // by the find, and two HotBot pages.
            EXPECT_EQ(newTargets(c.page ? 6 : 5).mid(c.page ? 2 : 1),
                      (QStringList{target(E::AltaVista, 0), target(E::AltaVista, 10), target(E::HotBot, 0),
                                   target(E::HotBot, 50)}));
        } else {
            EXPECT_EQ(form->yhcb->text(), QStringLiteral("Unable to rank - Try Later"));
            // A failed page keeps the old digit.
            EXPECT_EQ(form->yhdigit->value(), 12);
            // Only Yahoo's request was made; AltaVista and HotBot are not asked.
            EXPECT_EQ(newTargets(1), QStringList{target(E::Yahoo, 0)});
        }
    }
    EXPECT_TRUE(answers.boxes.isEmpty());
}

TEST_F(RankCheck, FailedLaterPageEndsTheCheck)
{
    using E = RankEngine;
    start({});
    // "302 Found", a no-match for Yahoo, is a plain failure for this engine.
    for (const char *status : {"HTTP/1.0 500 Internal Server Error", "HTTP/1.0 302 Found"}) {
        SCOPED_TRACE(status);
        // Only Excite's page from start 50 fails; its first page gets the fallback.
        setRoutes({pageRoute(E::Excite, QStringLiteral("start=50"), QString(), QLatin1String(status))});
        // Values set before the check, to show what the failure leaves untouched.
        form->exdigit->setValue(7);
        form->hbdigit->setValue(8);
        form->wcdigit->setValue(9);
        form->hbcb->setText(QStringLiteral("Check Hot Bot"));
        form->wccb->setText(QStringLiteral("Check Web Crawler"));
        tick({E::Excite, E::HotBot, E::WebCrawler});
        rank(QStringLiteral("100"));
        // Excite's row ends with the failure caption, its LED off and its digit kept.
        EXPECT_EQ(form->excb->text(), QStringLiteral("Unable to rank - Try Later"));
        EXPECT_FALSE(form->exled->isActive());
        EXPECT_EQ(form->exdigit->value(), 7);
        // The engines after it are not queried.
        EXPECT_EQ(form->hbcb->text(), QStringLiteral("Check Hot Bot"));
        EXPECT_EQ(form->wccb->text(), QStringLiteral("Check Web Crawler"));
        EXPECT_EQ(form->hbdigit->value(), 8);
        EXPECT_EQ(form->wcdigit->value(), 9);
        // The first page and the failed second, and nothing after them.
        EXPECT_EQ(newTargets(2), (QStringList{target(E::Excite, 0), target(E::Excite, 50)}));
    }
    // An unreachable host ends the check the same way.
    form->implementer.rankHosts[0] = QStringLiteral("127.0.0.1:1");
    tick({E::Infoseek, E::Yahoo});
    form->isdigit->setValue(4);
    rank(QStringLiteral("50"));
    EXPECT_EQ(form->iscb->text(), QStringLiteral("Unable to rank - Try Later"));
    EXPECT_EQ(form->isdigit->value(), 4);
    // Nothing reached the peer, neither for the failed engine nor for the one after it.
    EXPECT_TRUE(newTargets(0).isEmpty());
    EXPECT_TRUE(answers.boxes.isEmpty());
}

TEST_F(RankCheck, APageTooLargeOrTooSlowFailsLikeAnyFailedPage)
{
    using E = RankEngine;
    // The limits the check gives its client.
    start({});
    EXPECT_EQ(form->HTTP2->maxBodyBytes(), 16 * 1024 * 1024);
    EXPECT_EQ(form->HTTP2->totalTimeoutMs(), 60000);
    // A drip stays within the time allowed without data; the whole page is
    // given less time here than the check's minute.
    form->HTTP2->setTotalTimeoutMs(1500);

    // Three replies for Yahoo's page from start 50: a body larger than the limit, a body that
    // never ends, and one that drips within the idle limit until the total limit ends it.
    const struct {
        const char *what;
        QJsonObject reply;
    } cases[] = {
        {"a body of 1 GB", {{"body_size", 1024.0 * 1024 * 1024}}},
        {"a body without end", {{"endless", true}}},
        {"a byte every 100 ms, without end", {{"endless", true}, {"drip_ms", 100}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QJsonObject r = pageRoute(E::Yahoo, QStringLiteral("b=50"), QString());
        // Merges the case's reply settings into the route.
        for (auto it = c.reply.begin(); it != c.reply.end(); ++it)
            r.insert(it.key(), it.value());
        // InfoSeek finds the site on its first page at place 3 and stops, so Yahoo's failed page
        // is the third request.
        setRoutes({r, pageRoute(E::Infoseek, QStringLiteral("st=1&"), resultPage(E::Infoseek, 25, 3))});
        form->yhdigit->setValue(7);
        form->avdigit->setValue(8);
        form->avcb->setText(QStringLiteral("Check Alta Vista"));
        tick({E::Infoseek, E::Yahoo, E::AltaVista});
        // Times the check to show that it ended well before the check's own one-minute total.
        QElapsedTimer t;
        t.start();
        rank(QStringLiteral("100"));
        EXPECT_LT(t.elapsed(), 60000); // the limits acted
        EXPECT_EQ(form->isdigit->value(), 3);
        EXPECT_EQ(form->yhcb->text(), QStringLiteral("Unable to rank - Try Later"));
        EXPECT_FALSE(form->yhled->isActive());
        EXPECT_EQ(form->yhdigit->value(), 7);
        // The check ends there, as after any failed page.
        EXPECT_EQ(form->avcb->text(), QStringLiteral("Check Alta Vista"));
        EXPECT_EQ(form->avdigit->value(), 8);
        // InfoSeek's single page, then Yahoo's first page answered by the fallback, then the
        // failed second.
        EXPECT_EQ(newTargets(3), (QStringList{target(E::Infoseek, 0), target(E::Yahoo, 0), target(E::Yahoo, 50)}));
    }
    EXPECT_TRUE(answers.boxes.isEmpty());
}

TEST_F(RankCheck, DepthRules)
{
    using E = RankEngine;
    start({});
    const struct {
        const char *depth;
        std::initializer_list<E> ticked;
        QStringList expected;
    } cases[] = {
        {"abc",
         {E::Infoseek, E::Yahoo, E::AltaVista},
         {target(E::Infoseek, 0), target(E::Infoseek, 25), target(E::Infoseek, 50), target(E::Infoseek, 75),
          target(E::Yahoo, 0), target(E::Yahoo, 50), target(E::AltaVista, 0), target(E::AltaVista, 10),
          target(E::AltaVista, 20), target(E::AltaVista, 30), target(E::AltaVista, 40), target(E::AltaVista, 50),
          target(E::AltaVista, 60), target(E::AltaVista, 70), target(E::AltaVista, 80), target(E::AltaVista, 90)}},
        {"900",
         {E::Yahoo},
         {target(E::Yahoo, 0), target(E::Yahoo, 50), target(E::Yahoo, 100), target(E::Yahoo, 150),
          target(E::Yahoo, 200), target(E::Yahoo, 250), target(E::Yahoo, 300), target(E::Yahoo, 350),
          target(E::Yahoo, 400), target(E::Yahoo, 450)}},
        {"0",
         {E::Infoseek, E::Yahoo, E::AltaVista, E::AolNetFind, E::Lycos, E::Excite, E::HotBot, E::WebCrawler},
         {target(E::AolNetFind, 0), target(E::Excite, 0), target(E::HotBot, 0)}},
        {"-50",
         {E::Infoseek, E::Yahoo, E::AltaVista, E::AolNetFind, E::Lycos, E::Excite, E::HotBot, E::WebCrawler},
         {target(E::AolNetFind, 0), target(E::Excite, 0), target(E::HotBot, 0)}},
    };
    // "abc" is taken as 100: 4 InfoSeek pages of 25, 2 Yahoo pages of 50 and 10 AltaVista pages of
    // 10. "900" gives Yahoo 10 pages, 500 results. "0" and "-50" still give one page each to
    // AolNetFind, Excite and HotBot, and none to the rest.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.depth);
        // Digits set to 5, so each ticked row has to show the reset to 0.
        for (int n = 0; n < kRankEngineCount; ++n)
            row(*form, RankEngine(n)).digit->setValue(5);
        tick(c.ticked);
        rank(QString::fromLatin1(c.depth));
        EXPECT_EQ(newTargets(c.expected.size()), c.expected);
        for (E e : c.ticked) {
            // Every ticked engine ends with its final caption, whether it was queried or not.
            EXPECT_EQ(row(*form, e).box->text(), QLatin1String(rankEngineInfo(e).finalCaption));
            EXPECT_EQ(row(*form, e).digit->value(), 0);
            EXPECT_FALSE(row(*form, e).led->isActive());
        }
        // The depth box keeps what was typed.
        EXPECT_EQ(form->depthedit->currentText(), QLatin1String(c.depth));
    }
    // Left by the last case, where HotBot's single page was the last one received.
    EXPECT_EQ(captions.last(), QStringLiteral("Checking Hot Bot results 1 to 50"));
    EXPECT_TRUE(answers.boxes.isEmpty());
}

TEST_F(RankCheck, NoEngineTickedOnlyWritesThePhraseBack)
{
    start({});
    tick({});
    form->isdigit->setValue(3);
    // Spaces become plus signs in the edit even when no engine is asked.
    rank(QStringLiteral("50"), QStringLiteral("three word phrase"));
    EXPECT_EQ(form->keyphraseedit->text(), QStringLiteral("three+word+phrase"));
    // No digit and no caption is touched.
    EXPECT_EQ(form->isdigit->value(), 3);
    EXPECT_EQ(form->iscb->text(), QStringLiteral("Check Infoseek"));
    EXPECT_TRUE(newTargets(0).isEmpty());
}

TEST_F(RankCheck, ASecondPressDuringACheckIsRefused)
{
    using E = RankEngine;
    start({pageRoute(E::Infoseek, QStringLiteral("st=1&"), resultPage(E::Infoseek, 25, 4))});
    tick({E::Infoseek});
    // Pressed again while the request waits, as its reply begins.
    bool pressedAgain = false;
    QString captionAfterPress;
    // A second handler on the same signal, alongside the caption recorder from pointHostsAt.
    QObject::connect(form->HTTP2, &THTTP::OnStartTransfer, form.get(), [&] {
        // busy() is true while a request is out; the flag makes the second press happen only once.
        if (form->HTTP2->busy() && !pressedAgain) {
            pressedAgain = true;
            form->rankbtn->click(); // returns at once, changing nothing
            // Read right after the refused press; the running check's caption is unchanged.
            captionAfterPress = form->iscb->text();
        }
    });
    rank(QStringLiteral("25"));
    EXPECT_TRUE(pressedAgain);
    EXPECT_EQ(captionAfterPress, QStringLiteral("Checking InfoSeek results 1 to 25"));
    EXPECT_EQ(form->isdigit->value(), 4);
    // A single request, so the second press started nothing.
    EXPECT_EQ(newTargets(1), QStringList{target(E::Infoseek, 0)});
    EXPECT_TRUE(answers.boxes.isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(RankCheck, CloseDuringARequestStopsTheCheckThenCloses)
{
    using E = RankEngine;
    // hold makes the peer keep the request unanswered, so the check is still waiting when the
    // close is asked.
    QJsonObject held = pageRoute(E::Infoseek, QStringLiteral("st=1&"), QString());
    held.insert(QStringLiteral("hold"), true);
    start({held});
    tick({E::Infoseek, E::Yahoo});
    form->depthedit->setEditText(QStringLiteral("50"));
    form->isdigit->setValue(6);
    // The form leaves the fixture's unique_ptr because WA_DeleteOnClose deletes it on close. The
    // QPointer turns null when that happens.
    QPointer<TForm1> f = form.release();
    f->setAttribute(Qt::WA_DeleteOnClose);

    // What the controls show when the window finally closes.
    struct Seen : QObject {
        QPointer<TForm1> form;
        QString caption;
        bool led = false;
        int digit = -1;
        // Records the row on the Close event, which the form receives once the put-off close takes
        // place. Returning false lets the event go on.
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Close && form) {
                caption = form->iscb->text();
                led = form->isled->isActive();
                digit = form->isdigit->value();
            }
            return false;
        }
    } atClose;
    atClose.form = f;
    f->installEventFilter(&atClose);

    // Queued, so that the click, which returns only when the check is over, runs inside the event
    // loop that QTRY spins below.
    QTimer::singleShot(0, f, [f] { f->rankbtn->click(); });
    bool closeAsked = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        // Once the peer holds the request.
        if (f && f->HTTP2->busy() && !closeAsked && !newTargets(0).isEmpty()) {
            closeAsked = true;
            EXPECT_FALSE(f->close()); // put off until the check has ended
        }
    });
    // Polls every 5 ms.
    user.start(5);
    // Waits until the form has been deleted, up to kHangMs.
    QTRY_VERIFY_WITH_TIMEOUT(f.isNull(), kHangMs);
    EXPECT_TRUE(closeAsked);
    // At close the row still shows the in-progress caption, the LED on and the old digit: the
    // check stopped without finishing the row.
    EXPECT_EQ(atClose.caption, QStringLiteral("Checking InfoSeek results 1 to 25"));
    EXPECT_TRUE(atClose.led);
    EXPECT_EQ(atClose.digit, 6);
    EXPECT_TRUE(answers.boxes.isEmpty());
    // Yahoo is not asked.
    EXPECT_TRUE(newTargets(0).isEmpty());
    // The test expects sites/last.vrx to exist once the form is gone.
    EXPECT_TRUE(base.exists(QStringLiteral("sites/last.vrx")));
}

TEST_F(RankCheck, ALinkSplitBetweenReplyPiecesIsFound)
{
    // A server of the test's own, so that the reply arrives in two pieces cut
    // in the middle of the site's address.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QPointer<QTcpSocket> conn;
    QByteArray request;
    const QByteArray first = "HTTP/1.0 200 OK\r\n\r\n<p>1%</b> http://www.other.com/ x <p>2%</b> http://www.my";
    const QByteArray second = "site.com/index.htm more</p>";
    // On each connection, the first piece is sent once the request headers have ended with a blank
    // line.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        conn = server.nextPendingConnection();
        QObject::connect(conn, &QTcpSocket::readyRead, [&] {
            request += conn->readAll();
            if (request.contains("\r\n\r\n"))
                conn->write(first);
        });
    });
    pointHostsAt(server.serverPort());
    int pieces = 0;
    // OnTransfer fires once per piece received. After the first, the rest is sent and the
    // connection closed, which ends an HTTP/1.0 body that has no length.
    QObject::connect(form->HTTP2, &THTTP::OnTransfer, form.get(), [&] {
        if (++pieces == 1 && conn) {
            conn->write(second);
            conn->disconnectFromHost();
        }
    });
    tick({RankEngine::Infoseek});
    rank(QStringLiteral("25"));
    // Exactly two pieces arrived, so the address really was split across reads.
    EXPECT_EQ(pieces, 2);
    // The site is the second result, place 2, found although its address spanned both pieces.
    EXPECT_EQ(form->isdigit->value(), 2);
    EXPECT_EQ(form->iscb->text(), QStringLiteral("Checked InfoSeek"));
    EXPECT_TRUE(answers.boxes.isEmpty());
}
