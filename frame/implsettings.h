#pragma once
// Values the program keeps about the maker's servers and the engines' hosts.
// Each has a built-in default and can be overridden in the settings store,
// key Software\Zentrova\Vexlor, subkey "hosts" (value names below); the
// program never writes that subkey. A host value may carry a port
// ("127.0.0.1:8080").
#include <QString>
#include <array>

struct ImplementerSettings {
    QString makerHost;        // MakerHost: the maker's web host, without scheme
    QString makerHomePage;    // MakerHomePage: absolute address of the maker's home page
    // OverrideHost1 .. OverrideHost18: add-URL hosts of the built-in request overrides,
    // in the order Infoseek, Meta Data, Lycos UK, Lycos Germany, Lycos Sweden, Lycos,
    // Intersearch, Infospace, HotBot, Fireball, Eule, Scrub The Web, Northern Light,
    // Austronaut, Ariana, Anzwers, Euro Seek Links, Alta Vista.
    std::array<QString, 18> overrideHosts;
    QString infospaceAccount; // InfospaceAccount: 8 decimal digits
    QString anzwersSegment;   // AnzwersSegment: 10 letters or digits, then 30 upper-case hex digits
    // RankHost1 .. RankHost8: search hosts of the rank checker, in the order Infoseek,
    // Yahoo, Alta Vista, AOL NetFind, Lycos, Excite, HotBot, WebCrawler.
    std::array<QString, 8> rankHosts;
    QString hotbotToken;      // HotBotToken: 8 letters or digits, then 32 upper-case hex digits
    // BrowseHost1 .. BrowseHost8: hosts of the result pages opened in the browser, same order.
    std::array<QString, 8> browseHosts;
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
