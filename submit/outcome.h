#pragma once
// How a submission run judges one engine's request.
#include <QString>
#include <optional>

enum class EngineOutcome { Posted, Skipped, Failed };

// True for the three redirect answers that engines give when they took the
// site: "151: 302 Found", "151: 302 Moved Temporarily", "151: 302 Document Found".
bool isAcceptedRedirect(const QString &errorMessage);

// The outcome of a request that returned normally (`failure` empty) or failed
// with that error message; a skip asked for meanwhile wins over both.
EngineOutcome decideOutcome(bool skipRequested, const std::optional<QString> &failure);

// The error of an engine whose data file names a method other than "POST"
// and "GET": no request is sent and the engine fails with this text.
constexpr int UnknownMethodCode = 153;
QString unknownMethodError(const QString &method);
