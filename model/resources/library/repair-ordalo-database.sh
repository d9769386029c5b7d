#!/bin/sh
# Repairs the store of one library package: repair-ordalo-database.sh PACKAGE [DAMAGED]
# The damaged store files are kept in DAMAGED, a new, empty folder inside the package that the program made for them
# ("Damaged <time>"); without one, a package holding a store is not repaired. Nothing here follows a link inside the
# package: a package from elsewhere may hold one at any name, and a move through it would land outside. The candidates
# for the new store are
# what can be read from the damaged file (or, with no store left, what an earlier repair read into a "Damaged"
# folder) and the newest sound backup in "Backup". Each must pass the integrity check and carry the store's
# metadata. A salvage that is complete is put in place; one that lost rows is not: the caller is told what each
# candidate holds and lets the user choose.
set -u
package=$1
damaged=${2:-}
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

# The names of the package's stored files ("Documents") or, with .plist cut off, of its info files ("Infos"), as rows
# of a temporary table "n" for the store's shell: what the store names is compared with what the package holds.
names_sql() {
    printf 'CREATE TEMP TABLE n(name TEXT PRIMARY KEY);\nBEGIN;\n'
    if [ -d "$package/$1" ]; then
        find "$package/$1" -mindepth 1 -maxdepth 1 -type f -print | while IFS= read -r path; do
            name=${path##*/}
            if [ "$1" = Infos ]; then
                case $name in *.plist) ;; *) continue ;; esac
                # Written before its document's record was saved: perhaps debris of a kill, no proof of a loss.
                [ -f "$package/.ordalo-in-flight/Infos/$name" ] && [ ! -L "$package/.ordalo-in-flight/Infos/$name" ] && continue
                name=${name%.plist}
            fi
            printf "INSERT OR IGNORE INTO n VALUES('%s');\n" "$(printf '%s' "$name" | sed "s/'/''/g")"
        done
    fi
    printf 'COMMIT;\n'
}

# How many of the package's files of the folder ("Documents" or "Infos") the store names no record of: stored files
# without a storage record, info files without their document. Each info file belongs to one document, so those of
# the second kind are documents the store does not hold.
unnamed_in() {
    table=FileStorageEntity
    [ "$2" = Infos ] && table=DocumentEntity
    n=$({ names_sql "$2"; echo "SELECT count(*) FROM n WHERE name NOT IN (SELECT \"uid\" FROM \"$table\" WHERE \"uid\" IS NOT NULL);"; } |
        sqlite3 -readonly "$1" 2>/dev/null | tail -n 1)
    case $n in '' | *[!0-9]*) echo 0 ;; *) echo "$n" ;; esac
}

# A salvage read table by table holds records whose partners were lost. Its key sequences start above every key
# it still holds anywhere, with room to spare, so that no new record takes the key of a lost one that something
# still names (a tax line, a tag, a long text); long texts of lost records are dropped; and so are the file
# records of documents that are gone and the storage records of file records that are gone (a document pointing
# at a lost file record no longer does), so that a stored file whose document was lost is one no record names,
# which the library's open brings back as a document. Its text indexes, whose inner tables were read in parts as
# well and then refuse every write, are dropped: the store builds them again after the open.
tidy_salvage() {
    entities=$(sqlite3 "$1" 'SELECT "Z_ENT", "name" FROM "Z_ENTITIES";' 2>/dev/null) || return 0
    aparts=$(sqlite3 "$1" "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'Z\_APART\_%' ESCAPE '\\';")
    indexes=$(sqlite3 "$1" "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'Z\_SEARCH\_%' ESCAPE '\\' AND sql LIKE 'CREATE VIRTUAL TABLE%';")
    echo "$indexes" | while IFS= read -r index; do
        case $index in '' | *[!A-Za-z0-9_]*) continue ;; esac
        sqlite3 "$1" "DROP TABLE IF EXISTS \"$index\";" >/dev/null 2>&1 && continue
        # An index too broken to be opened cannot be dropped the ordinary way: its entry goes from the schema, its
        # inner tables are plain tables then.
        sqlite3 "$1" >/dev/null 2>&1 <<SQL
PRAGMA writable_schema = ON;
DELETE FROM sqlite_master WHERE type = 'table' AND name = '$index';
PRAGMA writable_schema = OFF;
SQL
        for suffix in data idx content docsize config; do
            sqlite3 "$1" "DROP TABLE IF EXISTS \"${index}_$suffix\";" >/dev/null 2>&1
        done
    done
    {
        echo 'BEGIN;'
        echo "$entities" | while IFS='|' read -r id name; do
            case $id in '' | *[!0-9]*) continue ;; esac
            case $name in '' | *[!A-Za-z0-9_]*) continue ;; esac
            echo "$aparts" | while IFS= read -r apart; do
                case $apart in '' | *[!A-Za-z0-9_]*) continue ;; esac
                echo "DELETE FROM \"$apart\" WHERE (\"Z_PK\" >> 40) = $id AND \"Z_PK\" NOT IN (SELECT \"Z_PK\" FROM \"$name\");"
            done
            echo "UPDATE \"Z_ENTITIES\" SET \"Z_MAX\" = max(\"Z_MAX\", ifnull((SELECT max(\"Z_PK\" & 1099511627775) FROM \"$name\"), 0)) + 1073741824 WHERE \"Z_ENT\" = $id;"
        done
        cat <<'SQL'
DELETE FROM "FileEntity" WHERE ("document" IS NOT NULL AND "document" NOT IN (SELECT "Z_PK" FROM "DocumentEntity"))
    OR ("original" IS NOT NULL AND "original" NOT IN (SELECT "Z_PK" FROM "DocumentEntity"));
