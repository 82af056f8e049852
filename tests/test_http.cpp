// The HTTP client against a recording loopback peer (tests/peers/httpserver.py).
#include "platform/base/exceptions.h"
#include "platform/base/datetext.h"
#include "platform/base/http.h"
#include "tests/support/httprecord.h"
#include "tests/support/peer.h"
#include "tests/support/qtprint.h"
#include "tests/support/waits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

namespace {

// What the client told its listeners, in order, while the log exists.
struct EventLog {
    QStringList order; // "start", "piece", "end"
    QByteArray body;
    QList<qint64> totals;
    QObject context; // ends the connections with the log

    explicit EventLog(THTTP &h)
    {
        QObject::connect(&h, &THTTP::OnStartTransfer, &context, [this] { order << QStringLiteral("start"); });
        QObject::connect(&h, &THTTP::OnTransfer, &context, [this](qint64 total, const QByteArray &piece) {
            order << QStringLiteral("piece");
            body += piece;
            totals << total;
        });
        QObject::connect(&h, &THTTP::OnEndTransfer, &context, [this] { order << QStringLiteral("end"); });
    }
};

// The EHTTP message of the action, or "no error".
QString failureOf(THTTP &h, THTTP::HttpAction action)
{
    try {
        h.setAction(action);
    } catch (const EHTTP &e) {
        return e.message();
    }
    return QStringLiteral("no error");
}

QString local(int port, const QString &path)
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
}

// A port on which nothing listens.
int closedPort()
{
    QTcpServer s;
    EXPECT_TRUE(s.listen(QHostAddress::LocalHost));
    const int port = s.serverPort();
    s.close();
    return port;
}

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
public:
    void set(const char *name, const QByteArray &value)
    {
        m_saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv(name, value);
    }
    ~EnvGuard()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->wasSet)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    struct Saved {
        const char *name;
        QByteArray value;
        bool wasSet;
    };
    std::vector<Saved> m_saved;
};

QByteArray letters(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char('a' + i % 26);
    return b;
}

// The order of the events with each run of pieces written once:
// "start piece end".
QString eventsOf(const EventLog &log)
{
    QStringList out;
    for (const QString &e : log.order) {
        if (out.isEmpty() || out.last() != e || e != QLatin1String("piece"))
            out << e;
    }
    return out.join(QLatin1Char(' '));
}

// A server of the test's own, for replies whose timing the test steers
// through events: it takes one connection and calls `onRequest` with it once
// the request's head has come.
class LocalServer {
public:
    explicit LocalServer(std::function<void(QTcpSocket *)> onRequest) : m_onRequest(std::move(onRequest))
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            conn = m_server.nextPendingConnection();
            QObject::connect(conn, &QTcpSocket::readyRead, [this] {
                m_request += conn->readAll();
                if (!m_answered && m_request.contains("\r\n\r\n")) {
                    m_answered = true;
                    m_onRequest(conn);
                }
            });
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }
    bool answered() const { return m_answered && conn; }
    QPointer<QTcpSocket> conn;

private:
    QTcpServer m_server;
    std::function<void(QTcpSocket *)> m_onRequest;
    QByteArray m_request;
    bool m_answered = false;
};

// The connection number the peer gave each request it recorded.
QList<int> connectionsOf(TestPeer &peer, qsizetype count)
{
    QList<int> out;
    for (const RecordedRequest &r : recordedRequests(peer, count))
        out << r.conn;
    return out;
}

} // namespace

TEST(Http, GetDeliversBodyInPiecesBetweenStartAndEnd)
{
    TestPeer peer(QStringLiteral("httpserver.py"));
    ASSERT_NE(peer.port(), 0);
    THTTP h;
    h.setWinsockLoaded(true);
    EXPECT_TRUE(h.WinsockLoaded());
    EventLog log(h);
    h.setURL(local(peer.port(), QStringLiteral("/body?size=200000&chunk=25000&delay=5")));
    h.setAction(THTTP::httpGet);
    EXPECT_FALSE(h.busy());

    ASSERT_GE(log.order.size(), 3) << log.order.join(' ').toStdString();
    EXPECT_EQ(log.order.first(), "start");
    EXPECT_EQ(log.order.last(), "end");
    EXPECT_EQ(log.order.count(QStringLiteral("start")), 1);
    EXPECT_EQ(log.order.count(QStringLiteral("end")), 1);
    EXPECT_EQ(log.body, letters(200000));
    qint64 sum = 0;
    for (qint64 t : log.totals) {
        EXPECT_GT(t, sum);
        sum = t;
    }
    EXPECT_EQ(sum, 200000);

    const QList<RecordedRequest> reqs = recordedRequests(peer, 1);
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(reqs[0].line, "GET /body?size=200000&chunk=25000&delay=5 HTTP/1.0");
    EXPECT_EQ(reqs[0].header(QStringLiteral("User-Agent")).value_or("none"), "devSoft's HTTP Component V1.0");
    EXPECT_FALSE(reqs[0].header(QStringLiteral("Content-Length")));
    EXPECT_FALSE(reqs[0].header(QStringLiteral("Content-Type")));
    EXPECT_FALSE(reqs[0].header(QStringLiteral("Expect")));
    EXPECT_TRUE(reqs[0].body.isEmpty());

    // The second part of a body is sent once the first one was delivered:
    // two pieces, each with the running total.
    LocalServer server([](QTcpSocket *conn) { conn->write("HTTP/1.0 200 OK\r\n\r\nfirst"); });
    QObject steer;
    QObject::connect(&h, &THTTP::OnTransfer, &steer, [&server](qint64 total) {
        if (total == 5 && server.conn) {
            server.conn->write("second");
            server.conn->disconnectFromHost();
        }
    });
    EventLog local(h);
    h.setURL(server.url());
    h.setAction(THTTP::httpGet);
    EXPECT_EQ(local.order, QStringList({"start", "piece", "piece", "end"}));
    EXPECT_EQ(local.totals, QList<qint64>({5, 11}));
    EXPECT_EQ(local.body, "firstsecond");
}

