/*
 * Plays a WAV file synchronously by running a local event loop that excludes user input until the
 * effect stops playing, reports an error, a duration-based timer fires, or Stop() quits the loop.
 * m_loop is set only while that loop runs, so Stop() can reach it and a second Play() returns at
 * once.
 */
#include "platform/ui/playerwave.h"
#include "platform/base/wavfile.h"

#include <QAudioDevice>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <limits>

namespace {
// Set only through assumeSoundDevice; when true, soundDeviceAvailable reports true without asking
// the media devices.
bool g_assumeDevice = false;
}

TPlayerWave::TPlayerWave(QObject *parent) : QObject(parent) {}

TPlayerWave::~TPlayerWave() = default;

bool TPlayerWave::soundDeviceAvailable()
{
    return g_assumeDevice || !QMediaDevices::defaultAudioOutput().isNull();
}

void TPlayerWave::assumeSoundDevice(bool on) { g_assumeDevice = on; }

void TPlayerWave::Play()
{
    if (m_loop)
        return;
    const QString file = m_fileName;
    const auto duration = wavDurationMs(file);
    if (!duration || !soundDeviceAvailable())
        return;

    QSoundEffect effect;
    effect.setLoopCount(1);
    QEventLoop loop;
    bool started = false;
    bool over = false;
    auto end = [&] {
        over = true;
        loop.quit();
    };
    // Called once right after setSource and again on every status change, since the effect may
    // already be Ready or become ready later; started keeps play() from running twice.
    auto startWhenReady = [&] {
        if (!started && effect.status() == QSoundEffect::Ready) {
            started = true;
            effect.play();
        } else if (effect.status() == QSoundEffect::Error) {
            end();
        }
    };
    connect(&effect, &QSoundEffect::statusChanged, &loop, startWhenReady);
    connect(&effect, &QSoundEffect::playingChanged, &loop, [&] {
        if (started && !effect.isPlaying())
            end();
    });
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, end);
    // Clamped to int because QTimer takes int milliseconds; a 3000 ms file gives a 3250 ms bound.
    limit.start(int(qMin<qint64>(*duration + StartAllowanceMs, std::numeric_limits<int>::max())));
    effect.setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    startWhenReady();

    m_loop = &loop;
    {
        // The owner's scope object lives until the loop is done; over skips exec when an error
        // already ended the sound.
        const std::shared_ptr<void> scope = m_waitScope ? m_waitScope([this] { Stop(); }) : nullptr;
        if (!over)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        m_loop = nullptr;
    }
    effect.stop();
}

void TPlayerWave::Stop()
{
    if (m_loop)
        m_loop->quit();
}
