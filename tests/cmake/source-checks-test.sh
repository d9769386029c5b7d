#!/usr/bin/env bash
# The source checks CI runs: each passes on the tree and fails on a small tree with the fault planted, naming it.
# Usage: source-checks-test.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
expect() { # expect NAME STATUS PATTERN COMMAND...: the command exits with STATUS and prints PATTERN (or nothing)
    local name=$1 status=$2 pattern=$3; shift 3
    local out rc=0
    out=$("$@" 2>&1) || rc=$?
    if [ "$rc" != "$status" ] || { [ -n "$pattern" ] && ! grep -qE -- "$pattern" <<<"$out"; }; then
        echo "FAIL $name (exit $rc):"; echo "$out"; failed=1
    else
        echo "ok   $name"
    fi
}
plant() { mkdir -p "$(dirname "$work/$1")"; printf '%s\n' "$2" > "$work/$1"; }

expect "the tree has no upward include" 0 "" python3 "$src/scripts/check-includes.py" --root "$src"
expect "the tree has no prefixed helper class" 0 "" python3 "$src/scripts/check-class-names.py" --root "$src"

mkdir -p "$work/cmake" "$work/scripts"
cp "$src/cmake/folder-layers.txt" "$work/cmake/"
cp "$src/scripts/prefixed-class-names.txt" "$work/scripts/"
plant model/Entity.h '#pragma once'
plant kit/Text.h '#pragma once'
plant window/inspector/Inspector.cpp '#include "model/Entity.h"
#include "kit/Text.h"'
plant tests/model/EntityTest.cpp '#include "window/inspector/Inspector.h"'
expect "downward includes, and tests reaching any layer, pass" 0 "" python3 "$src/scripts/check-includes.py" --root "$work"
plant kit/Upward.cpp '#include "kit/Text.h"
#include "model/Entity.h"'
plant model/Query.cpp '#include "window/inspector/Inspector.h"'
expect "a planted upward include fails, named with its line" 1 \
    'kit/Upward.cpp:2: layer kit includes "model/Entity.h" of the higher layer model' \
    python3 "$src/scripts/check-includes.py" --root "$work"
expect "a new subfolder takes its top folder's layer" 1 \
    'model/Query.cpp:1: layer model includes "window/inspector/Inspector.h" of the higher layer window' \
    python3 "$src/scripts/check-includes.py" --root "$work"

plant model/Lookup.h 'class QVDecimal;
class TagLookup {};
class QVUserDefaults {};
class QVUserDefaultsPrivate {};'
expect "listed and unprefixed classes pass" 0 "" python3 "$src/scripts/check-class-names.py" --root "$work"
plant model/Helper.h 'struct QVHelper {
};
class SFPrintHelper : public QObject {};'
expect "a prefixed helper class fails" 1 'model/Helper.h:1: class QVHelper' \
    python3 "$src/scripts/check-class-names.py" --root "$work"
expect "each one is named" 1 'model/Helper.h:3: class SFPrintHelper' \
    python3 "$src/scripts/check-class-names.py" --root "$work"
exit $failed
