#include "rank/resultscan.h"
#include "platform/base/convert.h"
#include "platform/base/escape.h"

#include <QByteArray>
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

} // namespace

int findrank(QByteArrayView page, QByteArrayView marker, QByteArrayView terminator, const QString &site)
{
    static constexpr QByteArrayView kScheme("http:");
    try {
        qsizetype k = find(page, 0, marker);
        if (k < 0)
            return 0;
        QByteArray wanted = site.toUtf8();
        for (char &c : wanted)
            c = lowerAscii(c);
        QByteArray link; // the current link folded to lower case
        int count = 0;
        for (;;) {
            const qsizetype start = findNear(page, k + marker.size(), kScheme);
            if (start < 0)
                return 0;
            const qsizetype term = findNear(page, start, terminator);
            const qsizetype end = term < 0 ? page.size() : term;
            ++count;
            if (!wanted.isEmpty() && end - start >= wanted.size()) {
                link.resize(end - start);
                const char *from = page.data() + start;
                char *to = link.data();
                for (qsizetype n = 0; n < link.size(); ++n)
                    to[n] = lowerAscii(from[n]);
                if (findNear(link, 0, wanted) >= 0)
                    return count;
            }
            if (end >= page.size())
                return 0;
            k = find(page, end, marker);
            if (k < 0)
                return 0;
        }
    } catch (...) {
        // Whatever goes wrong in a pass counts as a page without a hit.
        return 0;
    }
}
