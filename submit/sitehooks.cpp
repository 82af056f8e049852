// The run's two per-site hooks: loading the site's profile before its
// engines, and the automatic reports and the profile's last-run stamp after
// them. An error either raises ends the run.
#include "frame/submitUnit.h"
#include "platform/base/datetext.h"
#include "profiles/lprofile.h"
#include "profiles/profilefiles.h"

#include <QCheckBox>

void TForm1::siteProfileHook(const QString &siteAddress)
{
    // The profile index names the site's profile (the address found
    // regardless of letter case); without one the page is submitted as it is.
    siteprofile = profileOfAddress(basedir, siteAddress);
    if (!siteprofile.isEmpty())
        loadProfileByName(this, siteprofile);
}

void TForm1::afterSiteHook()
{
    // Each report stamped with the time it is written.
    if (htmlcheck->isChecked()) {
        endtime = nowTimeText();
        autoreport = true;
        savehtm();
    }
    if (textcheck->isChecked()) {
        endtime = nowTimeText();
        autoreport = true;
        savetext();
    }
    if (emailcheck->isChecked()) {
        endtime = nowTimeText();
        autoreport = true;
        sendmail();
    }
    // Whatever the engines' outcomes were.
    if (!siteprofile.isEmpty())
        stampLastRun(basedir, siteprofile, todayText());
}
