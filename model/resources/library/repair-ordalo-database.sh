#!/bin/sh
# Repairs the store of one library package: repair-ordalo-database.sh PACKAGE
# The damaged store files are kept in "Damaged <time>" inside the package. The candidates for the new store are
# what can be read from the damaged file (or, with no store left, what an earlier repair read into a "Damaged"
# folder) and the newest sound backup in "Backup". Each must pass the integrity check and carry the store's
# metadata. A salvage that is complete is put in place; one that lost rows is not: the caller is told what each
# candidate holds and lets the user choose.
set -u
package=$1
[ -d "$package" ] || { echo "No package folder: $package" >&2; exit 2; }
command -v sqlite3 >/dev/null 2>&1 || { echo "sqlite3 is missing" >&2; exit 3; }
store="$package/Database.sqlite"

is_good_store() {
    [ -f "$1" ] && [ ! -L "$1" ] || return 1
    [ "$(sqlite3 -readonly "$1" 'PRAGMA integrity_check;' 2>/dev/null)" = "ok" ] || return 1
    [ "$(sqlite3 -readonly "$1" "SELECT count(*) FROM sqlite_master WHERE name = 'Z_METADATA';" 2>/dev/null)" = "1" ]
}

# The documents a store file holds; empty when it cannot be counted.
count_documents() {
    n=$(sqlite3 -readonly "$1" 'SELECT count(*) FROM "DocumentEntity";' 2>/dev/null) || return 0
    case $n in '' | *[!0-9]*) ;; *) echo "$n" ;; esac
}

# At most how many documents the damaged file held when its own count cannot be read: the row count of its last
# planner statistics or the highest document key, read from the file or the salvage.
expected_documents() {
    best=0
    for f in "$1" "$2"; do
        [ -f "$f" ] || continue
        for q in "SELECT CAST(substr(stat, 1, instr(stat || ' ', ' ') - 1) AS INTEGER) FROM sqlite_stat1 WHERE tbl = 'DocumentEntity' LIMIT 1;" \
                 'SELECT max("Z_PK") & 1099511627775 FROM "DocumentEntity";' \
                 "SELECT \"Z_MAX\" & 1099511627775 FROM \"Z_ENTITIES\" WHERE name = 'DocumentEntity';"; do
            v=$(sqlite3 -readonly "$f" "$q" 2>/dev/null | head -n 1)
            case $v in '' | *[!0-9]*) ;; *) [ "$v" -gt "$best" ] && best=$v ;; esac
        done
    done
    echo "$best"
}

newest_good_backup() {
    ls -t "$package"/Backup/Database-*.sqlite "$package"/Backup/Database.sqlite 2>/dev/null | while IFS= read -r backup; do
        if is_good_store "$backup"; then
            echo "$backup"
            break
        fi
    done
}

salvage=""
partial=0
expected=""
exact=""
if [ -f "$store" ] && [ -s "$store" ] || [ -s "$store-wal" ]; then
    stamp=$(date -u +%Y%m%dT%H%M%SZ)
    damaged="$package/Damaged $stamp"
    mkdir -p "$damaged" || exit 4
    work="$damaged/recovered.sqlite"
    # Salvage from the damaged file and its log while they are still in place: .dump reads table by table and
    # skips what it cannot read (the shell's .recover fails on this system). Its closing ROLLBACK after errors
    # would drop everything it read, so the script is committed instead; that ROLLBACK says the salvage is partial.
    exact=$(count_documents "$store")
    sqlite3 "$store" '.dump' 2>/dev/null > "$damaged/dump.sql"
    grep -q '^ROLLBACK; -- due to errors$' "$damaged/dump.sql" && partial=1
    sed 's/^ROLLBACK; -- due to errors$/COMMIT;/' "$damaged/dump.sql" | sqlite3 "$work" >/dev/null 2>&1
    rm -f "$damaged/dump.sql"
    is_good_store "$work" && salvage=$work
    if [ -n "$exact" ]; then
        expected=$exact
    else
        expected=$(expected_documents "$store" "$work")
    fi
    for f in "$store" "$store-wal" "$store-shm" "$store-journal"; do
        [ -e "$f" ] && { mv "$f" "$damaged/" || exit 5; }
    done
else
    # No store: an earlier repair that was interrupted or declined may have left what it read.
    for f in "$store" "$store-wal" "$store-shm" "$store-journal"; do
        [ -e "$f" ] && [ ! -s "$f" ] && rm -f "$f"
    done
    salvage=$(ls -td "$package"/Damaged\ */recovered.sqlite 2>/dev/null | while IFS= read -r earlier; do
        if is_good_store "$earlier"; then
            echo "$earlier"
            break
        fi
    done)
    [ -n "$salvage" ] && partial=1
fi

salvaged=""
[ -n "$salvage" ] && salvaged=$(count_documents "$salvage")
[ -n "$salvaged" ] && [ -n "$expected" ] && [ "$salvaged" -lt "$expected" ] && partial=1
backup=$(newest_good_backup)

# Exit status: 0 recovered completely from the damaged file; 10 restored from the backup named on standard output;
# 20 nothing could be recovered (no store is left; the damaged one is kept); 30 only part could be read: nothing is
# put in place, standard output says what each candidate holds ("salvage=", "salvaged=", "expected=", "exact=" when
# the damaged file's own count was read, "backup=", "backupCount=" lines).
if [ -n "$salvage" ] && [ "$partial" = 0 ]; then
    mv "$salvage" "$store" || exit 6
    echo "Recovered the store" >&2
    exit 0
fi
if [ -n "$salvage" ]; then
    echo "Only part of the store could be read" >&2
    echo "salvage=$salvage"
    echo "salvaged=${salvaged:-0}"
    echo "expected=${expected:-0}"
    [ -n "$exact" ] && echo "exact=1"
    if [ -n "$backup" ]; then
        echo "backup=$backup"
        echo "backupCount=$(count_documents "$backup")"
    fi
    exit 30
fi
if [ -n "$backup" ]; then
    cp "$backup" "$store.tmp" && mv "$store.tmp" "$store" || exit 7
    echo "Restored the store from the backup $backup" >&2
    echo "$backup"
    exit 10
fi
echo "Nothing could be recovered" >&2
exit 20
