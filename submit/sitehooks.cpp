// The run's two per-site hooks: loading the site's profile before its
// engines, and the automatic reports after them.
#include "frame/submitUnit.h"

void TForm1::siteProfileHook(const QString &siteAddress)
{
    Q_UNUSED(siteAddress);
}

void TForm1::afterSiteHook()
{
}
