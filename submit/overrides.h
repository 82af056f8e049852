#pragma once
// Engines whose add-URL address is built into the program rather than taken
// from their data file's ACTION.
#include <QString>
#include <array>

struct ImplementerSettings;
struct SiteFields;

// Names of the engines with a built-in address, in table order (the order of
// ImplementerSettings::overrideHosts).
constexpr int kOverrideCount = 18;
const std::array<QString, kOverrideCount> &overrideEngineNames();

// The request address for `engineName`: the built-in address when the name
// equals one of the table's names exactly, else `action` unchanged. Values
// from the site record are form-encoded; the category value is the engine
// data file's own text and goes in as written.
QString applyRequestOverrides(const QString &engineName, const QString &action,
                              const SiteFields &site, const QString &descline,
                              const QString &categoryValue,
                              const ImplementerSettings &settings);
