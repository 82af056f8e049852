#pragma once
// The rank check's pages: the depth and the pages it fetches, their progress
// captions and request addresses, and the scan that finds where a site's
// first result link stands on one result page (findrank). Text handling: no
// window, no network.
#include "rank/rankengines.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The depth a check uses for the depth box's text: a text that is no whole
// number gives 100, a value above 500 gives 500; 0 and negative values stay.
int rankDepth(const QString &depthText);

// Whether the check fetches the page starting at `start` for that depth.
bool fetchesPage(const RankEngineInfo &engine, int start, int depth);

// The check box caption while the page at `start` is fetched, e.g.
// "Checking Yahoo results 51 to 100".
QString progressCaption(const RankEngineInfo &engine, int start);

// The request address of the result page at `start`: "http://" + host +
// the engine's path and query. The phrase goes in percent-encoded (every
// UTF-8 byte outside letters, digits and "-_.~" as %XX, "+" kept as it
// stands for a blank).
QString rankRequestAddress(const RankEngineInfo &engine, const QString &host, int start,
                           const QString &phrase, const QString &hotbotToken);

// The place, counted from 1, of the first result link on `page` whose text
// contains `site`, or 0 when there is none. A result is a `marker`
// occurrence followed, somewhere later, by "http:"; its link runs from that
// "http:" up to the next `terminator` (or the end of the page); scanning
// goes on after the link. The marker, "http:" and the terminator match
// exactly; the site matches anywhere in the link without regard to the
// letter case of A to Z; an empty site never matches. The page is scanned as
// the bytes received, once, in time linear in its length.
int findrank(QByteArrayView page, QByteArrayView marker, QByteArrayView terminator, const QString &site);

// The same scan made as the page arrives, piece by piece: the outcome is
// findrank's for the pieces joined. Between pieces it keeps only the few
// bytes a match may still need (never the page), and once the site's link
// is found the rest of the page is not looked at. An error while scanning
// counts as a page without a hit.
class ResultScan {
public:
    // Starts the scan of a new page (the memory of the last one is used
    // again).
    void start(QByteArrayView marker, QByteArrayView terminator, const QString &site);
    // The next bytes of the page.
    void feed(QByteArrayView piece);
    // The page is complete: findrank's outcome for it.
    int finish();
    // The bytes kept between pieces.
    qsizetype heldBytes() const { return m_held.size(); }

private:
    enum class State { Marker, Scheme, Link, Done };
    qsizetype scan(QByteArrayView bytes, qsizetype pos, qsizetype stop);
    bool linkHolds(QByteArrayView linkBytes);

    QByteArray m_marker;
    QByteArray m_terminator;
    QByteArray m_wanted;  // the site, A..Z folded to a..z
    QByteArray m_held;    // the end of what came that a match may still need
    QByteArray m_fold;    // the link's last bytes, folded
    State m_state = State::Done;
    int m_count = 0;      // result links seen, the current one included
    int m_result = 0;
};

