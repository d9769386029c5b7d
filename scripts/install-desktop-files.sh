#!/usr/bin/env bash
# Installs Ordalo's desktop entry, MIME types, icon and session-bus service for the current user, pointing at the
# program of the given build folder (default: build). Idempotent; `make run` calls it.
set -euo pipefail
build="${1:-build}"
source="$build/desktop/user"
if [ ! -f "$source/com.morvask.ordalo.desktop" ]; then
    echo "install-desktop-files: no desktop files in $source; configure the build first" >&2
    exit 1
fi
data="${XDG_DATA_HOME:-$HOME/.local/share}"
install -D -m 0644 "$source/com.morvask.ordalo.desktop" "$data/applications/com.morvask.ordalo.desktop"
install -D -m 0644 "$source/com.morvask.ordalo.service" "$data/dbus-1/services/com.morvask.ordalo.service"
install -D -m 0644 "$source/com.morvask.ordalo.xml" "$data/mime/packages/com.morvask.ordalo.xml"
install -D -m 0644 "$source/com.morvask.ordalo.svg" "$data/icons/hicolor/scalable/apps/com.morvask.ordalo.svg"
if [ -f share/OrdaloShareExtension.desktop ] && [ -x "$build/bin/OrdaloShareExtension" ]; then
    sed "s|^Exec=OrdaloShareExtension|Exec=$(realpath "$build/bin/OrdaloShareExtension")|" \
        share/OrdaloShareExtension.desktop > "$data/applications/OrdaloShareExtension.desktop"
fi
# The caches are a convenience: without the tools the files still take effect at the next session.
if command -v update-mime-database >/dev/null; then update-mime-database "$data/mime" >/dev/null 2>&1 || true; fi
if command -v update-desktop-database >/dev/null; then update-desktop-database "$data/applications" >/dev/null 2>&1 || true; fi
