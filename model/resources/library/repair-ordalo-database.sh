#!/bin/sh
# Repairs the store of one library package: repair-ordalo-database.sh PACKAGE
# The damaged store files are kept in "Damaged <time>" inside the package. The new store is, in this order,
# what can be read from the damaged file, else the newest sound backup in "Backup", else nothing. Each
# candidate must pass the integrity check and carry the store's metadata.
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

stamp=$(date -u +%Y%m%dT%H%M%SZ)
damaged="$package/Damaged $stamp"
mkdir -p "$damaged" || exit 4
work="$damaged/recovered.sqlite"

# Salvage from the damaged file and its log while they are still in place: .dump reads table by table and skips
# what it cannot read (the shell's .recover fails on this system). Its closing ROLLBACK after errors would drop
# everything it read, so the script is committed instead.
# A missing store has nothing to salvage: only a backup can bring the library back.
if [ -f "$store" ]; then
    sqlite3 "$store" '.dump' 2>/dev/null | sed 's/^ROLLBACK; -- due to errors$/COMMIT;/' | sqlite3 "$work" >/dev/null 2>&1
fi

for f in "$package"/Database.sqlite "$package"/Database.sqlite-wal "$package"/Database.sqlite-shm \
         "$package"/Database.sqlite-journal; do
    [ -e "$f" ] && { mv "$f" "$damaged/" || exit 5; }
done

# Exit status: 0 recovered from the damaged file, 10 restored from the backup named on standard output,
# 20 nothing could be recovered (no store is left; the damaged one is kept).
if is_good_store "$work"; then
    mv "$work" "$store" || exit 6
    echo "Recovered the store" >&2
    exit 0
fi
ls -t "$package"/Backup/Database-*.sqlite "$package"/Backup/Database.sqlite > "$damaged/backups.txt" 2>/dev/null
while IFS= read -r backup; do
    if is_good_store "$backup"; then
        cp "$backup" "$store.tmp" && mv "$store.tmp" "$store" || exit 7
        echo "Restored the store from the backup $backup" >&2
        echo "$backup"
        exit 10
    fi
done < "$damaged/backups.txt"
echo "Nothing could be recovered" >&2
exit 20
