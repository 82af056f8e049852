// The submission run ("Submit!"): every listed site to every selected engine,
// with its display on the Submit page. The main window owns one and hands its
// run buttons over to it; Pause, Skip and Cancel run nested inside a run.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

class QCheckBox;
class QLineEdit;
class QListWidget;
class TForm1;
class TMMLEDPanel;
struct EngineRequest;

class SubmissionRun : public QObject {
public:
    // Made as a child of `form`, whose controls it drives.
    explicit SubmissionRun(TForm1 &form);

    void start();  // "Submit!": the whole run, returning when it has ended
    void pause();  // "Pause"
    void skip();   // "Skip"
    void cancel(); // "Cancel"
    bool underWay() const { return m_underWay; }

private:
    // Aborts the request under way and sets both flags: what Cancel does,
    // without its display and message; for a close of the window.
    void stopForClose();
    // The run: its start, the walk over the sites and the selected engines,
    // its end.
    void run();
    void begin();
    void end();
    // One engine of the walk for the current site: its data file, its
    // request, the sending, the outcome. False when the run ends there.
    bool submitToEngine(int &categoryNumber);
    // Sends the request; the failure when it was not sent or not answered.
    std::optional<QString> sendRequest(const EngineRequest &request);
    // Lists and shows the engine's outcome. False when the run ends there.
    bool recordOutcome(const EngineRequest &request, const std::optional<QString> &failure);
    bool stopTest();
    void setControls(bool running);
    void playSound(QCheckBox *box, QLineEdit *fileEdit);

    // The display at each step.
    void displayRunStart();
    void displaySiteStart(const QString &siteAddress);
    void displayEngineStart();
    void displayRequestStart();
    void displayPosted();
    void displaySkipSeen();
    void displaySkipped();
    void displayFailed();
    void displayOutcomeCounts();
    // An engine's outcome counted: its list's two counters, the gauges, the
    // engines left, then its sound.
    void displayEngineDone(TMMLEDPanel *count, TMMLEDPanel *countAgain, const QListWidget *list,
                           QCheckBox *soundBox, QLineEdit *soundFile);
    void displaySiteEnd();
    void displayRunEnd();
    void displayCancelledEnd();

    TForm1 &f;
    bool m_underWay = false;
};
