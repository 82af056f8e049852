// Settings in the settings store, the start-up data files, the proxy and the
// sound choosers.
#include "frame/implsettings.h"
#include "frame/submitUnit.h"
#include "platform/base/bigini.h"
#include "platform/base/http.h"
#include "tests/support/basefolder.h"
#include "tests/support/formdriver.h"
#include "tests/support/httprecord.h"
#include "tests/support/peer.h"
#include "tests/support/uidriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {



// The names of the settings the form writes when it closes. The first-start test checks that each
// one is present after FormClose, including names whose value is empty.
const char *kNames[] = {"OstraName", "OstraURL", "Proxy", "ProxyServer", "ProxyPort", "AutoMail",
                        "AutoHTML", "AutoText", "PBForward", "SMTPServer", "EMAILaddr", "EMAILFrom",
                        "EMAILSubject", "WAVSubmission", "WAVSiteRun", "WAVComplete", "WAVFailure",
                        "SubmissionWAV", "SiteRunWAV", "CompleteWAV", "FailureWAV"};

} // namespace

// A fresh TestBase has no stored settings. The form must show its built-in defaults without
// raising any box, and it writes the whole set of names only when it closes.
TEST(Settings, FirstStartDefaultsAndWrittenValues)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    // An empty list of answered boxes means no message or error box came up during start-up.
    EXPECT_TRUE(answers.boxes.isEmpty());
    EXPECT_EQ(form->ostraname->text(), QStringLiteral("Vexlor"));
    EXPECT_EQ(form->ostraurl->text(), ImplementerSettings::defaults().makerHomePage);
    EXPECT_TRUE(form->ostraurl->text().startsWith(QStringLiteral("http://")));
    EXPECT_EQ(form->emailfrom->text(), QStringLiteral("Vexlor by Zentrova"));
    EXPECT_EQ(form->emailsubj->text(), QStringLiteral("Vexlor Report"));
    EXPECT_EQ(form->proxyport->text(), QStringLiteral("80"));
    // Each tick box starts unticked. The object name in the failure output tells which box broke
    // the rule.
    for (QCheckBox *b : {form->proxycheck, form->emailcheck, form->htmlcheck, form->textcheck,
                         form->forwardcheck, form->subwavchk, form->sitewavchk, form->completewavchk,
                         form->failwavchk})
        EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
    // The proxy edits start disabled because the proxy box is unticked. Ticking it enables them,
    // as the proxy tests show.
    EXPECT_FALSE(form->proxyserver->isEnabled());
    EXPECT_FALSE(form->proxyport->isEnabled());
    EXPECT_EQ(form->smtpserv->text(), QString());
    // The key exists after the start; the subkey only after the first close.
    EXPECT_TRUE(QFile::exists(base.settingsFile()));
    EXPECT_FALSE(base.hasSetting("OstraName"));

    // Two values are changed before closing so that the written values can be told apart from the
    // defaults.
    form->textcheck->setChecked(true);
    form->smtpserv->setText(QStringLiteral("mail.example"));
    // ASSERT stops the test if the form refuses to close, since every check below reads values
    // written by the close.
    ASSERT_TRUE(form->FormClose());
    for (const char *n : kNames)
        EXPECT_TRUE(base.hasSetting(n)) << n;
    // Tick boxes are stored as "1" or "0".
    EXPECT_EQ(base.setting("AutoText"), QStringLiteral("1"));
    EXPECT_EQ(base.setting("AutoMail"), QStringLiteral("0"));
    EXPECT_EQ(base.setting("SMTPServer"), QStringLiteral("mail.example"));
    // An empty edit is still written, as an empty value, because the loop above found every name
    // present.
    EXPECT_EQ(base.setting("CompleteWAV"), QString());
    // Read names differing in letter case find the written values.
    EXPECT_EQ(base.setting("ostraname"), QStringLiteral("Vexlor"));
    // The implementer's values are never written by the program.
    EXPECT_FALSE(base.hasSetting("MakerHost", "hosts"));
}