TEST(Http, ALargeBodyComesInBoundedPiecesAlsoWhileAHandlerWaits)
{
    // However fast 3 MB arrive, a piece carries 256 KB at most. The first
    // piece's handler waits in an event loop of its own until the whole body
    // has come: the transfer goes on meanwhile.
    TestPeer peer(QStringLiteral("httpserver.py"));
    ASSERT_NE(peer.port(), 0);
    THTTP h;
    EventLog log(h);
    qsizetype largest = 0;
    bool waited = false;
    QObject::connect(&h, &THTTP::OnTransfer, &h, [&](qint64, const QByteArray &piece) {
        largest = std::max(largest, piece.size());
        if (std::exchange(waited, true))
            return;
        QEventLoop inner;
        QObject::connect(&h, &THTTP::OnTransfer, &inner, [&] {
            if (log.body.size() == 3000000)
                inner.quit();
        });
        QTimer::singleShot(kHangMs, &inner, &QEventLoop::quit);
        if (log.body.size() < 3000000)
            inner.exec();
        EXPECT_EQ(log.body.size(), 3000000);
    });
    h.setURL(local(peer.port(), QStringLiteral("/body?size=3000000&chunk=1000000")));
    EXPECT_EQ(failureOf(h, THTTP::httpGet), "no error");
    EXPECT_EQ(log.body, letters(3000000));
    EXPECT_LE(largest, 256 * 1024);
    EXPECT_GE(log.totals.size(), 12);
    EXPECT_EQ(log.totals.last(), 3000000);
    EXPECT_EQ(log.order.count(QStringLiteral("end")), 1);
}

TEST(Http, PostSendsContentTypeLengthAndBody)
{
    TestPeer peer(QStringLiteral("httpserver.py"));
    ASSERT_NE(peer.port(), 0);
    THTTP h;
    EventLog log(h);
    const QByteArray body = "url=http%3A%2F%2Fexample.com%2F&email=a%40b.c&x=" + QByteArray(3000, 'z');
    h.setURL(local(peer.port(), QStringLiteral("/cgi-bin/add.cgi")));
    h.setContentType(QStringLiteral("application/x-www-form-urlencoded"));
    h.setBody(body);
    h.setAction(THTTP::httpPost);
    EXPECT_EQ(log.body, "OK /cgi-bin/add.cgi");

    const QList<RecordedRequest> reqs = recordedRequests(peer, 1);
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(reqs[0].line, "POST /cgi-bin/add.cgi HTTP/1.0");
    EXPECT_EQ(reqs[0].header(QStringLiteral("Content-Type")).value_or("none"), "application/x-www-form-urlencoded");
    EXPECT_EQ(reqs[0].header(QStringLiteral("Content-Length")).value_or("none"), QString::number(body.size()));
    EXPECT_EQ(reqs[0].header(QStringLiteral("User-Agent")).value_or("none"), "devSoft's HTTP Component V1.0");
    EXPECT_FALSE(reqs[0].header(QStringLiteral("Expect")));
    EXPECT_EQ(reqs[0].body, body);
}

TEST(Http, ALargePostBodyGoesOutWithoutStalling)
{
    // More than the socket's buffers take at once: the upload goes on as
    // the peer reads, however the first part was written. A stalled upload
    // would end with the idle time-out.
    TestPeer peer(QStringLiteral("httpserver.py"));
    ASSERT_NE(peer.port(), 0);
    THTTP h;
    EventLog log(h);
    h.setIdleTimeoutMs(20000);
    h.setURL(local(peer.port(), QStringLiteral("/cgi-bin/add.cgi")));
    const QByteArray body = letters(8 * 1024 * 1024);
    h.setBody(body);
    EXPECT_EQ(failureOf(h, THTTP::httpPost), "no error");
    EXPECT_EQ(log.body, "OK /cgi-bin/add.cgi");
    const QList<RecordedRequest> reqs = recordedRequests(peer, 1);
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_TRUE(reqs[0].body == body) << reqs[0].body.size() << " bytes arrived";
}

