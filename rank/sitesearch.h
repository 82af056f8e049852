#pragma once
// The Search page's result-page table: the address of an engine's own result
// page for an address or keywords, opened in the browser.
#include "rank/rankengines.h"

#include <QString>

// "http://" + the engine's browse host + the engine's path and query with
// the text put in: blanks become "+", then every UTF-8 byte outside letters,
// digits and "-_.~" becomes %XX ("+" stays).
QString resultPageAddress(RankEngine engine, const QString &browseHost, const QString &text);
