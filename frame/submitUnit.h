#pragma once
// The main window: the site record, the engine lists, the submission run's
// display, the rank results and the settings, with the run state shared by
// every part of the program. Handlers are defined in the folder of the part
// of the program they belong to.
#include "frame/implsettings.h"
#include "ui_submitUnit.h"

#include <QMainWindow>
#include <QString>
#include <cstdint>

struct EngineRequest;
class QFileDialog;
class THTTP;
class TMarsCaption;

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
    QFileDialog *SaveDialog1 = nullptr;
    QFileDialog *OpenDialog1 = nullptr;

    ImplementerSettings implementer; // hosts and accounts of the maker and the engines

    // The program's data version.
    static QString dataVersion() { return QStringLiteral("2.0"); }

    // Creation, show and close.
    void FormCreate();
    void FormShow();
    // Runs the closing sequence; false when it failed and the window stays open.
    bool FormClose();
    void Exit1Click();

    // Settings.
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
    // The port value HTTP1 gets from the port edit (the last text that converted).
    uint16_t proxyPortValue() const { return m_proxyPort; }

    // Start-up data files.
    bool loadCategoryList();
    bool loadEngineIndex();
    void sortEngineList();
    void checkDataVersion();
    void readCustomMessage();
    void loadCustomEngines();
    void writeCustomMessage();

    // Site record.
    void readLastSite();
    void writeLastSite();
    void cleardbbClick();
    void url2Exit();
    void rebuildUrl();

    // Submission: builds the request of one engine from its data file and the
    // Site Data page, writing the fill-ins into the page and rebuilding
    // descline; `categoryNumber` is the run's category number.
    EngineRequest buildRequest(const QString &engine, int &categoryNumber);

    // Which reading steps of the creation sequence ran; the closing sequence
    // writes back only what was read.
    bool settingsRead() const { return m_settingsRead; }
    bool lastSiteRead() const { return m_lastSiteRead; }
    bool customMessageRead() const { return m_customMessageRead; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wireHandlers();
    void chooseWav(QLineEdit *edit);
    QString path(const QString &relative) const { return basedir + relative; }

    bool m_shown = false;
    bool m_settingsRead = false;
    bool m_lastSiteRead = false;
    bool m_customMessageRead = false;
    uint16_t m_proxyPort = 80;
};

// The main window, set as soon as its construction starts.
extern TForm1 *Form1;
