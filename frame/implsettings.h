#pragma once
// Values the program keeps about the maker's servers and the engines' hosts.
// Each has a built-in default and can be overridden in the settings store,
// key Software\Zentrova\Vexlor, subkey "hosts" (value names below); the
// program never writes that subkey. A host value may carry a port
// ("127.0.0.1:8080").
#include <QString>
#include <array>
#include <string_view>

// The engines of the built-in request overrides, in the order of
// ImplementerSettings::overrideHosts; the override table is checked against
// it when it is compiled.
inline constexpr std::array<std::string_view, 18> kOverrideHostEngines = {
    "Infoseek", "Meta Data", "Lycos UK", "Lycos Germany", "Lycos Sweden", "Lycos",
    "Intersearch", "Infospace", "HotBot", "Fireball", "Eule", "Scrub The Web",
    "Northern Light", "Austronaut", "Ariana", "Anzwers", "Euro Seek Links", "Alta Vista",
};
// The rank checker's engines, each host array below in the order of its
// engine list (Infoseek, Yahoo, Alta Vista, AOL NetFind, Lycos, Excite,
// HotBot, WebCrawler); the rank engine table is checked against this count
// when it is compiled.
inline constexpr std::size_t kRankHostCount = 8;

struct ImplementerSettings {
    QString makerHost;        // MakerHost: the maker's web host, without scheme
    QString makerHomePage;    // MakerHomePage: absolute address of the maker's home page
    // OverrideHost1 .. OverrideHost18: add-URL hosts of the built-in request overrides,
    // in the order of kOverrideHostEngines.
    std::array<QString, kOverrideHostEngines.size()> overrideHosts;
    QString infospaceAccount; // InfospaceAccount: 8 decimal digits
    QString anzwersSegment;   // AnzwersSegment: 10 letters or digits, then 30 upper-case hex digits
    // RankHost1 .. RankHost8: search hosts of the rank checker.
    std::array<QString, kRankHostCount> rankHosts;
    QString hotbotToken;      // HotBotToken: 8 letters or digits, then 32 upper-case hex digits
    // BrowseHost1 .. BrowseHost8: hosts of the result pages opened in the browser, same order.
    std::array<QString, kRankHostCount> browseHosts;
    QString updateHost;       // UpdateHost
    QString updateUser;       // UpdateUser
    QString updatePassword;   // UpdatePassword (never logged or shown in clear)
    QString placeholderEmail; // PlaceholderEmail: contact address used when a profile has none

    // The built-in values.
    static ImplementerSettings defaults();
    // The built-in values overridden by what the settings store holds. A store
    // that cannot be read gives the built-in values.
    static ImplementerSettings load();
    // The settings store key and subkey.
    static QString registryKey();
    static QString registrySubkey();
};
