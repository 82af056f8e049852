// The WAV player: the header's playing time, returning at once without a
// sound device or a file, the wait bounded by the file's length while window
// events run, and a close of the main window ending a sound.
#include "frame/submitUnit.h"
#include "platform/ui/guard.h"
#include "platform/ui/playerwave.h"
#include "platform/base/wavfile.h"
#include "tests/support/basefolder.h"
#include "tests/support/formdriver.h"
#include "tests/support/uidriver.h"
#include "tests/support/qtry.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// An 8 kHz, mono, 8-bit WAV of `ms` milliseconds; `before` is put between
// the format and the data chunk; `dataSize` overrides the data chunk's size.
QByteArray wav(int ms, const QByteArray &before = {}, qint64 dataSize = -1, quint32 byteRate = 8000)
{
    const QByteArray samples(ms * 8, char(0x80));
    QByteArray fmt = "fmt " + le32(16) + le16(1) + le16(1) + le32(8000) + le32(byteRate) + le16(1) + le16(8);
    QByteArray data = "data" + le32(quint32(dataSize < 0 ? samples.size() : dataSize)) + samples;
    QByteArray body = "WAVE" + fmt + before + data;
    return "RIFF" + le32(quint32(body.size())) + body;
}

class WaveTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file(const QString &name, const QByteArray &content)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    void TearDown() override { TPlayerWave::assumeSoundDevice(false); }
};

// True when Play() returned without letting any event run.
bool returnsAtOnce(TPlayerWave &player)
{
    bool eventRan = false;
    QObject probe;
    QTimer::singleShot(0, &probe, [&] { eventRan = true; });
    player.Play();
    return !eventRan;
}

} // namespace

TEST_F(WaveTest, PlayingTimeFromTheHeader)
{
    struct Case {
        const char *name;
        QByteArray content;
        std::optional<qint64> ms;
    } cases[] = {
        {"plain", wav(200), 200},
        {"other chunk first", wav(150, "LIST" + le32(5) + "abcde" + QByteArray(1, '\0')), 150},
        {"size past the end", wav(100, {}, 0xFFFFFFFF), 100},
        {"not a wav", "hello world, not a wave file", std::nullopt},
        {"no data chunk", "RIFF" + le32(4) + "WAVE", std::nullopt},
        {"no byte rate", wav(100, {}, -1, 0), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(wavDurationMs(file(QString::fromLatin1(c.name), c.content)), c.ms) << c.name;
    EXPECT_EQ(wavDurationMs(dir.filePath(QStringLiteral("missing.wav"))), std::nullopt);
}

TEST_F(WaveTest, ReturnsAtOnceWithoutAFileOrADevice)
{
    TPlayerWave player;
    player.setFileName(dir.filePath(QStringLiteral("missing.wav")));
    EXPECT_TRUE(returnsAtOnce(player));
    player.setFileName(file(QStringLiteral("text.wav"), "not a wave"));
    EXPECT_TRUE(returnsAtOnce(player));
    TPlayerWave::assumeSoundDevice(false);
    if (!TPlayerWave::soundDeviceAvailable()) {
        player.setFileName(file(QStringLiteral("a.wav"), wav(300)));
        EXPECT_TRUE(returnsAtOnce(player));
    }
}

TEST_F(WaveTest, TheWaitIsBoundedAndEventsRunMeanwhile)
{
    // A device that never reports the end of a sound.
    TPlayerWave::assumeSoundDevice(true);
    TPlayerWave player;
    player.setFileName(file(QStringLiteral("a.wav"), wav(300)));
    int ticks = 0;
    bool nestedReturnedAtOnce = false;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (++ticks == 1 && player.playing())
            nestedReturnedAtOnce = returnsAtOnce(player);
    });
    ticker.start(10);
    // Should the wait not end by itself, the test ends it.
    bool hung = false;
    QTimer::singleShot(kHangMs, &player, [&] {
        hung = true;
        player.Stop();
    });
    player.Play();
    EXPECT_FALSE(hung);
    EXPECT_GT(ticks, 0);
    EXPECT_TRUE(nestedReturnedAtOnce);
    EXPECT_FALSE(player.playing());
}

TEST_F(WaveTest, ClosingTheMainWindowEndsTheSound)
{
    TestBase base;
    DialogAnswerer answers;
    TPlayerWave::assumeSoundDevice(true);
    QPointer<TForm1> form = openForm().release();
    form->setAttribute(Qt::WA_DeleteOnClose);
    // Longer than the hang limit and shorter than the test program's own, so
    // a sound that plays on after the close is reported, not killed.
    form->wave->setFileName(file(QStringLiteral("long.wav"), wav(90000)));
    // The user closes the window while the sound plays.
    bool closeAsked = false, closeRefused = false;
    qint64 played = -1;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (form && form->wave->playing() && !closeAsked) {
            closeAsked = true;
            closeRefused = !form->close();
        }
    });
    user.start(5);
    QTimer::singleShot(0, form, [&, f = form.data()] {
        runHandler([&] {
            QElapsedTimer t;
            t.start();
            f->wave->Play();
            played = t.elapsed();
        });
    });
    QTRY_VERIFY(form.isNull());
    EXPECT_TRUE(closeRefused);
    EXPECT_GE(played, 0);
    EXPECT_LT(played, kHangMs) << "the sound played on after the close";
    EXPECT_TRUE(answers.boxes.isEmpty());
}
