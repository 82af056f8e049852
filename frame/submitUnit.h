#pragma once
// The main window: the site record, the engine lists, the submission run's
// display, the rank results and the settings, with the run state shared by
// every part of the program. The window's controls come from submitUnit.ui;
// its handlers are defined in the folder of the part of the program they
// belong to (each group below names its file).
#include "frame/implsettings.h"
#include "ui_submitUnit.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>

struct EngineRequest;
struct RankReport;
struct SubmissionReport;
struct SiteRecord;
class PageEnterWatcher;
class ResultScan;
class QFileDialog;
class QLineEdit;
class THTTP;
class TpvlUrl;
class TPlayerWave;
class SubmissionRun;

class TForm1 : public QMainWindow, public Ui::TForm1 {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Shared state.
    QString basedir;          // working folder at start, with a trailing "/"
    bool stopflag = false;
    bool skipflag = false;
    bool autorunflag = false;
    bool debugflag = false;
    bool autoreport = false;
    bool mailsubmitreport = false;
    bool mailrankreport = false;
    QString starttime;
    QString endtime;
    QString descline;
    QString currentengine;

    THTTP *HTTP1 = nullptr;   // submission client
    THTTP *HTTP2 = nullptr;   // rank checker's client
    // The save and open dialogs, made when first used and kept: a file
    // dialog made ahead would sit hidden and take part in what assistive
    // tools are told (Qt's file dialog tells of its focus as it is made).
    QFileDialog *SaveDialog1();
    QFileDialog *OpenDialog1();
    TpvlUrl *gourl = nullptr; // opens an address in the default web browser
    PageEnterWatcher *pageEnter = nullptr; // runs the pages' enter actions

    ImplementerSettings implementer; // hosts and accounts of the maker and the engines

    // The program's data version.
    static QString dataVersion() { return QStringLiteral("2.0"); }

    // --- frame/submitUnit.cpp: creation, show and close ---------------------
    void FormCreate();
    void FormShow();
    // Runs the closing sequence; false when it failed and the window stays open.
    bool FormClose();
    void Exit1Click();

    // Actions that wait for the network (a submission run, a rank check, a
    // mail, the data update) register how to stop them while they run. A
    // close asked for meanwhile is put off: every registered action is
    // stopped (as its Cancel or Abort would, without message boxes), and the
    // window closes once the outermost handler has returned.
    int beginLongAction(std::function<void()> stop);
    void endLongAction(int id);
    // True from a put-off close until the window has closed (or the closing
    // sequence failed): stopped actions end without touching the window.
    bool closePending() const { return m_closePending; }
    // Which reading steps of the creation sequence ran; the closing sequence
    // writes back only what was read.
    bool lastSiteRead() const { return m_lastSiteRead; }

    // --- frame/settings.cpp: settings, proxy and sound choosers -------------
    void readSettings();
    void writeSettings();
    void applyProxy();
    void proxycheckClick();
    void proxyserverChange();
    void proxyportChange();
    void BitBtn12Click();
    void BitBtn15Click();
    void BitBtn16Click();
    void BitBtn17Click();

    // --- frame/datafiles.cpp: start-up data files ---------------------------
    bool loadCategoryList();
    bool loadEngineIndex();
    void sortEngineList();
    void checkDataVersion();
    void readCustomMessage();
    void loadCustomEngines();
    void writeCustomMessage();

    // --- frame/sitedata.cpp: the site record on the Site Data page ----------
    void readLastSite();
    void writeLastSite();
    void cleardbbClick();
    void url2Exit();
    void rebuildUrl();
    // The record as the page's controls hold it, and showing a record on the
    // page (the full address `url` rebuilt).
    SiteRecord siteRecord() const;
    void showSiteRecord(const SiteRecord &record);
    // Sets the one-line edits whose text differs from the record's.
    void showChangedSiteFields(const SiteRecord &record);
    // The description box's text, exactly as typed or loaded.
    QString descriptionText() const;

    // --- submit/requestform.cpp: building one engine's request ---------------
    // Builds the request of one engine from its data file and the Site Data
    // page, writing the fill-ins into the page and rebuilding descline;
    // `categoryNumber` is the run's category number. `content`, when given,
    // is the data file's content as read already.
    EngineRequest buildRequest(const QString &engine, int &categoryNumber, const QByteArray *content = nullptr);