TEST(Http, AnUploadLongerThanTheIdleLimitGoesOnWhileTheServerReads)
{
    // The peer reads the body 16 KB at a time, 50 ms apart: 2 MB take longer
    // than the 5 seconds the client allows without data either way (a
    // limit that a peer held up by a busy machine stays well inside). Nothing
    // comes back meanwhile (and the socket's buffers may hold the whole
    // body at once); what counts is that the server takes the bytes. A
    // server that takes none of them leaves the request idle.
    TestPeer peer(QStringLiteral("httpserver.py"));
    ASSERT_NE(peer.port(), 0);
    const int size = 2 * 1024 * 1024;
    const struct {
        const char *path;
        const char *failure;
        const char *body;
    } cases[] = {
        {"/slowread?chunk=16384&ms=50", "no error", "read 2097152"},
        {"/noread", "28: No data received for 5 seconds", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        THTTP h;
        EventLog log(h);
        h.setIdleTimeoutMs(5000);
        h.setURL(local(peer.port(), QString::fromLatin1(c.path)));
        h.setBody(letters(size));
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(failureOf(h, THTTP::httpPost), QLatin1String(c.failure));
        EXPECT_EQ(log.body, QByteArray(c.body));
        // Past the limit either way (the slow reads alone take 6.4 s).
        EXPECT_GE(took.elapsed(), 5000);
    }
}

TEST(Http, StatusNotBeginningWith2FailsWithTheServersStatusText)
{
    TestPeer peer(QStringLiteral("httpserver.py"));
    ASSERT_NE(peer.port(), 0);
    const struct {
        const char *path;
        const char *message;
    } cases[] = {
        {"/status/302/Found", "151: 302 Found"},
        {"/status/302/Moved%20Temporarily", "151: 302 Moved Temporarily"},
        {"/status/302/Document%20Found", "151: 302 Document Found"},
        {"/status/302/Object%20Moved", "151: 302 Object Moved"},
        {"/status/302/Found?proto=HTTP/1.1", "151: 302 Found"},
        {"/status/301/Moved%20Permanently", "151: 301 Moved Permanently"},
        {"/status/404/Not%20Found", "151: 404 Not Found"},
        {"/status/500/Internal%20Server%20Error", "151: 500 Internal Server Error"},
        {"/status/302", "151: 302"},
        {"/status/204/No%20Content", "no error"},
        // Control characters of the reason become blanks; a long reason is cut.
        {"/status/404/Not%0DFound", "151: 404 Not Found"},
        {"/status/503/Busy%01%7F%1B[2J%09now", "151: 503 Busy   [2J now"},
    };
    int requests = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        THTTP h;
        EventLog log(h);
        h.setURL(local(peer.port(), QString::fromLatin1(c.path)));
        EXPECT_EQ(failureOf(h, THTTP::httpGet), QString::fromLatin1(c.message));
        ++requests;
        if (QByteArray(c.message).startsWith("151")) {
            EXPECT_TRUE(log.order.isEmpty()) << log.order.join(' ').toStdString();
        }
        // The Location header (pointing at this peer) is never followed.
        EXPECT_EQ(recordedRequests(peer, requests).size(), requests);
    }

    THTTP h;
    h.setURL(local(peer.port(), QStringLiteral("/status/500/") + QString(1000, QLatin1Char('x'))));
    EXPECT_EQ(failureOf(h, THTTP::httpGet), QStringLiteral("151: 500 ") + QString(196, QLatin1Char('x')));
}

TEST(Http, TransportFailuresCarryCodeAndText)
{
    THTTP h;
    EventLog log(h);
    h.setURL(local(closedPort(), QStringLiteral("/")));
    const QString refused = failureOf(h, THTTP::httpGet);
    EXPECT_TRUE(refused.startsWith(QLatin1String("7: "))) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QLatin1String("refused"), Qt::CaseInsensitive)) << refused.toStdString();

    h.setConnectTimeoutMs(kHangMs);
    h.setURL(QStringLiteral("http://no-such-host.invalid/"));
    const QString unknown = failureOf(h, THTTP::httpGet);
    EXPECT_TRUE(unknown.startsWith(QLatin1String("6: "))) << unknown.toStdString();
    EXPECT_TRUE(unknown.contains(QLatin1String("no-such-host.invalid"))) << unknown.toStdString();

    h.setAction(THTTP::httpResetHeaders);
    const QString noUrl = failureOf(h, THTTP::httpGet);
    EXPECT_TRUE(noUrl.startsWith(QLatin1String("3: "))) << noUrl.toStdString();
    EXPECT_TRUE(log.order.isEmpty());
    EXPECT_FALSE(h.busy());
}

