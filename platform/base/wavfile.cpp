#include "platform/base/wavfile.h"

#include <QFile>
#include <cstring>
#include <QtEndian>

namespace {

quint32 le32(const char *p) { return qFromLittleEndian<quint32>(p); }

} // namespace

std::optional<qint64> wavDurationMs(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    char head[12];
    if (f.read(head, 12) != 12 || memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "WAVE", 4) != 0)
        return std::nullopt;
    quint32 byteRate = 0;
    std::optional<qint64> dataSize;
    const qint64 fileSize = f.size();
    while (!dataSize) {
        char chunk[8];
        if (f.read(chunk, 8) != 8)
            break;
        const quint32 size = le32(chunk + 4);
        const qint64 start = f.pos();
        if (memcmp(chunk, "fmt ", 4) == 0) {
            char fmt[16];
            if (size < 16 || f.read(fmt, 16) != 16)
                return std::nullopt;
            byteRate = le32(fmt + 8);
        } else if (memcmp(chunk, "data", 4) == 0) {
            // A size running past the end (a stream written without a final
            // size) counts up to the end of the file.
            dataSize = qMin<qint64>(size, fileSize - start);
            break;
        }
        // Chunks are padded to an even size.
        if (!f.seek(start + qint64(size) + (size & 1)))
            break;
    }
    if (!dataSize || byteRate == 0)
        return std::nullopt;
    return (*dataSize * 1000 + byteRate - 1) / byteRate;
}