// Which stored texts tick a box. Leading blanks, a plus sign, "0x1" and "$1" all count as on. A
// trailing blank, "2", "yes" and an empty value leave the box unticked.
TEST(Settings, OnOffValuesAndEmptyText)
{
    struct Case { const char *stored; bool ticked; } cases[] = {
        {"1", true}, {"0", false}, {"2", false}, {"0x1", true}, {"$1", true}, {"yes", false},
        {"  1", true}, {"+1", true}, {"1 ", false}, {"", false},
    };
    for (const auto &c : cases) {
        // Each case gets its own TestBase, so no stored value or written file carries over from
        // one case to the next.
        TestBase base;
        base.setSetting("AutoHTML", QString::fromLatin1(c.stored));
        // A stored empty value must win over the default "Vexlor by Zentrova". Being present
        // matters, not being non-empty.
        base.setSetting("EMAILFrom", QString());
        DialogAnswerer answers;
        auto form = openForm();
        EXPECT_EQ(form->htmlcheck->isChecked(), c.ticked) << c.stored;
        EXPECT_EQ(form->emailfrom->text(), QString()); // stored empty, not the default
    }
}

// Two separate scopes, so the first form and its folder are gone before the second case starts.
TEST(Settings, StoredProxyPort)
{
    {
        TestBase base;
        base.setSetting("Proxy", "1");
        base.setSetting("ProxyServer", "proxy.example");
        base.setSetting("ProxyPort", "8080");
        DialogAnswerer answers;
        auto form = openForm();
        EXPECT_TRUE(answers.boxes.isEmpty());
        EXPECT_TRUE(form->proxyserver->isEnabled());
        // With Proxy stored as "1", the HTTP client gets the server and port while the form opens,
        // before any box is touched.
        EXPECT_EQ(form->HTTP1->ProxyServer(), QStringLiteral("proxy.example"));
        EXPECT_EQ(form->HTTP1->ProxyPort(), 8080);
    }
    {
        TestBase base;
        base.setSetting("Proxy", "1");
        base.setSetting("ProxyServer", "proxy.example");
        // An empty port cannot be converted. This must raise exactly one error box quoting the
        // empty text, and must not stop the rest of the settings being read.
        base.setSetting("ProxyPort", "");
        base.setSetting("SMTPServer", "after.port");
        // An engine list file is written so the test can show that data files loaded after the
        // settings are still read.
        base.write("data/custeng.vrx", "Zeta\r\n");
        DialogAnswerer answers;
        auto form = openForm();
        ASSERT_EQ(answers.boxes.size(), 1);
        EXPECT_EQ(answers.boxes[0].text, QStringLiteral("'' is not a valid integer value"));
        EXPECT_EQ(form->proxyport->text(), QString());
        // The client falls back to port 80, the same default the first-start test expects in the
        // port edit, while the edit itself stays empty.
        EXPECT_EQ(form->HTTP1->ProxyPort(), 80);
        // Everything after the port is still read.
        EXPECT_EQ(form->smtpserv->text(), QStringLiteral("after.port"));
        EXPECT_TRUE(listEntries(form->ListBox1).contains(QStringLiteral("Zeta")));
    }
}

// Each edit of the port text is converted at once. 70000 becomes 4464 (70000 − 65536) and -1
// becomes 65535, so the value is cut to 16 bits, and "$50" is taken without error as 80. Texts
// that fail to convert leave the previous port, which is why " 81" comes just before them.
TEST(Proxy, PortConversion)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    form->proxycheck->setChecked(true);
    struct Case { const char *text; int port; bool error; } cases[] = {
        {" 8080", 8080, false}, {"70000", 4464, false}, {"-1", 65535, false}, {"$50", 80, false},
        {" 81", 81, false}, {"", 81, true}, {"0x50", 81, true}, {"8o", 81, true},
        {"99999999999", 81, true},
    };
    for (const auto &c : cases) {
        // Boxes are cleared per case so the count checked below belongs to this text alone.
        answers.boxes.clear();
        form->proxyport->setText(QString::fromLatin1(c.text));
        // Lets any events caused by the text change run before the client's port is read.
        QApplication::processEvents();
        EXPECT_EQ(form->HTTP1->ProxyPort(), c.port) << c.text;
        EXPECT_EQ(answers.boxes.size(), c.error ? 1 : 0) << c.text;
        // Guarded so that index 0 is never read when the count check above has already failed.
        if (c.error && !answers.boxes.isEmpty()) {
            EXPECT_EQ(answers.boxes[0].text, QStringLiteral("'%1' is not a valid integer value").arg(c.text));
        }
        EXPECT_EQ(form->proxyport->text(), QString::fromLatin1(c.text)); // the edit keeps what was typed
    }
}

