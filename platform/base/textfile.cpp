#include "platform/base/textfile.h"
#include "platform/base/datetext.h"
#include "platform/base/exceptions.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each call decodes on its own; a byte order mark inside the text is a
// character like any other (the one that starts a file is dropped first).
constexpr QStringDecoder::Flags kDecoderFlags =
    QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;

QString systemError(int error)
{
    return qt_error_string(error);
}

// Windows-1252; bytes 0x80-0x9F that it leaves undefined map to the same code point.
void appendWindows1252(QString &out, QByteArrayView bytes)
{
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b < 0xA0)
            out.append(QChar(high[b - 0x80]));
        else
            out.append(QChar(b));
    }
}

} // namespace

QString decodeLine(QByteArrayView line)
{
    QStringDecoder utf8(QStringDecoder::Utf8, kDecoderFlags);
    QString text = utf8.decode(line);
    if (!utf8.hasError())
        return text;
    text.clear();
    text.reserve(line.size());
    appendWindows1252(text, line);
    return text;
}

namespace {

[[noreturn]] void raiseWrite(const QString &path, int error)
{
    throw EInOutError(QStringLiteral("Cannot write file \"%1\": %2. The file was left as it was.")
                          .arg(path, systemError(error)));
}

// Closes a descriptor, carrying on after an interrupted close (Linux
// releases the descriptor anyway). Returns 0 or the error.
int closeChecked(int fd)
{
    if (::close(fd) == 0 || errno == EINTR)
        return 0;
    return errno;
}

// Writes every byte to an open file descriptor; 0, or the errno of the
// failure (ENOSPC when nothing more goes).
int writeWhole(int fd, QByteArrayView bytes)
{
    const char *p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;
        p += n;
        left -= n;
    }
    return 0;
}

// The name of a temporary file beside a file: "." + the file's name + "." +
// eight hexadecimal digits + ".tmp", the file's name cut short (never inside
// a character) so that it fits wherever the file's own name fits.
QByteArray tempFileName(const QByteArray &folder, const QByteArray &name, quint32 random)
{
    long maxName = ::pathconf(folder.constData(), _PC_NAME_MAX);
    if (maxName <= 0)
        maxName = 255;
    const QByteArray suffix = '.' + QByteArray::number(random, 16).rightJustified(8, '0') + ".tmp";
    qsizetype keep = qBound(qsizetype(0), qsizetype(maxName) - 1 - suffix.size(), name.size());
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep; // a UTF-8 continuation byte: the character goes whole
    return folder + "/." + name.left(keep) + suffix;
}

} // namespace

QString decodeText(const QByteArray &bytes)
{
    QByteArrayView data(bytes);
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    {
        QStringDecoder utf8(QStringDecoder::Utf8, kDecoderFlags);
        QString text = utf8.decode(data);
        if (!utf8.hasError())
            return text;
    }
    // Not all UTF-8: decide line by line, so that one stray Windows-1252
    // byte leaves the UTF-8 text of the other lines alone.
    QString out;
    out.reserve(data.size());
    const qsizetype n = data.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = start;
        while (end < n && data[end] != '\r' && data[end] != '\n')
            ++end;
        out.append(decodeLine(data.sliced(start, end - start)));
        // Line breaks are copied as they are.
        while (end < n && (data[end] == '\r' || data[end] == '\n'))
            out.append(QLatin1Char(data[end++]));
        start = end;
    }
    return out;
}

QByteArray encodeText(const QString &text)
{
    return text.toUtf8();
}

namespace {

// Reads a whole file: nullopt when it is missing and `missingAllowed`.
std::optional<QByteArray> readWholeFile(const QString &path, bool missingAllowed)
{
    const QByteArray native = QFile::encodeName(path);
    const auto notRegular = [&] {
        return EInOutError(QStringLiteral("Cannot read file \"%1\": it is not a regular file.").arg(path));
    };
    // Opened without waiting (a pipe opened for reading would wait for a
    // writer) and without taking a terminal as the controlling one; anything
    // but a regular file is then refused unread.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if ((error == ENOENT || error == ENOTDIR) && missingAllowed)
            return std::nullopt;
        throw EInOutError(QStringLiteral("Cannot open file \"%1\": %2.").arg(path, systemError(error)));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw notRegular();
    }
    const auto tooLarge = [&] {
        return EInOutError(QStringLiteral("Cannot read file \"%1\": it is larger than %2.")
                               .arg(path, sizeText(kMaxReadFileBytes)));
    };
    if (st.st_size > kMaxReadFileBytes) {
        ::close(fd);
        throw tooLarge();
    }
    // One byte more than the limit at most, so that a file that has grown
    // since its size was taken is seen to be too large.
    constexpr qsizetype cap = kMaxReadFileBytes + 1;
    QByteArray bytes;
    bytes.resize(qsizetype(st.st_size) + 1);
    qsizetype got = 0;
    while (true) {
        if (got == bytes.size()) {
            if (got >= cap) {
                ::close(fd);
                throw tooLarge();
            }
            bytes.resize(std::min(bytes.size() * 2, cap));
        }
        const qsizetype wanted = bytes.size() - got;
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(wanted));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            throw EInOutError(QStringLiteral("Cannot read file \"%1\": %2.").arg(path, systemError(error)));
        }
        got += n;
        // A regular file gives less than asked for only at its end.
        if (n < wanted)
            break;
    }
    ::close(fd);
    bytes.truncate(got);
    return bytes;
}

} // namespace