TEST(Http, ProxyGetsTheFullAddressWithoutDefaultPort)
{
    TestPeer proxy(QStringLiteral("httpserver.py"));
    ASSERT_NE(proxy.port(), 0);
    EnvGuard env; // an exception list in the environment does not bypass the proxy
    env.set("no_proxy", "*");
    env.set("NO_PROXY", "*");
    THTTP h;
    EXPECT_EQ(h.ProxyPort(), 80);
    h.setProxyServer(QStringLiteral("127.0.0.1"));
    h.setProxyPort(uint16_t(proxy.port()));
    const struct {
        const char *url;
        const char *line;
    } cases[] = {
        {"http://vexlor.test/add?u=1", "GET http://vexlor.test/add?u=1 HTTP/1.0"},
        {"http://vexlor.test:80/port80", "GET http://vexlor.test/port80 HTTP/1.0"},
        {"http://vexlor.test:8080/other", "GET http://vexlor.test:8080/other HTTP/1.0"},
    };
    qsizetype sent = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        EventLog log(h);
        h.setURL(QString::fromLatin1(c.url));
        h.setAction(THTTP::httpGet);
        const QList<RecordedRequest> reqs = recordedRequests(proxy, ++sent);
        ASSERT_EQ(reqs.size(), sent);
        EXPECT_EQ(reqs.last().line, QString::fromLatin1(c.line));
        EXPECT_EQ(reqs.last().header(QStringLiteral("User-Agent")).value_or("none"),
                  "devSoft's HTTP Component V1.0");
        EXPECT_TRUE(log.body.startsWith("OK /"));
    }

    // A POST through the proxy carries its body as well.
    h.setURL(QStringLiteral("http://vexlor.test:81/post"));
    h.setContentType(QStringLiteral("application/x-www-form-urlencoded"));
    h.setBody("a=1");
    h.setAction(THTTP::httpPost);
    const QList<RecordedRequest> reqs = recordedRequests(proxy, 4);
    ASSERT_EQ(reqs.size(), 4);
    EXPECT_EQ(reqs.last().line, "POST http://vexlor.test:81/post HTTP/1.0");
    EXPECT_EQ(reqs.last().body, "a=1");
}

TEST(Http, EmptyProxyServerConnectsDirectlyWhateverTheEnvironment)
{
    TestPeer server(QStringLiteral("httpserver.py"));
    TestPeer proxy(QStringLiteral("httpserver.py"));
    ASSERT_NE(server.port(), 0);
    ASSERT_NE(proxy.port(), 0);
    EnvGuard env;
    const QByteArray envProxy = "http://127.0.0.1:" + QByteArray::number(closedPort());
    for (const char *name : {"http_proxy", "HTTP_PROXY", "ALL_PROXY", "all_proxy"})
        env.set(name, envProxy);

    THTTP h;
    h.setURL(local(server.port(), QStringLiteral("/direct")));
    h.setAction(THTTP::httpGet);
    // Through the proxy once, then the proxy text is emptied again.
    h.setProxyServer(QStringLiteral("127.0.0.1"));
    h.setProxyPort(uint16_t(proxy.port()));
    h.setAction(THTTP::httpGet);
    h.setProxyServer(QString());
    h.setAction(THTTP::httpGet);

    const QList<RecordedRequest> direct = recordedRequests(server, 2);
    ASSERT_EQ(direct.size(), 2);
    EXPECT_EQ(direct[0].line, "GET /direct HTTP/1.0");
    EXPECT_EQ(direct[1].line, "GET /direct HTTP/1.0");
    const QList<RecordedRequest> proxied = recordedRequests(proxy, 1);
    ASSERT_EQ(proxied.size(), 1);
    EXPECT_EQ(proxied[0].line, QStringLiteral("GET %1 HTTP/1.0").arg(local(server.port(), QStringLiteral("/direct"))));
}

TEST(Http, WindowEventsRunWhileARequestWaits)
{
    // The body comes only once a timer of the window has ticked five times
    // while the request waited.
    int ticks = 0;
    bool sent = false;
    LocalServer server([](QTcpSocket *conn) { conn->write("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n"); });
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks >= 5 && !sent && server.answered()) {
            sent = true;
            server.conn->write("late");
        }
    });
    timer.start(20);
    THTTP h;
    EventLog log(h);
    h.setURL(server.url());
    h.setAction(THTTP::httpGet);
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(log.body, "late");
    EXPECT_EQ(log.order, QStringList({"start", "piece", "end"}));
}

