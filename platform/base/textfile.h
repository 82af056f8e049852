#pragma once
// Reading and writing the program's text files.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

// Decodes file content (a leading UTF-8 byte order mark is dropped). Each
// line is read as UTF-8 when it is valid UTF-8, as Windows-1252 otherwise, so
// a stray Windows-1252 byte does not change how the other lines read.
QString decodeText(const QByteArray &bytes);

// Decodes one line (without its line break): UTF-8 when it is valid UTF-8,
// Windows-1252 otherwise.
QString decodeLine(QByteArrayView line);

// Encodes text for a file: UTF-8.
QByteArray encodeText(const QString &text);

// The largest file that is read whole: 64 MB.
constexpr qint64 kMaxReadFileBytes = 64 * 1024 * 1024;

// Reads a whole file. Raises EInOutError when it cannot be read, also when it
// is not a regular file (a pipe or a device is refused unread, without
// waiting) and when it is larger than kMaxReadFileBytes (refused unread, or
// as soon as a file that grows while it is read passes the limit).
QByteArray readFileBytes(const QString &path);
// The same for a file that may be missing: nullopt when there is none
// (QFileInfo::exists() would say false).
std::optional<QByteArray> readFileBytesIfExists(const QString &path);

// Reads a whole text file (readFileBytes, then decodeText).
QString readTextFile(const QString &path);

// Splits text into lines at CR LF, CR or LF. Every line, empty ones included,
// is one entry; a line break after the last line adds no entry.
QStringList splitLines(const QString &text);

// Reads a plain list file: one entry per line (see splitLines).
QStringList readLines(const QString &path);

// Joins entries, each followed by CR LF (the last one too).
QString joinLinesCrLf(const QStringList &lines);

// Replaces a file's content whole or not at all, the content written in
// pieces: open() creates a temporary file beside the file, write() adds to
// it, commit() checks that every byte reached the disk (fsync, close),
// renames the temporary file over the file and puts the rename on the disk.
// drop(), or destroying the writer before commit(), removes the temporary
// file. A link to a file replaces the file it names and stays a link; the new
// file keeps the old one's permissions. A path that is not a regular file and
// a read-only file (for root too) are refused. Every failure (a full disk, a
// file size limit, a missing folder) raises EInOutError with the system's
// reason and drops the writer: the old file stays as it was and no temporary
// file is left behind. Every file the program writes goes through here.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    // Starts replacing `path`. `nativePath` is its name as the system takes
    // it, for a name that must keep bytes that are not UTF-8; by default
    // QFile::encodeName(path). Failure texts name `path`.
    void open(const QString &path, const QByteArray &nativePath = QByteArray());
    void write(QByteArrayView bytes);
    void commit();
    void drop();
    // Between a successful open() and commit(), drop() or a failure.
    bool isOpen() const { return m_fd >= 0; }

private:
    [[noreturn]] void fail(int error);

    QString m_path;        // as failure texts name it
    QByteArray m_folder;   // the target's folder and its temporary file
    QByteArray m_target;
    QByteArray m_temp;
    int m_fd = -1;
};

// Writes a whole file through AtomicFileWriter.
void writeFileAtomic(const QString &path, const QByteArray &content);

// Appends bytes to an existing regular file, whole or not at all: a write
// that fails (a full disk, a file size limit) is taken back. Raises
// EInOutError with the system's reason on any failure, also when the file is
// missing or is not a regular file (which is refused without waiting).
void appendFileWhole(const QString &path, const QByteArray &bytes);

// Writes a plain list file, every entry followed by CR LF.
void writeLines(const QString &path, const QStringList &lines);
// An HTML file's content: a UTF-8 byte-order mark, then the lines, each
// followed by CR LF; writeHtmlLines writes it whole or not at all.
QByteArray htmlFileBytes(const QStringList &lines);
void writeHtmlLines(const QString &path, const QStringList &lines);