QByteArray readFileBytes(const QString &path)
{
    return *readWholeFile(path, false);
}

std::optional<QByteArray> readFileBytesIfExists(const QString &path)
{
    return readWholeFile(path, true);
}

QString readTextFile(const QString &path)
{
    return decodeText(readFileBytes(path));
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QStringList readLines(const QString &path)
{
    return splitLines(readTextFile(path));
}

QString joinLinesCrLf(const QStringList &lines)
{
    qsizetype size = 0;
    for (const QString &line : lines)
        size += line.size() + 2;
    QString out;
    out.reserve(size);
    for (const QString &line : lines) {
        out += line;
        out += QStringLiteral("\r\n");
    }
    return out;
}

AtomicFileWriter::~AtomicFileWriter() { drop(); }

void AtomicFileWriter::open(const QString &path, const QByteArray &nativePath)
{
    drop();
    m_path = path;
    QByteArray target = nativePath.isEmpty() ? QFile::encodeName(path) : nativePath;
    // A link to a file: the file it names is replaced, the link stays.
    struct stat old {};
    if (::lstat(target.constData(), &old) == 0 && S_ISLNK(old.st_mode)) {
        if (char *real = ::realpath(target.constData(), nullptr)) {
            target = real;
            std::free(real);
        }
    }

    const bool exists = ::stat(target.constData(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        throw EInOutError(QStringLiteral("Cannot write file \"%1\": it is not a regular file. The file was left as it was.")
                              .arg(path));
    // The rename would pass over a read-only file (and root may write any
    // file): refuse it as writing in place would.
    if (exists && (!(old.st_mode & 0222) || ::access(target.constData(), W_OK) != 0))
        throw EInOutError(QStringLiteral("Cannot create file \"%1\": the file is read-only. The file was left as it was.")
                              .arg(path));

    // The temporary file beside the target, so that the rename stays on one file system.
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArrayLiteral(".") : slash == 0 ? QByteArrayLiteral("/") : target.left(slash);
    const QByteArray name = target.mid(slash + 1);
    for (int attempt = 0; m_fd < 0; ++attempt) {
        m_temp = tempFileName(folder, name, QRandomGenerator::global()->generate());
        m_fd = ::open(m_temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const int error = errno;
        if (m_fd < 0 && (error != EEXIST || attempt >= 100)) {
            m_temp.clear();
            throw EInOutError(QStringLiteral("Cannot create file \"%1\": %2. The file was left as it was.")
                                  .arg(path, systemError(error)));
        }
    }
    if (exists)
        ::fchmod(m_fd, old.st_mode & 07777); // keeps the old file's permissions; best effort
    m_folder = folder;
    m_target = target;
}

void AtomicFileWriter::write(QByteArrayView bytes)
{
    if (m_fd < 0)
        fail(EBADF);
    if (const int error = writeWhole(m_fd, bytes))
        fail(error);
}

void AtomicFileWriter::commit()
{
    if (m_fd < 0)
        fail(EBADF);
    // Every byte on the disk, then closed; only then the rename.
    int error = ::fsync(m_fd) == 0 ? 0 : errno;
    const int closeError = closeChecked(m_fd);
    m_fd = -1;
    if (error == 0)
        error = closeError;
    if (error == 0 && ::rename(m_temp.constData(), m_target.constData()) != 0)
        error = errno;
    if (error != 0)
        fail(error);
    m_temp.clear();

    // The rename itself on the disk; best effort.
    const int dirFd = ::open(m_folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

void AtomicFileWriter::drop()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.isEmpty()) {
        ::unlink(m_temp.constData());
        m_temp.clear();
    }
}

void AtomicFileWriter::fail(int error)
{
    drop();
    raiseWrite(m_path, error);
}

void writeFileAtomic(const QString &path, const QByteArray &content)
{
    AtomicFileWriter file;
    file.open(path);
    file.write(content);
    file.commit();
}

void appendFileWhole(const QString &path, const QByteArray &bytes)
{
    const QByteArray native = QFile::encodeName(path);
    const auto notRegular = [&] {
        return EInOutError(QStringLiteral("Cannot write file \"%1\": it is not a regular file.").arg(path));
    };
    // A pipe or a device is never opened (a pipe opened for writing waits
    // for a reader); one put in place meanwhile is refused once open.
    struct stat st {};
    if (::stat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        throw notRegular();
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw EInOutError(QStringLiteral("Cannot open file \"%1\": %2.").arg(path, systemError(errno)));
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw notRegular();
    }
    int error = writeWhole(fd, bytes);
    if (error != 0) {
        // Taken back to its old end; best effort.
        while (::ftruncate(fd, st.st_size) != 0 && errno == EINTR) {
        }
    }
    const int closeError = closeChecked(fd);
    if (error == 0)
        error = closeError;
    if (error != 0)
        raiseWrite(path, error);
}

void writeLines(const QString &path, const QStringList &lines)
{
    writeFileAtomic(path, encodeText(joinLinesCrLf(lines)));
}

QByteArray htmlFileBytes(const QStringList &lines)
{
    return QByteArrayLiteral("\xEF\xBB\xBF") + encodeText(joinLinesCrLf(lines));
}

void writeHtmlLines(const QString &path, const QStringList &lines)
{
    writeFileAtomic(path, htmlFileBytes(lines));
}
