#!/usr/bin/env bash
# The desktop entries pass desktop-file-validate, and the user install puts the entry, the MIME types (which the
# MIME database then knows), the icon and the session-bus service in place, pointing at this build's program.
set -euo pipefail
source_dir="$1"
build="$2"
for entry in "$build/desktop/install/com.morvask.ordalo.desktop" "$build/desktop/user/com.morvask.ordalo.desktop" \
    "$source_dir/share/OrdaloShareExtension.desktop"; do
    desktop-file-validate "$entry"
done
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
(cd "$source_dir" && XDG_DATA_HOME="$data" bash scripts/install-desktop-files.sh "$build")
grep -qx "Exec=$build/bin/Ordalo %F" "$data/applications/com.morvask.ordalo.desktop"
grep -qx "Exec=$build/bin/Ordalo --action import-clipboard" "$data/applications/com.morvask.ordalo.desktop"
grep -qx "Name=com.morvask.ordalo" "$data/dbus-1/services/com.morvask.ordalo.service"
grep -qx "Exec=$build/bin/Ordalo" "$data/dbus-1/services/com.morvask.ordalo.service"
test -f "$data/icons/hicolor/scalable/apps/com.morvask.ordalo.svg"
grep -q "^application/x-ordalo-import-package$" "$data/mime/types"
grep -q "application/x-ordalo-library" "$data/mime/globs2"
echo "desktop files: ok"
