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

# The tree itself; CI's checks stage has run these on it already when it sets ORDALO_TREE_CHECKED.
if [ -n "${ORDALO_TREE_CHECKED:-}" ]; then
    echo "ok   the tree's checks (CI's checks stage)"
else
    expect "the tree has no upward include" 0 "" python3 "$src/scripts/check-includes.py" --root "$src"
    expect "the tree has no prefixed helper class" 0 "" python3 "$src/scripts/check-class-names.py" --root "$src"
    expect "the tree's folder lists follow the table" 0 "" python3 "$src/scripts/check-folder-lists.py" --root "$src"
    expect "the tree has no function that nothing calls" 0 "" python3 "$src/scripts/check-uncalled.py" --root "$src"
fi

mkdir -p "$work/cmake" "$work/scripts"
cp "$src/cmake/folder-layers.txt" "$work/cmake/"
printf '# The names that keep the prefix.\nQVDecimal\nQVManagedObjectContext\nQVUserDefaults\n' \
    > "$work/scripts/prefixed-class-names.txt"
plant model/Entity.h '#pragma once'
plant kit/Text.h '#pragma once'
plant window/inspector/Inspector.cpp '#include "model/Entity.h"
#include "kit/Text.h"'
plant tests/model/EntityTest.cpp '#include "window/inspector/Inspector.h"'
expect "downward includes, and tests reaching any layer, pass" 0 "" python3 "$src/scripts/check-includes.py" --root "$work"
plant tests/model/Saving.cpp '#include <QSaveFile>'
plant print/Page.cpp '#include <QSaveFile>'
expect "tests and Pagewell may use QSaveFile" 0 "" python3 "$src/scripts/check-includes.py" --root "$work"
plant tools/Save.cpp '#include <QFile>
#include <QSaveFile>'
expect "a save around kit/AtomicSaveFile fails, named with its line" 1 'tools/Save.cpp:2: includes <QSaveFile>' \
    python3 "$src/scripts/check-includes.py" --root "$work"
rm "$work/tools/Save.cpp" "$work/tests/model/Saving.cpp" "$work/print/Page.cpp"
plant tests/support/TestSupport.h '#pragma once'
plant tests/support/Fixture.h '#include "TestSupport.h"'
plant tests/import/ImportHelper.h '#pragma once'
plant tests/import/ImportTest.cpp '#include "ImportHelper.h"
#include "tests/import/ImportHelper.h"
#include "tests/support/Fixture.h"'
expect "a test folder's own helpers and tests/support's pass" 0 "" python3 "$src/scripts/check-includes.py" --root "$work"
plant tests/app/program/RunTest.cpp '#include "tests/support/TestSupport.h"
#include "../../import/ImportHelper.h"
#include "Fixture.h"'
plant bench/import/ImportBench.cpp '#include "tests/import/ImportHelper.h"'
expect "a helper of another test folder fails, named with its line" 1 \
    'tests/app/program/RunTest.cpp:2: includes "../../import/ImportHelper.h" of the test folder tests/import' \
    python3 "$src/scripts/check-includes.py" --root "$work"
expect "so does a bench reaching into a test folder" 1 \
    'bench/import/ImportBench.cpp:1: includes "tests/import/ImportHelper.h" of the test folder tests/import' \
    python3 "$src/scripts/check-includes.py" --root "$work"
expect "and a helper of tests/support spelled another way" 1 \
    'tests/app/program/RunTest.cpp:3: includes "Fixture.h"; spell it "tests/support/Fixture.h"' \
    python3 "$src/scripts/check-includes.py" --root "$work"
