// The Search page's "Check Site" through the browser link, the browser link
// itself, and the address lists of the Search and Ranking pages.
#include "frame/addresslist.h"
#include "frame/implsettings.h"
#include "frame/submitUnit.h"
#include "platform/ui/pages.h"
#include "platform/base/pvlurl.h"
#include "platform/ui/widgets/comboboxes.h"
#include "tests/support/basefolder.h"
#include "tests/support/formdriver.h"
#include "tests/support/opener.h"
#include "tests/support/uidriver.h"
#include "tests/support/qtry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>


TEST(CheckSite, OpensTheEnginesResultPage)
{
    TestBase base;
    base.setSetting(QStringLiteral("BrowseHost2"), QStringLiteral("127.0.0.1:8080"), QStringLiteral("hosts"));
    DialogAnswerer answers;
    StandInOpener browser(StandInOpener::Records);
    auto form = openForm();
    EXPECT_TRUE(form->isradio->isChecked()); // chosen at start-up

    const struct {
        QRadioButton *radio;
        const char *text;
        const char *address;
    } cases[] = {
        {form->hbradio, "web site",
         "http://www.hotbot.com/hResult.html/?SM=MC&MT=web+site&DV=7&RG=.com&DC=10&DE=2&OPs=MDRTP&_v=2&DU=days"
         "&SW=web&search.x=20&search.y=9"},
        {form->isradio, "www.my site.com", "http://www.infoseek.com/Titles?col=WW&qt=url%3Awww.my+site.com&lk=ip-noframes"},
        {form->yahooradio, "rock & roll #1", "http://127.0.0.1:8080/search?p=rock+%26+roll+%231"},
        {form->avradio, "", "http://search.altavista.com/cgi-bin/query?pg=q&what=web&kl=XX&q="},
        {form->wcradio, "caf\xc3\xa9", "http://search.webcrawler.com/cgi-bin/WebQuery?searchText=caf%C3%A9"},
    };
    QStringList expected;
    for (const auto &c : cases) {
        c.radio->setChecked(true);
        form->search->setEditText(QString::fromUtf8(c.text));
        form->BitBtn11->click();
        expected << QString::fromLatin1(c.address);
        // The opener runs on its own; the click does not wait for it.
        QTRY_COMPARE_WITH_TIMEOUT(browser.addresses().size(), expected.size(), kHangMs);
    }
    EXPECT_EQ(browser.addresses(), expected);
    EXPECT_TRUE(answers.boxes.isEmpty());
}

TEST(CheckSite, WithoutBrowserOrEngine)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    form->search->setEditText(QStringLiteral("www.mysite.com"));
    {
        // No opener on PATH: nothing happens.
        StandInOpener none(StandInOpener::None);
        form->BitBtn11->click();
        EXPECT_TRUE(answers.boxes.isEmpty());
    }
    // An opener that cannot be started: the error box.
    StandInOpener broken(StandInOpener::CannotStart);
    form->BitBtn11->click();
    ASSERT_EQ(answers.boxes.size(), 1);
    EXPECT_EQ(answers.boxes[0].title, QStringLiteral("Vexlor"));
    EXPECT_EQ(answers.boxes[0].text, QStringLiteral("Couldn't launch default browser"));

    // No engine chosen: the browser link is not used at all.
    form->isradio->setAutoExclusive(false);
    form->isradio->setChecked(false);
    form->BitBtn11->click();
    EXPECT_EQ(answers.boxes.size(), 1);
}

TEST(CheckSite, BrowseHostsOfAltaVistaAndWebCrawlerDiffer)
{
    const ImplementerSettings s = ImplementerSettings::defaults();
    for (size_t n = 0; n < s.browseHosts.size(); ++n) {
        const bool other = n == 2 || n == 7; // Alta Vista, WebCrawler
        EXPECT_EQ(s.browseHosts[n] != s.rankHosts[n], other) << n;
    }
}

TEST(BrowserLink, PassesTheAddressAsOneArgument)
{
    StandInOpener browser(StandInOpener::Records);
    TpvlUrl link;
    link.setUrl(QStringLiteral("http://h/a b;c'$(x)\"&d"));
    link.Open();
    QTRY_COMPARE_WITH_TIMEOUT(browser.addresses(), QStringList{link.Url()}, kHangMs);
}