    // --- frame/errorlog.cpp: the error log -----------------------------------
    void wireLogHandlers();
    void BitBtn4Click(); // "View Error Log": opens one more viewer
    void BitBtn8Click(); // "Clear Error Log"

    // --- frame/pagechange.cpp: page change housekeeping ----------------------
    // Runs after every change of page the user makes.
    void PageControl1Change();

    // --- frame/help.cpp: About box and the Help menu -----------------------
    void wireHelpHandlers();
    // The Help menu, and F1 pressed over a control of any window: the help
    // opens at the control's topic (or the nearest enclosing one's), at the
    // contents when there is none.
    void Help2Click();
    void VexlorHomePage1Click();
    void ZentrovaHomePage1Click();
    void AboutVexlor1Click();
    void helpKeyPressed(QWidget *control);
    // Opens the help document at a topic (0: its contents).
    void showHelpTopic(int topic);

    // --- frame/httptrace.cpp: the HTTP Responses trace -----------------------
    void wireTraceHandlers();
    // HTTP1's trace into the newest HTTP Responses window while debugflag is set.
    void HTTP1StartTransfer();
    void HTTP1Transfer(qint64 bytesTransferred, const QByteArray &text);
    void HTTP1EndTransfer();

    // --- submit/: engine selection, sites to submit, the submission run ------
    // submit/submitwiring.cpp: connects the handlers below.
    void wireSubmitHandlers();

    // submit/selection.cpp: the Engines page.
    bool enginelisted(const QString &engineName) const;
    void Button1Click();      // "Move Selected"
    void ListBox1DblClick();  // the same as "Move Selected"
    void ListBox1Click();     // selection count
    void PageControl1Enter(); // available count
    void Button2Click();      // "Select All Engines"
    void BitBtn5Click();      // "All Major Engines"
    void Button3Click();      // "Clear All Engines"
    void ListBox2DblClick();  // removes the engine double-clicked
    // The ten major engines, in the order they are added.
    static QStringList majorEngines();

    // submit/sitelist.cpp: the sites to submit.
    bool sitelisted(const QString &siteAddress) const;
    void TabSheet3Enter();
    void sitestosubmitcbEnter();
    void siestosubmitaddbClick();     // "Add"
    void sitestosubmitRemovebClick(); // "Remove"

    // submit/submissionrun.cpp: the submission run's buttons, which hand over
    // to the run (`submissionRun`, made by wireSubmitHandlers).
    void BitBtn1Click();  // "Submit!": the whole run
    void pausebtnClick(); // "Pause"
    void skipbtnClick();  // "Skip"
    void BitBtn2Click();  // "Cancel"
    // Removes the first entry of ListBox3.
    void deleteindex();
    // True from a press of "Submit!" until that run has ended. While it is,
    // the selected engines and the sites to submit must not change: every
    // action that would change them is refused.
    bool runUnderWay() const;
    TPlayerWave *wave = nullptr; // the run's sounds

    // submit/sitehooks.cpp: called by the run for each site.
    void siteProfileHook(const QString &siteAddress); // after the site start, with its address
    void afterSiteHook();                          // after the site end and its stop test

private:
    SubmissionRun *submissionRun = nullptr; // a child of the window

public:
    // --- report/: submission and rank reports, the e-mail report -------------
    // report/reportwiring.cpp: connects the handlers below.
    void wireReportHandlers();
    // report/reports.cpp: the reports. Each writes its file whole or not at
    // all and raises EInOutError when it cannot; savetext and savehtm write
    // to the automatic name in reports/ while autoreport is set (no message),
    // else to the save dialog's file (with a message); ranktxt always to the
    // save dialog's file.
    void savetext();
    void savehtm();
    void ranktxt();
    void BitBtn13Click();     // "Text"
    void BitBtn14Click();     // "HTML"
    void ranktextbtnClick();  // "TEXT Report"
    // "HTML Report" on the Ranking page; wrhtm writes the file chosen in
    // SaveDialog1.
    void rankhtmlbtnClick();
    void wrhtm();
    // What the reports print, read from the window as it stands.
    SubmissionReport submissionReport() const;
    RankReport rankReport() const;
    // report/email.cpp: mails the submission report to the Site Data page's
    // contact address without showing the E-Mail Report window; incomplete
    // mail settings turn the Sites to Submit label into a red warning
    // instead. Raises the mail client's error.
    void sendmail();
    // Stops the automatic mail under way at once (Skip and Cancel of the
    // run); sendmail then returns quietly.
    void stopAutoMail();
    void BitBtn3Click();      // "E-Mail"
    void rankemailbtnClick(); // "EMAIL Report"

