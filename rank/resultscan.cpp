#include "rank/resultscan.h"
#include "platform/base/convert.h"
#include "platform/base/escape.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <string.h>

int rankDepth(const QString &depthText)
{
    const int depth = tryStrToInt(depthText).value_or(100);
    return depth > 500 ? 500 : depth;
}

bool fetchesPage(const RankEngineInfo &engine, int start, int depth)
{
    return start < depth || (start == 0 && engine.firstPageAlways);
}

QString progressCaption(const RankEngineInfo &engine, int start)
{
    return QLatin1String(start == 0 ? engine.progressFirst : engine.progressLater) + QString::number(start + 1)
           + QStringLiteral(" to ") + QString::number(start + engine.step);
}

QString rankRequestAddress(const RankEngineInfo &engine, const QString &host, int start, const QString &phrase,
                           const QString &hotbotToken)
{
    const QLatin1String pattern(start == 0 ? engine.firstRequest : engine.laterRequest);
    return QStringLiteral("http://") + host + fillPlaceholders(pattern, [&](QLatin1String name) {
               if (name == QLatin1String("p"))
                   return percentEncode(phrase);
               if (name == QLatin1String("i"))
                   return QString::number(start);
               if (name == QLatin1String("i+1"))
                   return QString::number(start + 1);
               if (name == QLatin1String("i-50"))
                   return QString::number(start - 50);
               if (name == QLatin1String("T"))
                   return hotbotToken;
               return QString();
           });
}

namespace {

// Where `needle` first occurs in `hay` at or after `from`; -1 when it does
// not, or when `needle` is empty.
qsizetype find(QByteArrayView hay, qsizetype from, QByteArrayView needle)
{
    if (needle.isEmpty() || from > hay.size())
        return -1;
    const void *hit = memmem(hay.data() + from, size_t(hay.size() - from), needle.data(), size_t(needle.size()));
    return hit ? static_cast<const char *>(hit) - hay.data() : -1;
}

// The same for a text expected close by (the "http:" after a marker, the
// end of a link, the site inside a link): a scan for its first byte, then a
// comparison, without the set-up that memmem makes on every call.
qsizetype findNear(QByteArrayView hay, qsizetype from, QByteArrayView needle)
{
    if (needle.isEmpty() || from < 0 || hay.size() - from < needle.size())
        return -1;
    const char *const begin = hay.data();
    const qsizetype last = hay.size() - needle.size(); // the last place it may start
    const char first = needle.front();
    const size_t rest = size_t(needle.size() - 1);
    for (qsizetype at = from; at <= last; ++at) {
        const void *hit = std::memchr(begin + at, first, size_t(last - at + 1));
        if (!hit)
            return -1;
        at = static_cast<const char *>(hit) - begin;
        if (std::memcmp(begin + at + 1, needle.data() + 1, rest) == 0)
            return at;
    }
    return -1;
}

inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }

constexpr QByteArrayView kScheme("http:");

} // namespace

int findrank(QByteArrayView page, QByteArrayView marker, QByteArrayView terminator, const QString &site)
{
    ResultScan scan;
    scan.start(marker, terminator, site);
    scan.feed(page);
    return scan.finish();
}

void ResultScan::start(QByteArrayView marker, QByteArrayView terminator, const QString &site)
{
    m_marker = marker.toByteArray();
    m_terminator = terminator.toByteArray();
    m_wanted = site.toUtf8();
    for (char &c : m_wanted)
        c = lowerAscii(c);
    m_held.resize(0);
    m_fold.resize(0);
    m_count = 0;
    m_result = 0;
    // Without a marker there is no result, and an empty site matches none.
    m_state = m_marker.isEmpty() || m_wanted.isEmpty() ? State::Done : State::Marker;
}