TEST(AddressLists, SearchPageAndRankingSiteBox)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    QApplication::setActiveWindow(form.get());
    form->search->addItem(QStringLiteral("kept"));
    form->sitetorankedit->addItem(QStringLiteral("kept"));

    // The focus moves into the Search page from a control outside it.
    auto enterSearchPage = [&] {
        showPageFromCode(form->PageControl1, form->TabSheet1);
        form->url2->setFocus();
        QTRY_VERIFY(form->url2->hasFocus());
        showPageFromCode(form->PageControl1, form->TabSheet6);
    };

    // No address list yet: the lists stay as they were.
    enterSearchPage();
    EXPECT_TRUE(isInside(QApplication::focusWidget(), form->TabSheet6));
    EXPECT_EQ(form->search->count(), 1);
    form->sitetorankedit->showPopup();
    form->sitetorankedit->hidePopup();
    EXPECT_EQ(form->sitetorankedit->count(), 1);

    // Entering the Search page loads the list, keeping the typed text.
    base.write(QStringLiteral("sites/vrxurls.vrx"), "http://www.b.com\r\nhttp://www.a.com\r\n");
    form->search->setEditText(QStringLiteral("typed words"));
    enterSearchPage();
    ASSERT_EQ(form->search->count(), 2);
    EXPECT_EQ(form->search->itemText(0), QStringLiteral("http://www.b.com"));
    EXPECT_EQ(form->search->currentText(), QStringLiteral("typed words"));
    EXPECT_EQ(form->search->listView()->model()->rowCount(), 2);

    // Each opening of the Ranking site box's list loads the file as it is then.
    showPageFromCode(form->PageControl1, form->TabSheet7);
    form->sitetorankedit->setEditText(QStringLiteral("www.typed.com"));
    base.write(QStringLiteral("sites/vrxurls.vrx"), "http://www.b.com\r\nhttp://www.a.com\r\nhttp://www.new.com\r\n");
    form->sitetorankedit->showPopup();
    EXPECT_EQ(form->sitetorankedit->count(), 3);
    EXPECT_EQ(form->sitetorankedit->itemText(2), QStringLiteral("http://www.new.com"));
    EXPECT_EQ(form->sitetorankedit->currentText(), QStringLiteral("www.typed.com"));
    form->sitetorankedit->hidePopup();
    EXPECT_TRUE(answers.boxes.isEmpty());

    // A list that cannot be read: the error box, and the list stays.
    base.remove(QStringLiteral("sites/vrxurls.vrx"));
    ASSERT_TRUE(QDir().mkpath(base.path(QStringLiteral("sites/vrxurls.vrx"))));
    enterSearchPage();
    EXPECT_EQ(answers.boxes.size(), 1);
    EXPECT_EQ(form->search->count(), 2);
    EXPECT_EQ(form->search->currentText(), QStringLiteral("typed words"));
}

TEST(SimpleComboBox, AnEditWithItsListAlwaysShown)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    showPageFromCode(form->PageControl1, form->TabSheet6);
    TSimpleComboBox *box = form->search;
    base.write(QStringLiteral("sites/vrxurls.vrx"), "http://www.a.com\r\nhttp://www.b.com\r\n");
    box->setEditText(QStringLiteral("my words"));
    ASSERT_TRUE(loadAddressList(box, form->basedir));
    EXPECT_EQ(box->currentText(), QStringLiteral("my words"));

    // The list stands below the edit, in view, without dropping down.
    QTRY_VERIFY(box->listView()->isVisible());
    EXPECT_GE(box->listView()->geometry().top(), box->lineEdit()->geometry().bottom());
    EXPECT_EQ(box->lineEdit()->width(), box->width());
    EXPECT_GE(box->listView()->height(), 3 * box->fontMetrics().height());
    box->showPopup();
    EXPECT_FALSE(box->view()->isVisible());

    // Clicking an item puts it into the edit; Up and Down choose from the edit.
    QListView *list = box->listView();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    EXPECT_EQ(box->currentText(), QStringLiteral("http://www.b.com"));
    box->lineEdit()->setFocus();
    QTest::keyClick(box->lineEdit(), Qt::Key_Up);
    EXPECT_EQ(box->currentText(), QStringLiteral("http://www.a.com"));
    EXPECT_EQ(list->currentIndex().row(), 0);

    // Typing completes nothing and adds nothing.
    box->setEditText(QString());
    QTest::keyClicks(box->lineEdit(), QStringLiteral("http://www"));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(box->currentText(), QStringLiteral("http://www"));
    EXPECT_EQ(box->count(), 2);
    EXPECT_FALSE(list->accessibleName().isEmpty());
}