    // --- rank/: the rank checker, the site search -----------------------------
    // rank/rankwiring.cpp: connects the handlers below.
    void wireRankHandlers();
    // rank/rankcheck.cpp: "Rank Site" and the reply of HTTP2.
    void rankbtnClick();
    void HTTP2Transfer(qint64 bytesTransferred, const QByteArray &text);
    // rank/searchpage.cpp: "Check Site", entering the Search page, opening
    // the list of sitetorankedit.
    void BitBtn11Click();
    void TabSheet6Enter();
    void sitetorankeditDropDown();
    // The scan of the result page being received, while a rank check
    // fetches one: the reply's pieces go to it as they arrive.
    ResultScan *rankScan = nullptr;
    // True while a rank check is under way; set when a close stops it.
    bool rankRunning = false;
    bool rankStopped = false;

    // --- profiles/: site profiles, batch lists, Import and AutoRun -----------
    // profiles/profilehandlers.cpp: these handlers and their wiring.
    void wireProfileHandlers();
    void savedbbClick();   // "Save Current Site"
    void loaddbbClick();   // "Load Saved Site"
    void BitBtn9Click();   // "Load List"
    void BitBtn10Click();  // "Save List"
    void BatchRun1Click(); // File, "Import and AutoRun"
    // What Import and AutoRun's "Submit Selected" does once the files are
    // saved and listed: the engines it asks for selected (the major ones,
    // then all), the Submit page shown and the run started; each
    // step as a handler of its own, which shows its error and lets the next
    // one go on.
    void startImportRun(bool majorEngines, bool allEngines);
    // The profile the run's site profile hook found for the current site
    // (empty: none); the after-site hook stamps its last run.
    QString siteprofile;

    // --- pagebuilder/: the page builder --------------------------------------
    // pagebuilder/pagebuilderwiring.cpp: connects the handlers below.
    void wirePageBuilderHandlers();
    // pagebuilder/pagebuilder.cpp: entering the Page Builder page, "Generate".
    void TabSheet4Enter();
    void BitBtn7Click();
    // The page's fields as they stand, and keyword edit n (1 to 16).
    struct PageFields pageBuilderFields() const;
    QLineEdit *pbKeywordEdit(int n) const;

    // --- update/: the data-file update ---------------------------------------
    // update/updatehandlers.cpp: these handlers and their wiring; the update
    // window itself is update/Ftp_f.cpp.
    void wireUpdateHandlers();
    void UpdatebtnClick();   // "Update Engine Data"
    void updatefilesClick(); // "Update Data Files"

protected:
    // frame/submitUnit.cpp: the window's events and the wiring of its own
    // handlers.
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wireHandlers();
    // frame/settings.cpp: asks for a sound file for the edit.
    void chooseWav(QLineEdit *edit);
    QString path(const QString &relative) const { return basedir + relative; }

    bool m_shown = false;
    bool m_settingsRead = false;
    bool m_lastSiteRead = false;
    bool m_customMessageRead = false;
    uint16_t m_proxyPort = 80;
    std::map<int, std::function<void()>> m_longActions;
    int m_nextLongAction = 1;
    bool m_closePending = false;
    QFileDialog *m_saveDialog = nullptr;
    QFileDialog *m_openDialog = nullptr;
};

// Registers a long action of the main window for the lifetime of the scope.
class LongActionScope {
public:
    LongActionScope(TForm1 *form, std::function<void()> stop);
    ~LongActionScope();
    LongActionScope(const LongActionScope &) = delete;
    LongActionScope &operator=(const LongActionScope &) = delete;

private:
    TForm1 *m_form;
    int m_id;
};

// The Import and AutoRun window while it exists; the submission run that it
// starts closes it as the run begins.
extern QPointer<QWidget> autobatch;