void ResultScan::feed(QByteArrayView piece)
{
    if (m_state == State::Done || piece.isEmpty())
        return;
    try {
        // The longest text looked for: what is held is shorter.
        const qsizetype longest = std::max({m_marker.size(), kScheme.size(), m_terminator.size()});
        qsizetype from = 0;
        if (!m_held.isEmpty() && piece.size() < longest) {
            // A short piece joins what is held.
            m_held.append(piece);
            m_held.remove(0, scan(m_held, 0, m_held.size()));
            return;
        }
        if (!m_held.isEmpty()) {
            // What begins in the held bytes ends within the piece's first
            // bytes: those are scanned with them, the piece itself in place.
            const qsizetype held = m_held.size();
            m_held.append(piece.first(longest - 1));
            from = scan(m_held, 0, held) - held;
            m_held.resize(0);
        }
        const qsizetype keep = scan(piece, from, piece.size());
        m_held.append(piece.sliced(keep));
    } catch (...) {
        // Whatever goes wrong in a pass counts as a page without a hit.
        m_result = 0;
        m_state = State::Done;
        m_held.clear();
    }
}

int ResultScan::finish()
{
    // A link still open runs to the end of the page.
    if (m_state == State::Link) {
        try {
            if (linkHolds(m_held))
                m_result = m_count;
        } catch (...) {
            m_result = 0;
        }
    }
    m_state = State::Done;
    m_held.resize(0);
    return m_result;
}

// Scans `bytes` from `pos` for what begins before `stop`. With `stop` at the
// end of the bytes, returns where the bytes that must be kept begin (the
// beginning of a text cut off by the end of what came); else where the scan
// goes on in the bytes that follow `stop`, counted in `bytes`.
qsizetype ResultScan::scan(QByteArrayView bytes, qsizetype pos, qsizetype stop)
{
    const bool toTheEnd = stop == bytes.size();
    // Where the first `needle` that cannot be decided here would begin.
    const auto undecided = [&](qsizetype needle) {
        return toTheEnd ? bytes.size() - std::max<qsizetype>(needle - 1, 0) : stop;
    };
    for (;;) {
        switch (m_state) {
        case State::Marker: {
            const qsizetype k = find(bytes, pos, m_marker);
            const qsizetype limit = undecided(m_marker.size());
            if (k < 0 || k >= limit)
                return std::max(pos, limit);
            pos = k + m_marker.size();
            m_state = State::Scheme;
            break;
        }
        case State::Scheme: {
            const qsizetype start = findNear(bytes, pos, kScheme);
            const qsizetype limit = undecided(kScheme.size());
            if (start < 0 || start >= limit)
                return std::max(pos, limit);
            ++m_count;
            m_fold.resize(0);
            pos = start;
            m_state = State::Link;
            break;
        }
        case State::Link: {
            // The link runs up to its terminator; bytes that may begin the
            // terminator wait for what follows.
            const qsizetype term = findNear(bytes, pos, m_terminator);
            const qsizetype limit = undecided(m_terminator.size());
            const bool ends = term >= 0 && term < limit;
            const qsizetype inLink = ends ? term : std::max(pos, limit);
            if (linkHolds(bytes.sliced(pos, inLink - pos))) {
                m_result = m_count;
                m_state = State::Done;
                return bytes.size();
            }
            if (!ends)
                return inLink;
            pos = term;
            m_state = State::Marker;
            break;
        }
        case State::Done:
            return bytes.size();
        }
    }
}

// Adds bytes of the current link; true once the link holds the site.
bool ResultScan::linkHolds(QByteArrayView linkBytes)
{
    const qsizetype old = m_fold.size();
    m_fold.resize(old + linkBytes.size());
    const char *from = linkBytes.data();
    char *to = m_fold.data() + old;
    for (qsizetype n = 0; n < linkBytes.size(); ++n)
        to[n] = lowerAscii(from[n]);
    if (findNear(m_fold, 0, m_wanted) >= 0)
        return true;
    // Only the bytes that may begin the site are kept.
    const qsizetype keep = m_wanted.size() - 1;
    if (m_fold.size() > keep)
        m_fold.remove(0, m_fold.size() - keep);
    return false;
}
