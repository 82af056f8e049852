#pragma once
// Reading a WAV file's header.
#include <QString>
#include <optional>

// The playing time of a RIFF/WAVE file in milliseconds (rounded up), from its
// "fmt " and "data" chunks; nothing when the file is missing, unreadable or
// not a WAV file.
std::optional<qint64> wavDurationMs(const QString &path);
