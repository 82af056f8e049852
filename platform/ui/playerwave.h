#pragma once
// The WAV player: plays a WAV file once and returns when the sound has ended.
// While it plays, window events (timers, painting, network notifications) run
// but user input waits until the sound is over. With no sound device, or no
// readable WAV file of that name, Play() returns at once without a word.
// Since a sound device may never report the end of a sound, the wait is
// bounded by the file's playing time (plus a short allowance for loading).
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QEventLoop;

class TPlayerWave : public QObject {
    Q_OBJECT
public:
    explicit TPlayerWave(QObject *parent = nullptr);
    ~TPlayerWave() override;

    QString FileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }

    // Plays FileName once; returns when it has ended, when Stop() was called,
    // or at the latest after its playing time and the allowance. A call while
    // a sound plays returns at once.
    void Play();
    // Ends the sound being played; Play() then returns.
    void Stop();
    bool playing() const { return m_loop != nullptr; }

    // How a waiting sound is made known to the owner (so that a close of the
    // main window can interrupt it): called with the stop function when a
    // sound starts; the object it returns is released when Play() returns.
    using WaitScope = std::function<std::shared_ptr<void>(std::function<void()> stop)>;
    void setWaitScope(WaitScope scope) { m_waitScope = std::move(scope); }

    // Time allowed beyond the file's playing time for loading and starting.
    static constexpr int StartAllowanceMs = 250;

    // Whether the system has a sound output device.
    static bool soundDeviceAvailable();
    // For tests: behave as if a sound device were present.
    static void assumeSoundDevice(bool on);

private:
    QString m_fileName;
    QEventLoop *m_loop = nullptr;
    WaitScope m_waitScope;
};
