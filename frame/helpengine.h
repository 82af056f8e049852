#pragma once
// The help engine: the help file that start-up names ("Vexlor.hlp") is
// shipped as one HTML document, <base folder>/help/<name>.htm (for
// "Vexlor.hlp": help/Vexlor.htm), which opens in the default web browser
// through the browser link. Each help topic number is an anchor of that
// document ("topic1044"); the contents are its top.
#include <QString>

class TpvlUrl;

// The HTML document that stands for `helpFile`: an absolute name keeps its
// folder; a bare name lies in the base folder's "help" folder.
QString helpDocumentPath(const QString &baseFolder, const QString &helpFile);

// The anchor of a help topic in the document.
QString helpTopicAnchor(int topic);

// The address the browser opens: the document as a file address, with the
// topic's anchor when `topic` is above 0.
QString helpAddress(const QString &documentPath, int topic);

// Opens the help document at `topic` (0: the contents) through `link`. Does
// nothing when no help file is named; raises Exception when the document is
// missing.
void showHelp(TpvlUrl *link, const QString &baseFolder, const QString &helpFile, int topic = 0);

// The two home pages on the maker's web server (host without scheme).
QString makerHomePageAddress(const QString &makerHost);
QString productHomePageAddress(const QString &makerHost);
