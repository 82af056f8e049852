/*
 * Supplies the built-in implementer settings and overlays them with values found in the registry
 * under the program's key and its hosts subkey. load starts from defaults and replaces a field
 * only when its value name exists, so a partly filled store changes only what it holds. The host
 * lists are read by position with 1-based names, so stored values can replace entries but never
 * add or remove any.
 */
#include "frame/implsettings.h"
#include "platform/base/exceptions.h"
#include "platform/base/regini.h"

namespace {

// The update password is kept masked so that it does not stand in the binary
// as plain text.
QString unmask(const unsigned char *bytes, size_t n)
{
    // Each byte is XORed with 0x5A and becomes one character. Because XOR undoes itself, masking
    // new text means XORing each of its bytes with 0x5A.
    QString out;
    for (size_t i = 0; i < n; ++i)
        out.append(QChar(char(bytes[i] ^ 0x5A)));
    return out;
}

// The masked bytes. The length is passed with sizeof at the call, so the table may change length
// without other edits.
const unsigned char kUpdatePassword[] = {0x39, 0x3f, 0x2a, 0x3b, 0x28, 0x2e,
                                         0x6b, 0x69, 0x6e, 0x6f};

} // namespace

QString ImplementerSettings::registryKey() { return QStringLiteral("Software\\Zentrova\\Vexlor"); }
QString ImplementerSettings::registrySubkey() { return QStringLiteral("hosts"); }

ImplementerSettings ImplementerSettings::defaults()
{
    ImplementerSettings s;
    s.makerHost = QStringLiteral("www.zentrova.com");
    s.makerHomePage = QStringLiteral("http://www.zentrova.com/home.htm");
    // The position in this list fixes the value name load matches, OverrideHost1 to
    // OverrideHost18; inserting or moving a host renumbers the names after it.
    s.overrideHosts = {
        QStringLiteral("www.infoseek.com"),
        QStringLiteral("www.metadata.net"),
        QStringLiteral("www.lycos.co.uk"),
        QStringLiteral("www.lycos.de"),
        QStringLiteral("www.lycos.se"),
        QStringLiteral("www.lycos.com"),
        QStringLiteral("www.intersearch.com"),
        QStringLiteral("www.infospace.com"),
        QStringLiteral("www.hotbot.com"),
        QStringLiteral("www.fireball.de"),
        QStringLiteral("www.eule.de"),
        QStringLiteral("www.scrubtheweb.com"),
        QStringLiteral("www.northernlight.com"),
        QStringLiteral("www.austronaut.at"),
        QStringLiteral("www.ariana.it"),
        QStringLiteral("www.anzwers.com.au"),
        QStringLiteral("www.euroseek.net"),
        QStringLiteral("add-url.altavista.com"),
    };
    s.infospaceAccount = QStringLiteral("10271348");
    s.anzwersSegment = QStringLiteral("AZ7QK2M9PX3F0B6E1D4C8A2F5E7B9C1D3A5F7E9B");
    // Read as RankHost1 to RankHost8. Each index pairs with browseHosts' entry at the same index.
    s.rankHosts = {
        QStringLiteral("www.infoseek.com"),
        QStringLiteral("search.yahoo.com"),
        QStringLiteral("www.altavista.com"),
        QStringLiteral("search.aol.com"),
        QStringLiteral("www.lycos.com"),
        QStringLiteral("search.excite.com"),
        QStringLiteral("www.hotbot.com"),
        QStringLiteral("www.webcrawler.com"),
    };
    s.hotbotToken = QStringLiteral("HB7X2K9Q0A1B2C3D4E5F60718293A4B5C6D7E8F9");
    // Alta Vista and WebCrawler show their result pages on other hosts than
    // the ones the rank checker asks.
    s.browseHosts = {
        QStringLiteral("www.infoseek.com"),
        QStringLiteral("search.yahoo.com"),
        QStringLiteral("search.altavista.com"),
        QStringLiteral("search.aol.com"),
        QStringLiteral("www.lycos.com"),
        QStringLiteral("search.excite.com"),
        QStringLiteral("www.hotbot.com"),
        QStringLiteral("search.webcrawler.com"),
    };
    s.updateHost = QStringLiteral("ftp.zentrova.com");
    s.updateUser = QStringLiteral("vexlor");
    s.updatePassword = unmask(kUpdatePassword, sizeof kUpdatePassword);
    s.placeholderEmail = QStringLiteral("none@example.com");
    return s;
}

ImplementerSettings ImplementerSettings::load()
{
    ImplementerSettings s = defaults();
    // Fields are replaced one at a time, so if an Exception is raised partway, the values read
    // before it stay and the rest keep their defaults.
    try {
        const TRegIniFile reg(registryKey());
        const QString sub = registrySubkey();
        // ValueExists is checked first so that a missing name keeps the current value; the current
        // value is also ReadString's fallback.
        auto take = [&](const QString &name, QString &value) {
            if (reg.ValueExists(sub, name))
                value = reg.ReadString(sub, name, value);
        };
        take(QStringLiteral("MakerHost"), s.makerHost);
        take(QStringLiteral("MakerHomePage"), s.makerHomePage);
        // For i = 0 the name is "OverrideHost1". A stored OverrideHost19 is never read, because
        // the loop stops at the list's size.
        for (size_t i = 0; i < s.overrideHosts.size(); ++i)
            take(QStringLiteral("OverrideHost%1").arg(i + 1), s.overrideHosts[i]);
        take(QStringLiteral("InfospaceAccount"), s.infospaceAccount);
        take(QStringLiteral("AnzwersSegment"), s.anzwersSegment);
        for (size_t i = 0; i < s.rankHosts.size(); ++i)
            take(QStringLiteral("RankHost%1").arg(i + 1), s.rankHosts[i]);
        take(QStringLiteral("HotBotToken"), s.hotbotToken);
        for (size_t i = 0; i < s.browseHosts.size(); ++i)
            take(QStringLiteral("BrowseHost%1").arg(i + 1), s.browseHosts[i]);
        take(QStringLiteral("UpdateHost"), s.updateHost);
        take(QStringLiteral("UpdateUser"), s.updateUser);
        // A stored value replaces the unmasked built-in and is taken as plain text.
        take(QStringLiteral("UpdatePassword"), s.updatePassword);
        take(QStringLiteral("PlaceholderEmail"), s.placeholderEmail);
    } catch (const Exception &) {
        // An unreadable store leaves the built-in values.
    }
    return s;
}
