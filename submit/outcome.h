#pragma once
// How a submission run judges one engine's request.
#include <QString>
#include <optional>

enum class SubmissionOutcome { Posted, Skipped, Failed };

// The outcome of a request that returned normally (`failure` empty) or failed
// with that error message; a skip asked for meanwhile wins over both. Engines
// that took the site often answer with a 302 (THTTP::isFoundRedirect): that
// counts as posted.
SubmissionOutcome decideOutcome(bool skipRequested, const std::optional<QString> &failure);

// The error of an engine whose data file names a method other than "POST"
// and "GET": no request is sent and the engine fails with this text.
constexpr int UnknownMethodCode = 153;
QString unknownMethodError(const QString &method);
