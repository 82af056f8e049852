#include "submit/outcome.h"

bool isAcceptedRedirect(const QString &errorMessage)
{
    return errorMessage == QLatin1String("151: 302 Found")
           || errorMessage == QLatin1String("151: 302 Moved Temporarily")
           || errorMessage == QLatin1String("151: 302 Document Found");
}

EngineOutcome decideOutcome(bool skipRequested, const std::optional<QString> &failure)
{
    if (skipRequested)
        return EngineOutcome::Skipped;
    if (!failure || isAcceptedRedirect(*failure))
        return EngineOutcome::Posted;
    return EngineOutcome::Failed;
}

QString unknownMethodError(const QString &method)
{
    return QStringLiteral("%1: Unknown request method \"%2\"").arg(UnknownMethodCode).arg(method);
}
