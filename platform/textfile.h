#pragma once
// Reading and writing the program's text files.
#include <QByteArray>
#include <QString>
#include <QStringList>

// Decodes file content: UTF-8 when the bytes are valid UTF-8 (a leading byte
// order mark is dropped), Windows-1252 otherwise.
QString decodeText(const QByteArray &bytes);

// Encodes text for a file: UTF-8.
QByteArray encodeText(const QString &text);

// Reads a whole text file; raises EInOutError when it exists but cannot be read.
QString readTextFile(const QString &path);

// Splits text into lines at CR LF, CR or LF. Every line, empty ones included,
// is one entry; a line break after the last line adds no entry.
QStringList splitLines(const QString &text);

// Reads a plain list file: one entry per line (see splitLines).
QStringList readLines(const QString &path);

// Joins entries, each followed by CR LF (the last one too).
QString joinLinesCrLf(const QStringList &lines);

// Replaces a file's content atomically: writes a temporary file beside it and
// renames it over the old one. Raises EInOutError on failure, leaving the old
// file as it was.
void writeFileAtomic(const QString &path, const QByteArray &content);

// Writes a plain list file, every entry followed by CR LF.
void writeLines(const QString &path, const QStringList &lines);