// The HTTP client gets the proxy only while the box is ticked and the server edit is non-empty.
// Changes made while unticked reach the client only when the box is ticked again.
TEST(Proxy, UsedOnlyWhileTicked)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    // On a first start the proxy is unticked, so the client has no proxy server.
    EXPECT_EQ(form->HTTP1->ProxyServer(), QString());
    form->proxycheck->setChecked(true);
    EXPECT_TRUE(form->proxyserver->isEnabled());
    form->proxyserver->setText(QStringLiteral("proxy.example "));  // the trailing blank is kept
    form->proxyport->setText(QStringLiteral("3128"));
    EXPECT_EQ(form->HTTP1->ProxyServer(), QStringLiteral("proxy.example "));
    EXPECT_EQ(form->HTTP1->ProxyPort(), 3128);
    form->proxycheck->setChecked(false);  // unticking takes the proxy away
    EXPECT_FALSE(form->proxyserver->isEnabled());
    // Unticking clears the client's server even though the edit still holds its text.
    EXPECT_EQ(form->HTTP1->ProxyServer(), QString());
    form->proxyserver->setText(QStringLiteral("other.example"));
    // While unticked, edits to the server go nowhere. The client keeps an empty server.
    EXPECT_EQ(form->HTTP1->ProxyServer(), QString());
    form->proxycheck->setChecked(true);   // ticking hands over the edits' values
    EXPECT_EQ(form->HTTP1->ProxyServer(), QStringLiteral("other.example"));
    // The port set while ticked earlier is still the client's port after the untick and re-tick.
    EXPECT_EQ(form->HTTP1->ProxyPort(), 3128);
    form->proxyserver->clear();           // an empty server ends the use of the proxy
    EXPECT_EQ(form->HTTP1->ProxyServer(), QString());
    // The rank checker's client never gets a proxy.
    EXPECT_EQ(form->HTTP2->ProxyServer(), QString());

    // A stored unticked proxy is not used from the start.
    ASSERT_TRUE(form->FormClose());
    // The first form has closed and written its settings. These two values then overwrite part of
    // what it wrote, before a second form opens on the same folder.
    base.setSetting("Proxy", "0");
    base.setSetting("ProxyServer", "stored.example");
    // The second form reads the stored unticked proxy. The server name sits in the edit but is not
    // handed to the client until the box is ticked.
    auto again = openForm();
    EXPECT_EQ(again->HTTP1->ProxyServer(), QString());
    again->proxycheck->setChecked(true);
    EXPECT_EQ(again->HTTP1->ProxyServer(), QStringLiteral("stored.example"));
}

// Each sound row's button opens a file dialog and writes the chosen path into that row's edit
// only. It neither touches other rows nor ticks the row's box.
TEST(Sounds, ChoosersFillTheirOwnEdit)
{
    TestBase base;
    base.write("ring.wav", "RIFF");
    DialogAnswerer answers;
    auto form = openForm();
    // The answer is queued before the click, so the file dialog opened by the click returns it.
    answers.fileAnswers << base.path("ring.wav");
    form->TransparentButton2->click();   // second row
    QApplication::processEvents();
    EXPECT_EQ(form->sitewav->text(), base.path("ring.wav"));
    EXPECT_EQ(form->subwav->text(), QString());
    // Choosing a sound does not turn the sound on. The row's box stays as it was.
    EXPECT_FALSE(form->sitewavchk->isChecked());
    ASSERT_EQ(answers.fileDialogTitles.size(), 1);
    EXPECT_EQ(answers.fileDialogTitles[0], QStringLiteral("Select a WAV Sound"));
}

// The failure row's chooser is used four times in turn, with names that do not exist on disk.
TEST(Sounds, TypedNamesAreTakenAsTheyAre)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    // Names that do not exist; only a name without an extension gets ".WAV".
    struct Case { QString answer; QString expected; } cases[] = {
        {base.path("bell"), base.path("bell.WAV")},
        {base.path("tune.mp3"), base.path("tune.mp3")},
        {base.path("low.wav"), base.path("low.wav")},
        {QString(), base.path("low.wav")}, // cancelled: unchanged
    };
    // The cases run in order on the same edit. The cancelled case expects the value left by the
    // case before it.
    for (const auto &c : cases) {
        answers.fileAnswers << c.answer;
        form->BitBtn17->click();
        QApplication::processEvents();
        EXPECT_EQ(form->failwav->text(), c.expected) << c.answer.toStdString();
        // Choosing a name only fills the edit. No file is created, even for the name that gets
        // ".WAV" added.
        EXPECT_FALSE(QFileInfo::exists(c.expected)); // nothing is created
    }
    // One dialog per case, the cancelled one included.
    EXPECT_EQ(answers.fileDialogTitles.size(), 4);
    // Cancelling leaves an empty edit empty.
    answers.fileAnswers << QString();
    // The submission row's button, used once to show that cancelling keeps an empty edit empty.
    form->BitBtn12->click();
    QApplication::processEvents();
    EXPECT_EQ(form->subwav->text(), QString());
    EXPECT_EQ(answers.fileDialogTitles.size(), 5);
}

