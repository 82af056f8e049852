#pragma once
// Server settings as the user types them: "host", "host:port" or
// "[IPv6 address]:port".
#include <QString>
#include <QtGlobal>
#include <optional>

struct HostPort {
    QString host; // without brackets
    quint16 port = 0;
};

// The host and port of a server setting, the port defaulting to
// defaultPort; nothing for a text that is not one host (blanks, control
// characters or URL punctuation in it, an empty host) or whose port is not a
// number from 1 to 65535.
std::optional<HostPort> parseHostPort(const QString &text, quint16 defaultPort);