DELETE FROM "FileStorageEntity" WHERE "file" IS NOT NULL AND "file" NOT IN (SELECT "Z_PK" FROM "FileEntity");
UPDATE "FileEntity" SET "storage" = NULL WHERE "storage" IS NOT NULL AND "storage" NOT IN (SELECT "Z_PK" FROM "FileStorageEntity");
UPDATE "DocumentEntity" SET "documentFile" = NULL WHERE "documentFile" IS NOT NULL AND "documentFile" NOT IN (SELECT "Z_PK" FROM "FileEntity");
UPDATE "DocumentEntity" SET "originalFile" = NULL WHERE "originalFile" IS NOT NULL AND "originalFile" NOT IN (SELECT "Z_PK" FROM "FileEntity");
COMMIT;
SQL
    } | sqlite3 "$1" >/dev/null 2>&1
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
exact=""
if [ -f "$store" ] && [ -s "$store" ] || [ -s "$store-wal" ]; then
    # Only the folder the program made, never one reached through a link, and nothing is moved that is a link.
    [ -n "$damaged" ] && [ -d "$damaged" ] && [ ! -L "$damaged" ] || { echo "No folder for the damaged store" >&2; exit 4; }
    for f in "$store" "$store-wal" "$store-shm" "$store-journal"; do
        [ -L "$f" ] && { echo "A link stands at the store's name: $f" >&2; exit 5; }
    done
    work="$damaged/recovered.sqlite"
    # Salvage from the damaged file and its log while they are still in place: .dump reads table by table and
    # skips what it cannot read (the shell's .recover fails on this system). Its closing ROLLBACK after errors
    # would drop everything it read, so the script is committed instead; that ROLLBACK says the salvage is partial.
    exact=$(count_documents "$store")
    sqlite3 "$store" '.dump' 2>/dev/null > "$damaged/dump.sql"
    grep -q '^ROLLBACK; -- due to errors$' "$damaged/dump.sql" && partial=1
    sed 's/^ROLLBACK; -- due to errors$/COMMIT;/' "$damaged/dump.sql" | sqlite3 "$work" >/dev/null 2>&1
    rm -f "$damaged/dump.sql"
    [ -f "$work" ] && tidy_salvage "$work"
    is_good_store "$work" && salvage=$work
    for f in "$store" "$store-wal" "$store-shm" "$store-journal"; do
        [ -e "$f" ] && { mv -T "$f" "$damaged/${f##*/}" || exit 5; }
    done
else
    # No store: an earlier repair that was interrupted or declined may have left what it read.
    for f in "$store" "$store-wal" "$store-shm" "$store-journal"; do
        [ -e "$f" ] && [ ! -s "$f" ] && rm -f "$f"
    done
    salvage=$(ls -td "$package"/Damaged\ */recovered.sqlite 2>/dev/null | while IFS= read -r earlier; do
        [ -L "${earlier%/*}" ] && continue
        if is_good_store "$earlier"; then
            echo "$earlier"
            break
        fi
    done)
    [ -n "$salvage" ] && partial=1
fi

salvaged=""
lost=0
if [ -n "$salvage" ]; then
    salvaged=$(count_documents "$salvage")
    # At least this many documents are lost: exactly as many as the damaged file's own count says, and never fewer
    # than the info files whose document the salvage lacks.
    [ -n "$salvaged" ] && [ -n "$exact" ] && [ "$salvaged" -lt "$exact" ] && lost=$((exact - salvaged))
    infos=$(unnamed_in "$salvage" Infos)
    [ "$infos" -gt "$lost" ] && lost=$infos
    [ "$lost" -gt 0 ] && partial=1
fi
backup=$(newest_good_backup)

# Exit status: 0 recovered completely from the damaged file; 10 restored from the backup named on standard output;
# 20 nothing could be recovered (no store is left; the damaged one is kept); 30 only part could be read: nothing is
# put in place, standard output says what each candidate holds ("salvage=", "salvaged=", "lost=" the documents lost
# at least, "exact=" when that is the damaged file's own count, "unnamedFiles=" the stored files the salvage names
# no record of, "backup=", "backupCount=", "backupUnnamedFiles=" lines). No stored file is touched: those the
# chosen store does not name are the library's to bring back.
if [ -n "$salvage" ] && [ "$partial" = 0 ]; then
    mv -T "$salvage" "$store" || exit 6
    echo "Recovered the store" >&2
    exit 0
fi
if [ -n "$salvage" ]; then
    echo "Only part of the store could be read" >&2
    echo "salvage=$salvage"
    echo "salvaged=${salvaged:-0}"
    echo "lost=$lost"
    [ -n "$exact" ] && [ "$lost" -eq $((exact - ${salvaged:-0})) ] && echo "exact=1"
    echo "unnamedFiles=$(unnamed_in "$salvage" Documents)"
    if [ -n "$backup" ]; then
        echo "backup=$backup"
        echo "backupCount=$(count_documents "$backup")"
        echo "backupUnnamedFiles=$(unnamed_in "$backup" Documents)"
    fi
    exit 30
fi
if [ -n "$backup" ]; then
    # A new file of a free name (never one made in advance), then renamed over the store's name.
    copy=$(mktemp "$store.XXXXXX") || exit 7
    cp "$backup" "$copy" && mv -T "$copy" "$store" || { rm -f "$copy"; exit 7; }
    echo "Restored the store from the backup $backup" >&2
    echo "$backup"
    exit 10
fi
echo "Nothing could be recovered" >&2
exit 20
