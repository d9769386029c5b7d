#!/bin/sh
# Repairs the store of one library package: repair-ordalo-database.sh PACKAGE
# The damaged store files are kept in "Damaged <time>" inside the package. The new store is, in this order,
# what sqlite3's recovery reads from the damaged file, else the backup in "Backup", else nothing (the program
# then starts an empty store). Each candidate must pass the integrity check and carry the store's metadata.
# Exit status 0: "Database.sqlite" can be opened (or is absent and will be made); anything else: failure.
set -u
package=$1
[ -d "$package" ] || { echo "No package folder: $package" >&2; exit 2; }
command -v sqlite3 >/dev/null 2>&1 || { echo "sqlite3 is missing" >&2; exit 3; }
store="$package/Database.sqlite"

is_good_store() {
    [ -f "$1" ] || return 1
    [ "$(sqlite3 -readonly "$1" 'PRAGMA integrity_check;' 2>/dev/null)" = "ok" ] || return 1
    [ "$(sqlite3 -readonly "$1" "SELECT count(*) FROM sqlite_master WHERE name = 'Z_METADATA';" 2>/dev/null)" = "1" ]
}

[ -f "$store" ] || exit 0
stamp=$(date -u +%Y%m%dT%H%M%SZ)
damaged="$package/Damaged $stamp"
mkdir -p "$damaged" || exit 4
work="$damaged/recovered.sqlite"

# Recover from the damaged file and its log while they are still in place.
sqlite3 "$store" '.recover' 2>/dev/null | sqlite3 "$work" >/dev/null 2>&1

for f in "$package"/Database.sqlite "$package"/Database.sqlite-wal "$package"/Database.sqlite-shm \
         "$package"/Database.sqlite-journal; do
    [ -e "$f" ] && { mv "$f" "$damaged/" || exit 5; }
done

if is_good_store "$work"; then
    mv "$work" "$store" || exit 6
    echo "Recovered the store" >&2
elif is_good_store "$package/Backup/Database.sqlite"; then
    cp "$package/Backup/Database.sqlite" "$store.tmp" && mv "$store.tmp" "$store" || exit 7
    echo "Restored the store from the backup" >&2
else
    echo "Nothing could be recovered; a new store will be made" >&2
fi
exit 0