rm -r "$work/tests/support" "$work/tests/import" "$work/tests/app" "$work/bench"
plant platform/store/Handle_p.h '// The connection, for the sources of the store.
struct sqlite3;'
plant platform/store/Store.h '#include "platform/store/Handle_p.h"'
plant platform/store/Shell.h '// Runs the sqlite3 shell on "sqlite3_stmt".'
plant platform/store/Store.cpp '#include "platform/store/Store.h"'
plant model/Library.cpp '#include "platform/store/Shell.h"'
plant tests/platform/store/HandleTest.cpp '#include "platform/store/Handle_p.h"'
plant platform/store/tool/Dump.cpp '#include "platform/store/Handle_p.h"'
expect "sqlite named in the platform layer, in comments and texts above it, and private headers in their folder, \
its subfolders and its tests pass" 0 "" python3 "$src/scripts/check-includes.py" --root "$work"
plant model/Library.cpp '#include "platform/store/Shell.h"
#include "platform/store/Store.h"'
expect "a header naming a sqlite type above the platform layer fails, with the header it comes through" 1 \
    'model/Library.cpp:2: layer model includes "platform/store/Store.h", which names "sqlite3" through "platform/store/Handle_p.h"' \
    python3 "$src/scripts/check-includes.py" --root "$work"
plant model/Library.cpp '#include "platform/store/Handle_p.h"'
expect "a private header included from another folder fails" 1 \
    'model/Library.cpp:1: includes "platform/store/Handle_p.h", private to platform/store/' \
    python3 "$src/scripts/check-includes.py" --root "$work"
rm -r "$work/platform" "$work/model/Library.cpp" "$work/tests/platform"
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
rm "$work/model/Helper.h"
plant platform/store/QVManagedObjectContext.h 'class QVManagedObjectContext {};'
plant platform/store/QVManagedObjectContextSaves.cpp '#include "platform/store/QVManagedObjectContext.h"'
plant platform/store/QVManagedObjectContextLease_p.h 'namespace qv {}'
plant tests/model/QVSomeBehaviourTest.cpp 'namespace {}'
expect "the split sources of a listed class and tests named after a behaviour pass" 0 "" \
    python3 "$src/scripts/check-class-names.py" --root "$work"
plant window/list/DocumentQuery.h 'namespace QVDocumentQuery {
}'
expect "a prefixed namespace fails" 1 'window/list/DocumentQuery.h:1: namespace QVDocumentQuery' \
    python3 "$src/scripts/check-class-names.py" --root "$work"
rm "$work/window/list/DocumentQuery.h"
plant kit/QVDates.h 'namespace qv {}'
plant platform/store/QVManagedObjectContextKit.h 'namespace qv {}'
expect "a prefixed helper's file fails" 1 'kit/QVDates.h: file QVDates.h' \
    python3 "$src/scripts/check-class-names.py" --root "$work"
expect "and so does a public header beside a listed class" 1 \
    'platform/store/QVManagedObjectContextKit.h: file QVManagedObjectContextKit.h' \
    python3 "$src/scripts/check-class-names.py" --root "$work"
printf '# --- still to be renamed\nQVDates\nQVManagedObjectContextKit\n' >> "$work/scripts/prefixed-class-names.txt"
expect "names still to be renamed pass and are counted" 0 "^2 helper names still carry the prefix" \
    python3 "$src/scripts/check-class-names.py" --root "$work"
plant model/Undo.h 'class Undo : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void changed();
};'
plant model/Undo.cpp 'void Undo::undo()
{
    emit changed(); // Q_EMIT in a comment counts too
}'
expect "Qt keywords spelled as macros fail, each named with its line" 1 'model/Undo.h:3: Q_SIGNALS is spelled signals' \
    python3 "$src/scripts/check-class-names.py" --root "$work"
expect "in any source" 1 'model/Undo.cpp:3: Q_EMIT is spelled emit' \
    python3 "$src/scripts/check-class-names.py" --root "$work"
rm "$work/model/Undo.h" "$work/model/Undo.cpp"
plant platform/mail/CMakeLists.txt 'target_compile_definitions(ordalo_platform_mail PRIVATE QT_NO_KEYWORDS)'
plant platform/mail/Mail.h 'class Mail : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void read();
};'
expect "and pass in a folder built without the keywords" 0 "" python3 "$src/scripts/check-class-names.py" --root "$work"
rm -r "$work/platform/mail"
printf "HeaderFilterRegex: '/(app|kit|model)/([^/]*/)*[A-Z][^/]*\\.h$'\n" > "$work/.clang-tidy"
expect "a header filter that misses folders of the table fails" 1 "^\\.clang-tidy: HeaderFilterRegex .* differs" \
    python3 "$src/scripts/check-folder-lists.py" --root "$work"
