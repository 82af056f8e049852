#pragma once
// Engines whose add-URL address is built into the program rather than taken
// from their data file's ACTION.
#include <QString>
#include <array>

struct ImplementerSettings;
struct SiteFields;

// One engine's built-in address: "http://" + its host (the row's entry of
// ImplementerSettings::overrideHosts) + `path` + "?" + `fields`. Placeholders
// in the path and the fields:
// - {url} {email} {title} {name} {company} {city} {state} {country} {phone}
//   {fax}: the site record's value, form-encoded; {descline}: the description
//   line, form-encoded; {keywords}: key1 to key4, each form-encoded, joined
//   by "+" (empty ones included);
// - {category}: the engine's value for the site's category, the data file's
//   own text, as written;
// - {infospace}: the Infospace account, {anzwers}: the Anzwers path segment.
struct RequestOverride {
    const char *engine; // the engine's name, matched exactly
    const char *path;
    const char *fields; // the query: "name=value" pairs joined by "&"
};

constexpr int kOverrideCount = 18;
// The engines with a built-in address, in the order of
// ImplementerSettings::overrideHosts.
extern const std::array<RequestOverride, kOverrideCount> kRequestOverrides;

// Their names, in table order.
const std::array<QString, kOverrideCount> &overrideEngineNames();

// The request address for `engineName`: the built-in address when the name
// equals one of the table's names exactly, else `action` unchanged.
QString applyRequestOverrides(const QString &engineName, const QString &action,
                              const SiteFields &site, const QString &descline,
                              const QString &categoryValue,
                              const ImplementerSettings &settings);