TEST(Http, IdleFromANestedHandlerAbortsTheRequestAtOnce)
{
    // The headers come at once, the body not for a minute: a handler of the
    // start aborts the request, which ends there and then (not at the idle
    // limit, whose message would differ).
    TestPeer peer(QStringLiteral("httpserver.py"));
    ASSERT_NE(peer.port(), 0);
    THTTP h;
    EventLog log(h);
    h.setIdleTimeoutMs(20000);
    h.setURL(local(peer.port(), QStringLiteral("/slow?ms=60000")));
    const QMetaObject::Connection abort =
        QObject::connect(&h, &THTTP::OnStartTransfer, &h, [&h] { h.setAction(THTTP::httpIdle); });
    EXPECT_EQ(failureOf(h, THTTP::httpGet), "42: Request aborted");
    // The headers had come, so the transfer had begun and is closed.
    EXPECT_EQ(log.order, QStringList({"start", "end"}));
    QObject::disconnect(abort);

    // The client is ready for the next request.
    log.order.clear();
    h.setURL(local(peer.port(), QStringLiteral("/next")));
    h.setAction(THTTP::httpGet);
    EXPECT_EQ(log.body, "OK /next");
    // Idle without a request does nothing.
    h.setAction(THTTP::httpIdle);
}

TEST(Http, HandlersMayStartRequestsRunEventLoopsAndAbort)
{
    TestPeer peer(QStringLiteral("httpserver.py"));
    ASSERT_NE(peer.port(), 0);
    const QString url = local(peer.port(), QStringLiteral("/body?size=60000&chunk=10000&delay=30"));

    // A handler that waits in an event loop of its own: the pieces keep
    // coming in order and the request completes.
    {
        THTTP h;
        EventLog log(h);
        bool waited = false;
        QString nested;
        QObject::connect(&h, &THTTP::OnTransfer, [&] {
            if (waited)
                return;
            waited = true;
            nested = failureOf(h, THTTP::httpGet); // still busy
            // The rest of the body is delivered while this loop runs.
            QEventLoop inner;
            QObject::connect(&h, &THTTP::OnTransfer, &inner, [&] {
                if (log.body.size() == 60000)
                    inner.quit();
            });
            QTimer::singleShot(kHangMs, &inner, &QEventLoop::quit);
            if (log.body.size() < 60000)
                inner.exec();
            EXPECT_EQ(log.body.size(), 60000);
        });
        h.setURL(url);
        h.setAction(THTTP::httpGet);
        EXPECT_TRUE(nested.startsWith(QLatin1String("152: "))) << nested.toStdString();
        EXPECT_EQ(log.body, letters(60000));
        EXPECT_EQ(log.order.first(), "start");
        EXPECT_EQ(log.order.last(), "end");
        EXPECT_EQ(log.order.count(QStringLiteral("end")), 1);
    }
    // A handler that aborts on the first piece: nothing more is delivered.
    {
        THTTP h;
        EventLog log(h);
        QObject::connect(&h, &THTTP::OnTransfer, [&] { h.setAction(THTTP::httpIdle); });
        h.setURL(url);
        EXPECT_EQ(failureOf(h, THTTP::httpGet), "42: Request aborted");
        EXPECT_EQ(log.order, QStringList({"start", "piece", "end"}));
    }
    EXPECT_EQ(recordedRequests(peer, 2).size(), 2);
}

TEST(Http, TimeOuts)
{
    TestPeer peer(QStringLiteral("httpserver.py"));
    ASSERT_NE(peer.port(), 0);
    THTTP h;
    EXPECT_EQ(h.connectTimeoutMs(), 30000);
    EXPECT_EQ(h.idleTimeoutMs(), 60000);
    EventLog log(h);
    QElapsedTimer t;

    // Each limit ends the request no sooner than it says; the upper bounds
    // only catch a limit that does not act at all.
    // Connected, but the server never answers.
    h.setIdleTimeoutMs(300);
    h.setURL(local(peer.port(), QStringLiteral("/silent")));
    t.start();
    EXPECT_EQ(failureOf(h, THTTP::httpGet), "28: No data received for 300 ms");
    EXPECT_GE(t.elapsed(), 250);
    EXPECT_LT(t.elapsed(), 20000);

    // Slow but steady data is no time-out, however long it takes: a byte
    // every 100 ms for longer than the limit, which a peer held up by a busy
    // machine stays well inside.
    h.setIdleTimeoutMs(5000);
    h.setURL(local(peer.port(), QStringLiteral("/body?size=60&chunk=1&delay=100")));
    t.start();
    h.setAction(THTTP::httpGet);
    EXPECT_GE(t.elapsed(), 5000);
    EXPECT_EQ(log.body, letters(60));
    EXPECT_EQ(eventsOf(log), "start piece end");

    // Data that keeps coming, but too slowly for the whole request's time.
    EXPECT_EQ(h.totalTimeoutMs(), 120000);
    h.setIdleTimeoutMs(60000);
    h.setTotalTimeoutMs(500);
    h.setURL(local(peer.port(), QStringLiteral("/body?size=100&chunk=1&delay=100")));
    log.order.clear();
    t.start();
    EXPECT_EQ(failureOf(h, THTTP::httpGet), "28: The request took longer than 500 ms");
    EXPECT_GE(t.elapsed(), 450);
    EXPECT_LT(t.elapsed(), 20000);
    EXPECT_EQ(eventsOf(log), "start piece end");
    h.setTotalTimeoutMs(0);

    // The connection attempt never completes.
    TestPeer stalled(QStringLiteral("httpserver.py"), {QStringLiteral("--full-backlog")});
    ASSERT_NE(stalled.port(), 0);
    h.setConnectTimeoutMs(300);
    h.setURL(local(stalled.port(), QStringLiteral("/")));
    log.order.clear();
    t.start();
    EXPECT_EQ(failureOf(h, THTTP::httpGet), "28: Connection timed out after 300 ms");
    EXPECT_GE(t.elapsed(), 250);
    EXPECT_LT(t.elapsed(), 20000);
    EXPECT_TRUE(log.order.isEmpty());
}

