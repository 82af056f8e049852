/*
 * Turns a request's result into posted, skipped or failed, and formats the error for an unknown
 * method.
 */
#include "submit/outcome.h"
#include "platform/base/http.h"

SubmissionOutcome decideOutcome(bool skipRequested, const std::optional<QString> &failure)
{
    if (skipRequested)
        return SubmissionOutcome::Skipped;
    if (!failure || THTTP::isFoundRedirect(*failure))
        return SubmissionOutcome::Posted;
    return SubmissionOutcome::Failed;
}

QString unknownMethodError(const QString &method)
{
    // E.g. "153: Unknown request method "PUT"".
    return QStringLiteral("%1: Unknown request method \"%2\"").arg(UnknownMethodCode).arg(method);
}
