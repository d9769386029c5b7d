#!/usr/bin/env bash
# The store repair's helper loads no library of windows, drawing or the network: each one it needs costs its start
# time (which the repair of a small library waits for) and the GUI library alone brought some thirty more.
set -euo pipefail
helper="$1"
needed="$(readelf -d "$helper" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
test -n "$needed"
grep -qx 'libQt6Core.so.6' <<<"$needed"
if grep -E '^libQt6(Gui|Widgets|Network|Qml|DBus)\.' <<<"$needed"; then
    echo "the helper needs the libraries above" >&2
    exit 1
fi