TEST(Http, ABodyLongerThanTheLimitFails)
{
    TestPeer peer(QStringLiteral("httpserver.py"));
    ASSERT_NE(peer.port(), 0);
    THTTP h;
    EXPECT_EQ(h.maxBodyBytes(), 16 * 1024 * 1024);
    h.setMaxBodyBytes(100000);
    const struct {
        int size;
        const char *failure;
    } cases[] = {
        {100000, "no error"},
        {100001, "63: The reply is larger than 100000 bytes"},
        {3000000, "63: The reply is larger than 100000 bytes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        EventLog log(h);
        h.setURL(local(peer.port(), QStringLiteral("/body?size=%1&chunk=4096").arg(c.size)));
        EXPECT_EQ(failureOf(h, THTTP::httpGet), QLatin1String(c.failure));
        // What came up to the limit is delivered, nothing beyond it.
        EXPECT_LE(log.body.size(), 100000);
        EXPECT_EQ(log.body, letters(int(log.body.size())));
        EXPECT_EQ(eventsOf(log), "start piece end");
    }
    // The client serves the next request as usual.
    h.setURL(local(peer.port(), QStringLiteral("/hello")));
    EventLog log(h);
    h.setAction(THTTP::httpGet);
    EXPECT_EQ(log.body, "OK /hello");
}

TEST(Http, ResetHeadersForgetsTheRequestButKeepsTheProxy)
{
    THTTP h;
    h.setURL(QStringLiteral("http://example.test/"));
    h.setContentType(QStringLiteral("text/plain"));
    h.setBody("x=1");
    h.setProxyServer(QStringLiteral("proxy.test"));
    h.setProxyPort(8080);
    h.setAction(THTTP::httpResetHeaders);
    EXPECT_TRUE(h.URL().isEmpty());
    EXPECT_TRUE(h.ContentType().isEmpty());
    EXPECT_TRUE(h.Body().isEmpty());
    EXPECT_EQ(h.ProxyServer(), "proxy.test");
    EXPECT_EQ(h.ProxyPort(), 8080);
}

TEST(Http, RepliesOfEveryShape)
{
    TestPeer peer(QStringLiteral("httpserver.py"));
    ASSERT_NE(peer.port(), 0);
    const struct {
        const char *path;
        const char *failure; // the whole message, or its code and ": " when it ends so
        const char *body;
        const char *events;
    } cases[] = {
        {"/chunked", "no error", "chunked body", "start piece end"},
        {"/unsized", "no error", "unsized body", "start piece end"},
        {"/continue", "no error", "after continue", "start piece end"},
        // Broken replies never pass for success.
        {"/continue-only", "52: ", "", ""},
        {"/cut-headers", "8: The reply ended within its headers (\"404 Not Found\")", "", ""},
        {"/switching", "151: 101 Switching Protocols", "", ""},
        {"/junk", "1: ", "", ""},
        {"/empty", "52: ", "", ""},
        {"/reset", "56: ", "", ""},
        // A body cut short: its pieces, then the end, then the failure.
        {"/cut-body", "18: ", "", "start piece end"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        THTTP h;
        EventLog log(h);
        h.setURL(local(peer.port(), QString::fromLatin1(c.path)));
        const QString failure = failureOf(h, THTTP::httpGet);
        const QString expected = QString::fromLatin1(c.failure);
        if (expected.endsWith(QLatin1String(": ")))
            EXPECT_TRUE(failure.startsWith(expected) && failure.size() > expected.size()) << failure.toStdString();
        else
            EXPECT_EQ(failure, expected);
        EXPECT_EQ(eventsOf(log), QString::fromLatin1(c.events));
        if (QByteArray(c.path) == "/cut-body")
            EXPECT_EQ(log.body, letters(300));
        else
            EXPECT_EQ(log.body, QByteArray(c.body));
        EXPECT_FALSE(h.busy());
    }
}

TEST(Http, EachRequestOnItsOwnConnection)
{
    // The peer keeps its connections open for more requests.
    TestPeer peer(QStringLiteral("httpserver.py"));
    TestPeer proxy(QStringLiteral("httpserver.py"));
    ASSERT_NE(peer.port(), 0);
    ASSERT_NE(proxy.port(), 0);
    THTTP h;
    EventLog log(h);
    h.setURL(local(peer.port(), QStringLiteral("/keepalive")));
    h.setAction(THTTP::httpGet);
    h.setAction(THTTP::httpGet);
    EXPECT_EQ(log.body, "kept 1kept 2");
    EXPECT_EQ(connectionsOf(peer, 2), QList<int>({1, 2}));

    h.setProxyServer(QStringLiteral("127.0.0.1"));
    h.setProxyPort(uint16_t(proxy.port()));
    h.setURL(QStringLiteral("http://vexlor.test/keepalive"));
    h.setAction(THTTP::httpGet);
    h.setAction(THTTP::httpGet);
    EXPECT_EQ(connectionsOf(proxy, 2), QList<int>({1, 2}));
    EXPECT_EQ(log.order.count(QStringLiteral("end")), 4);
}

TEST(Http, TheTunnelReplyOfAProxyGivesNoEvents)
{
    // The proxy grants the tunnel and then closes it: no reply of the
    // origin server comes, so there is no event at all.
    TestPeer proxy(QStringLiteral("httpserver.py"));
    ASSERT_NE(proxy.port(), 0);
    THTTP h;
    EventLog log(h);
    h.setConnectTimeoutMs(kHangMs);
    h.setProxyServer(QStringLiteral("127.0.0.1"));
    h.setProxyPort(uint16_t(proxy.port()));
    h.setURL(QStringLiteral("https://vexlor.test/add?u=1"));
    const QString failure = failureOf(h, THTTP::httpGet);
    // The TLS handshake with the origin server fails on the closed tunnel.
    EXPECT_TRUE(failure.startsWith(QLatin1String("35: "))) << failure.toStdString();
    EXPECT_EQ(eventsOf(log), "");
    const QList<RecordedRequest> reqs = recordedRequests(proxy, 1);
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_TRUE(reqs[0].line.startsWith(QLatin1String("CONNECT vexlor.test:443 "))) << reqs[0].line.toStdString();
}

TEST(Http, TheProxyIsTheHostOfTheServerTextOnTheProxyPort)
{
    TestPeer proxy(QStringLiteral("httpserver.py"));
    ASSERT_NE(proxy.port(), 0);
    const QString port = QString::number(proxy.port());
    const uint16_t closed = uint16_t(closedPort());
    const struct {
        QString server;
        uint16_t port;
        QString failure; // "" when the request reaches the proxy
    } cases[] = {
        {QStringLiteral("127.0.0.1"), uint16_t(proxy.port()), QString()},
        {QStringLiteral(" 127.0.0.1 "), uint16_t(proxy.port()), QString()},
        {QStringLiteral("localhost"), uint16_t(proxy.port()), QString()},
        // Neither a port nor a scheme nor a user in the server text counts.
        {QStringLiteral("127.0.0.1:") + port, closed,
         QStringLiteral("5: Proxy server \"127.0.0.1:%1\" is not a host name or address").arg(port)},
        {QStringLiteral("http://127.0.0.1"), uint16_t(proxy.port()),
         QStringLiteral("5: Proxy server \"http://127.0.0.1\" is not a host name or address")},
        {QStringLiteral("socks5://127.0.0.1:") + port, closed,
         QStringLiteral("5: Proxy server \"socks5://127.0.0.1:%1\" is not a host name or address").arg(port)},
        {QStringLiteral("user:secret@127.0.0.1"), uint16_t(proxy.port()),
         QStringLiteral("5: Proxy server \"user:secret@127.0.0.1\" is not a host name or address")},
        {QStringLiteral("127.0.0.1/\r\nX: 1"), uint16_t(proxy.port()),
         QStringLiteral("5: Proxy server \"127.0.0.1/  X: 1\" is not a host name or address")},
        {QStringLiteral("127.0.0.1"), 0, QStringLiteral("7: Cannot connect to the proxy server on port 0")},
    };
    int reached = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.server.toStdString() + " port " + std::to_string(c.port));
        THTTP h;
        EventLog log(h);
        h.setProxyServer(c.server);
        h.setProxyPort(c.port);
        h.setURL(QStringLiteral("http://vexlor.test/via"));
        const QString failure = failureOf(h, THTTP::httpGet);
        if (c.failure.isEmpty()) {
            EXPECT_EQ(failure, "no error");
            EXPECT_EQ(log.body, "OK /via");
            ++reached;
        } else {
            EXPECT_EQ(failure, c.failure);
            EXPECT_TRUE(log.order.isEmpty());
        }
        EXPECT_EQ(recordedRequests(proxy, reached).size(), reached);
    }
}

