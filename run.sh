#!/usr/bin/env bash
# Installs what is missing, builds, and starts Vexlor in the user's base
# folder (seeded from data/ on first use).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
. scripts/deps.sh
vexlor_install_missing

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target vexlor

base="${XDG_DATA_HOME:-$HOME/.local/share}/vexlor"
if [ ! -d "$base/data" ]; then
    mkdir -p "$base/data"
    cp -a data/. "$base/data/"
fi
mkdir -p "$base/sites" "$base/reports" "$base/batch" "$base/help"
# The help document is the program's own: refreshed at every start.
cp -a help/. "$base/help/"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: start Vexlor from a desktop session (DISPLAY or WAYLAND_DISPLAY)." >&2
    exit 1
fi
cd "$base"
exec "$here/build/vexlor"