// The engine list joins both engine files. A version file with a differing version raises the
// notice once and has its version rewritten.
TEST(DataFiles, EngineListsAndVersion)
{
    TestBase base;
    // The sites file holds an empty line. The custom file repeats "Yahoo" and ends its last line
    // with a bare LF.
    base.write("data/sites.vrx", "Yahoo\r\nalta vista\r\n\r\nExcite\r\n");
    base.write("data/custeng.vrx", "Yahoo\r\nbeta\n");
    base.write("data/vrversion.vrx", "[VERSION]\r\nversion=2.1\r\n");
    DialogAnswerer answers;
    auto form = openForm();
    // The entries of both files are merged and sorted without regard to letter case. The empty
    // line is kept and sorts first, and the repeated "Yahoo" appears twice.
    EXPECT_EQ(listEntries(form->ListBox1),
              (QStringList{"", "alta vista", "beta", "Excite", "Yahoo", "Yahoo"}));
    // Version "2.1" differs from the program's version, so exactly one notice box is shown.
    ASSERT_EQ(answers.boxes.size(), 1);
    EXPECT_EQ(answers.boxes[0].text,
              QStringLiteral("You are running an outdated version of Vexlor.  Please visit Zentrova at ")
                  + ImplementerSettings::defaults().makerHost
                  + QStringLiteral(" to get the most current version.  This message will display only once."));
    // After the notice the file's version reads "2.0", which is what keeps the notice from
    // appearing on the next start.
    EXPECT_EQ(TBigIniFile(base.path("data/vrversion.vrx")).ReadString("VERSION", "version", ""), "2.0");
    EXPECT_EQ(form->category->count(), 3);
    EXPECT_EQ(form->category->itemText(0), QStringLiteral("Arts & Entertainment => Books"));
}

TEST(DataFiles, VersionNoticeOncePerDifferingValue)
{
    // The comparison is by text: "2.00" raises the notice just as "2.1" does, and so does a
    // missing file.
    struct Case { const char *content; bool notice; } cases[] = {
        {"[VERSION]\r\nversion=2.0\r\n", false},
        {"[VERSION]\r\nversion=2.1\r\n", true},
        {"[VERSION]\r\nversion=2.00\r\n", true},
        {nullptr, true},
    };
    for (const auto &c : cases) {
        TestBase base;
        if (c.content)
            base.write("data/vrversion.vrx", c.content);
        else
            base.remove("data/vrversion.vrx");
        // Two starts on the same folder. Only the first may show the notice, since the first
        // rewrites the version file.
        for (int start = 0; start < 2; ++start) {
            DialogAnswerer answers;
            auto form = openForm();
            EXPECT_EQ(answers.boxes.size(), (c.notice && start == 0) ? 1 : 0) << (c.content ? c.content : "missing");
        }
        // A matching version leaves the file byte for byte as written, so no rewrite happens when
        // there is nothing to change.
        if (c.content && !c.notice) {
            EXPECT_EQ(base.read("data/vrversion.vrx"), QByteArray(c.content)); // untouched
        }
    }
}

// The custom message is read with CR LF turned into line breaks in the memo and written back with
// CR LF. A cleared memo still leaves the file, now empty.
TEST(DataFiles, CustomMessageRoundTrip)
{
    TestBase base;
    base.write("sites/custmsg.vrx", "Line one\r\nLine two");
    DialogAnswerer answers;
    {
        auto form = openForm();
        EXPECT_EQ(form->custmemo->toPlainText(), QStringLiteral("Line one\nLine two"));
        ASSERT_TRUE(form->FormClose());
    }
    // The bytes match what was written, so an unchanged open and close round-trips the file
    // exactly.
    EXPECT_EQ(base.read("sites/custmsg.vrx"), QByteArray("Line one\r\nLine two"));
    {
        auto form = openForm();
        form->custmemo->clear();
        ASSERT_TRUE(form->FormClose());
    }
    // Clearing the memo must not delete the file. It is written empty.
    EXPECT_TRUE(base.exists("sites/custmsg.vrx"));
    EXPECT_EQ(base.read("sites/custmsg.vrx"), QByteArray());
}