TEST(Http, ContentTypeNeverBreaksTheHeaderLines)
{
    TestPeer peer(QStringLiteral("httpserver.py"));
    ASSERT_NE(peer.port(), 0);
    THTTP h;
    h.setURL(local(peer.port(), QStringLiteral("/post")));
    h.setContentType(QStringLiteral("text/plain\r\nX-Injected: 1\n\rX-Other: 2"));
    h.setBody("a=1");
    h.setAction(THTTP::httpPost);
    const QList<RecordedRequest> reqs = recordedRequests(peer, 1);
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(reqs[0].header(QStringLiteral("Content-Type")).value_or("none"), "text/plainX-Injected: 1X-Other: 2");
    EXPECT_FALSE(reqs[0].header(QStringLiteral("X-Injected")));
    EXPECT_FALSE(reqs[0].header(QStringLiteral("X-Other")));
    EXPECT_EQ(reqs[0].body, "a=1");
}

TEST(Http, DestroyedDuringItsOwnWait)
{
    TestPeer peer(QStringLiteral("httpserver.py"));
    ASSERT_NE(peer.port(), 0);
    // Its owner goes while the request waits for a server that never
    // answers, once the server has the request.
    {
        auto *owner = new QObject;
        auto *h = new THTTP(owner);
        h->setURL(local(peer.port(), QStringLiteral("/silent")));
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (owner && !recordedRequests(peer, 0).isEmpty()) {
                delete owner;
                owner = nullptr;
            }
        });
        watch.start(5);
        EXPECT_EQ(failureOf(*h, THTTP::httpGet), "42: Request aborted");
        EXPECT_TRUE(owner == nullptr);
    }
    // A handler deletes it while it delivers a piece of the body.
    {
        auto *h = new THTTP;
        int pieces = 0;
        QObject::connect(h, &THTTP::OnTransfer, [h, &pieces] {
            ++pieces;
            delete h;
        });
        h->setURL(local(peer.port(), QStringLiteral("/body?size=60000&chunk=10000&delay=20")));
        EXPECT_EQ(failureOf(*h, THTTP::httpGet), "42: Request aborted");
        EXPECT_EQ(pieces, 1);
    }
    // ... or when the transfer ends, after which the call returns normally.
    {
        auto *h = new THTTP;
        QObject::connect(h, &THTTP::OnEndTransfer, [h] { delete h; });
        h->setURL(local(peer.port(), QStringLiteral("/ends")));
        EXPECT_EQ(failureOf(*h, THTTP::httpGet), "no error");
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(recordedRequests(peer, 3).size(), 3);
}

