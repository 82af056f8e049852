/*
 * Splits "host", "host:port" or "[address]:port" into host and port, using the default port when
 * none is given, and returns nothing for text unusable as a host.
 */
#include "platform/base/hostport.h"

std::optional<HostPort> parseHostPort(const QString &text, quint16 defaultPort)
{
    QString host = text;
    QString port;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return std::nullopt;
            port = rest.mid(1);
        }
    } else if (text.count(QLatin1Char(':')) == 1) {
        host = text.section(QLatin1Char(':'), 0, 0);
        port = text.section(QLatin1Char(':'), 1);
    }
    if (host.isEmpty())
        return std::nullopt;
    // Unbracketed text with several colons, such as "::1", stays whole as the host, counts as IPv6
    // and may then hold only hex digits, colons and dots.
    const bool ipv6 = host.contains(QLatin1Char(':'));
    for (const QChar ch : host) {
        if (ch.unicode() <= 0x20 || ch.unicode() == 0x7F || QStringLiteral("/?#@[]\\<>\"'%`").contains(ch))
            return std::nullopt;
        if (ipv6 && !(ch.isDigit() || QStringLiteral("abcdefABCDEF:.").contains(ch)))
            return std::nullopt;
    }
    HostPort out{host, defaultPort};
    // "host:" with nothing after the colon is refused rather than given the default port. Signs
    // such as "+80" fail the digit check, and "0" or "65536" fail the range check.
    if (!port.isEmpty() || text.endsWith(QLatin1Char(':'))) {
        bool ok = false;
        const int p = port.toInt(&ok);
        for (const QChar ch : port)
            if (!ch.isDigit())
                ok = false;
        if (!ok || p < 1 || p > 65535)
            return std::nullopt;
        out.port = quint16(p);
    }
    return out;
}