TEST(DataFiles, CustomMessageKeepsEveryCharacter)
{
    TestBase base;
    // No-break spaces, a tab, trailing blanks and an empty last line.
    const QByteArray content = "Dear\xC2\xA0reader,\tsee\r\n  below  \r\n\r\n";
    base.write("sites/custmsg.vrx", content);
    DialogAnswerer answers;
    // Two runs show that the content stays the same over repeated opening and closing, not just
    // once.
    for (int run = 0; run < 2; ++run) {
        auto form = openForm();
        ASSERT_TRUE(form->FormClose());
        EXPECT_EQ(base.read("sites/custmsg.vrx"), content) << run;
    }
    // Typed in the box.
    auto form = openForm();
    form->custmemo->setPlainText(QString::fromUtf8("a\u00A0b"));
    form->custmemo->moveCursor(QTextCursor::End);
    // A Return typed in the memo is written to the file as CR LF.
    QTest::keyClick(form->custmemo, Qt::Key_Return);
    QTest::keyClicks(form->custmemo, QString::fromUtf8("c\u00A0"));
    ASSERT_TRUE(form->FormClose());
    // The file ends right after the typed text. No line break is added after the last line.
    EXPECT_EQ(base.read("sites/custmsg.vrx"), QByteArray("a\xC2\xA0" "b\r\nc\xC2\xA0"));
}

// A value stored under "hosts" replaces the matching built-in value. The lookup finds "makerhost"
// for makerHost regardless of letter case, and values not stored keep their defaults.
TEST(ImplementerValues, OverriddenFromTheStore)
{
    TestBase base;
    base.setSetting("OverrideHost6", "127.0.0.1:8080", "hosts");
    base.setSetting("makerhost", "maker.test", "hosts");
    const ImplementerSettings s = ImplementerSettings::load();
    // "OverrideHost6" fills index 5, so the stored names count from 1 while the array counts from
    // 0.
    EXPECT_EQ(s.overrideHosts[5], QStringLiteral("127.0.0.1:8080"));
    EXPECT_EQ(s.makerHost, QStringLiteral("maker.test"));
    EXPECT_EQ(s.overrideHosts[0], ImplementerSettings::defaults().overrideHosts[0]);
    EXPECT_EQ(s.updatePassword.size(), 10);
}

// Two recording HTTP peers, one acting as the proxy. Each request must reach the proxy only while
// the box is ticked.
TEST(Proxy, SubmissionRequestsReachTheProxyOnlyWhileTicked)
{
    TestBase base;
    TestPeer server(QStringLiteral("httpserver.py"));
    TestPeer proxy(QStringLiteral("httpserver.py"));
    ASSERT_NE(server.port(), 0);
    ASSERT_NE(proxy.port(), 0);
    DialogAnswerer answers;
    auto form = openForm();
    const QString address = QStringLiteral("http://127.0.0.1:%1/add").arg(server.port());
    // Setting the URL and then the GET action is what sends a request through the client.
    auto request = [&] {
        form->HTTP1->setURL(address);
        form->HTTP1->setAction(THTTP::httpGet);
    };
    // How many requests each peer has recorded, once it has the number expected.
    auto seenBy = [](TestPeer &peer, qsizetype expected) { return recordedRequests(peer, expected).size(); };

    // The proxy edits are filled while unticked, so nothing changes until the box is ticked.
    form->proxyserver->setText(QStringLiteral("127.0.0.1"));
    form->proxyport->setText(QString::number(proxy.port()));
    request(); // box unticked: straight to the server
    EXPECT_EQ(seenBy(server, 1), 1);
    EXPECT_EQ(seenBy(proxy, 0), 0);

    form->proxycheck->setChecked(true);
    request();
    const QList<RecordedRequest> proxied = recordedRequests(proxy, 1);
    ASSERT_EQ(proxied.size(), 1);
    // Through a proxy the request line carries the full address rather than just the path.
    EXPECT_EQ(proxied[0].line, QStringLiteral("GET %1 HTTP/1.0").arg(address));
    // The proxy peer only records requests, so the server's count stays at one.
    EXPECT_EQ(seenBy(server, 1), 1);

    form->proxycheck->setChecked(false);
    request();
    // After unticking, requests go straight to the server again. The proxy's count stays at one.
    EXPECT_EQ(seenBy(server, 2), 2);
    EXPECT_EQ(seenBy(proxy, 1), 1);
    EXPECT_TRUE(answers.boxes.isEmpty());
}