TEST(Http, PeerAnswersFromItsRouteTable)
{
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("routes.json"));
    auto writeTable = [&](const QByteArray &json) {
        QFile f(table);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(json);
    };
    writeTable(R"([
        {"method": "POST", "path": "/add", "status": "302 Found", "headers": ["Location: /x"], "count": 1},
        {"method": "POST", "path": "/add", "body": "added"},
        {"path": "/search", "query_contains": "st=26", "body_base64": "AAFwYWdlIDI="},
        {"path": "/search", "query": "q=a+b", "status": "500 Busy", "proto": "HTTP/1.1"},
        {"path": "/held", "hold": true}
    ])");
    TestPeer peer(QStringLiteral("httpserver.py"), {QStringLiteral("--routes"), table});
    ASSERT_NE(peer.port(), 0);
    THTTP h;
    EventLog log(h);
    h.setBody("u=1");
    h.setURL(local(peer.port(), QStringLiteral("/add")));
    EXPECT_EQ(failureOf(h, THTTP::httpPost), "151: 302 Found");
    EXPECT_EQ(failureOf(h, THTTP::httpPost), "no error");
    EXPECT_EQ(log.body, "added");
    EXPECT_EQ(failureOf(h, THTTP::httpGet), "151: 404 Not Found"); // the method counts
    log.body.clear();
    h.setURL(local(peer.port(), QStringLiteral("/search?q=a+b&st=26")));
    EXPECT_EQ(failureOf(h, THTTP::httpGet), "no error");
    EXPECT_EQ(log.body, QByteArray("\0\1page 2", 8));
    h.setURL(local(peer.port(), QStringLiteral("/search?q=a+b")));
    EXPECT_EQ(failureOf(h, THTTP::httpGet), "151: 500 Busy");
    h.setURL(local(peer.port(), QStringLiteral("/search?q=a+b+c")));
    EXPECT_EQ(failureOf(h, THTTP::httpGet), "151: 404 Not Found");

    h.setIdleTimeoutMs(300);
    h.setURL(local(peer.port(), QStringLiteral("/held")));
    EXPECT_EQ(failureOf(h, THTTP::httpGet), "28: No data received for 300 ms");

    // The table is read for each request; as a proxy target the path counts.
    writeTable(R"([{"path": "/held", "body": "released"}])");
    log.body.clear();
    h.setProxyServer(QStringLiteral("127.0.0.1"));
    h.setProxyPort(uint16_t(peer.port()));
    h.setURL(QStringLiteral("http://engine.test/held"));
    EXPECT_EQ(failureOf(h, THTTP::httpGet), "no error");
    EXPECT_EQ(log.body, "released");
    EXPECT_EQ(recordedRequests(peer, 8).size(), 8);
}