python3 "$src/scripts/check-folder-lists.py" --root "$work" --fix
expect "and is written anew from the table on request" 0 "" python3 "$src/scripts/check-folder-lists.py" --root "$work"

# make tidy's database: each unity batch of the build stands for the sources it includes; a source no target
# compiles (the planted ones above) is named.
plant values/Amount.cpp ''
plant kit/Clock.cpp ''
plant tools/Tool.cpp ''
plant build/values/unity/ordalo_values_0.cpp '#include "values/Amount.cpp"
#include "kit/Clock.cpp"'
printf '[{"directory": "%s", "command": "c++ -c %s", "file": "%s"},\n {"directory": "%s", "command": "c++ -c %s", "file": "%s"}]\n' \
    "$work/build" "$work/build/values/unity/ordalo_values_0.cpp" "$work/build/values/unity/ordalo_values_0.cpp" \
    "$work/build" "$work/tools/Tool.cpp" "$work/tools/Tool.cpp" > "$work/build/compile_commands.json"
expect "the tidy database holds every source of a batch" 0 "tidy: 3 sources of the [0-9]+ " \
    python3 "$src/scripts/tidy-database.py" "$work/build" "$work/tidy" --root "$work"
expect "and names the sources no target compiles" 0 "not built, so not checked: kit/Upward.cpp" \
    python3 "$src/scripts/tidy-database.py" "$work/build" "$work/tidy" --root "$work"
expect "each with the batch's command" 0 "" \
    grep -q "c++ -c $work/kit/Clock.cpp" "$work/tidy/compile_commands.json"

# A function declared in a program header that nothing calls: one named only in a comment and its definition fails;
# calls from any source, test or window layout count, and constructors, overrides, statements of an inline body
# and the listed operations pass.
plant model/Ledger.h '#pragma once
class Ledger : public Book {
public:
    Ledger();
    // Sums the rows; total() is named here only.
    double total() const;
    static Ledger *shared();
    void close() override;
    bool isOpen() const
    {
        QMutexLocker locker(&m_mutex);
        return m_open;
    }
    QString title() const;
    void doPrint(QObject *sender);

private:
    mutable QMutex m_mutex;
    bool m_open = false;
};'
plant model/Ledger.cpp '#include "model/Ledger.h"
Ledger::Ledger() = default;
double Ledger::total() const
{
    return 0; // total()
}
Ledger *Ledger::shared()
{
    static Ledger s_ledger;
    return &s_ledger;
}
void Ledger::close() {}
QString Ledger::title() const
{
    return {};
}
void Ledger::doPrint(QObject *) {}'
plant window/LedgerView.cpp '#include "model/Ledger.h"
bool shown = Ledger::shared()->isOpen();'
plant tests/model/LedgerTest.cpp '#include "model/Ledger.h"
QString title = Ledger().title();'
printf 'doPrint # model/Ledger.h\n' > "$work/scripts/uncalled-operations.txt"
expect "a function named only at its declaration, its definition and in comments fails, named with its line" 1 \
    '^model/Ledger.h:6: total is declared, and nothing calls it$' python3 "$src/scripts/check-uncalled.py" --root "$work"
plant window/LedgerView.ui '<ui><property name="total"/></ui>'
expect "a name in a window layout is a call, and nothing else of the header is taken for uncalled" 0 "" \
    python3 "$src/scripts/check-uncalled.py" --root "$work"
plant tests/model/LedgerPrintTest.cpp 'void print() { Ledger().doPrint(nullptr); }'
expect "a listed operation that is called now fails, to be taken off the list" 1 \
    '^scripts/uncalled-operations.txt: doPrint is called now; take it off the list$' \
    python3 "$src/scripts/check-uncalled.py" --root "$work"
exit $failed
