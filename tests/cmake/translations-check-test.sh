#!/usr/bin/env bash
# The translation check: it passes on the program's tree, and on a small tree while every looked-up text has its
# German entry; it fails, naming the place, on each kind of fault planted into the small tree.
# Usage: translations-check-test.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
expect() { # expect NAME STATUS PATTERN: the check on the tree exits with STATUS and prints PATTERN (or nothing)
    local name=$1 status=$2 pattern=$3
    local out rc=0
    out=$(python3 "$src/scripts/check-translations.py" --root "$work" 2>&1) || rc=$?
    if [ "$rc" != "$status" ] || { [ -n "$pattern" ] && ! grep -qF -- "$pattern" <<<"$out"; }; then
        echo "FAIL $name (exit $rc):"; echo "$out"; failed=1
    else
        echo "ok   $name"
    fi
}
plant() { mkdir -p "$(dirname "$work/$1")"; printf '%s\n' "$2" > "$work/$1"; }
entry() { printf '    <message id="%s">\n        <source>%s</source>\n        <translation>%s</translation>\n    </message>\n' "$1" "$1" "$2"; }
plural() { printf '    <message id="%s" numerus="yes">\n        <source>%s</source>\n        <translation>\n            <numerusform>%s</numerusform>\n            <numerusform>%s</numerusform>\n        </translation>\n    </message>\n' "$1" "$1" "$2" "$3"; }
table() { # table ENTRIES...: the German table holding these entries
    { printf '<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n<TS version="2.1" language="de_DE">\n<context>\n    <name></name>\n'
      printf '%s' "$@"; printf '</context>\n</TS>\n'; } > "$work/kit/translations/ordalo_de.ts"
}
# The program's own tree: a text looked up without its German entry fails here before it lands (CI's checks stage
# has run it on this tree already when it sets ORDALO_TREE_CHECKED).
if [ -n "${ORDALO_TREE_CHECKED:-}" ]; then
    echo "ok   the tree's looked-up texts have their entries (CI's checks stage)"
else
    out=$(python3 "$src/scripts/check-translations.py" --root "$src" 2>&1) &&
        echo "ok   the tree's looked-up texts have their entries" || { echo "FAIL the tree:"; echo "$out"; failed=1; }
fi

mkdir -p "$work/kit/translations"
plant scripts/kept-texts.txt 'Ordalo	# the name'
plant window/Pane.cpp '#include "kit/QVLocalize.h"
namespace {
QString localized(const char *text) { return qv::localize(QString::fromUtf8(text)); }
const char *const kTitles[] = {QT_TRID_NOOP("Open Library…")};
}
void Pane::show(int n)
{
    // qv::localize(QStringLiteral("In a comment"))
    m_label->setText(qv::localize(busy ? QStringLiteral("Busy") : QStringLiteral("Idle")));
    m_button->setText(localized("Export..."));
    m_count->setText(qv::localizeCount(QStringLiteral("%n document"), QStringLiteral("%n documents"), n));
    m_note->setText(qv::localize(QStringLiteral("Undo %1")).arg(m_name));
    m_title->setWindowTitle(QStringLiteral("Ordalo"));
    m_sum->setText(QStringLiteral("%1 – %2").arg(a, b));
}'
plant window/Pane.ui '<ui version="4.0"><widget class="QWidget" name="Pane">
 <property name="toolTip"><string>Gross less tax</string></property>
 <widget class="QLabel" name="value"><property name="text"><string notr="true">0,00</string></property></widget>
 <widget class="QLineEdit" name="field"><property name="bind.value.multiple" stdset="0"><string>Multiple Values</string></property></widget>
</widget></ui>'
plant tests/PaneTest.cpp 'qv::localize(QStringLiteral("Only in a test"));'
full=("$(entry 'Open Library…' 'Bibliothek öffnen…')" "$(entry Busy Beschäftigt)" "$(entry Idle Bereit)"
    "$(entry Export... Exportieren...)" "$(plural '%n documents' '%n Dokument' '%n Dokumente')"
    "$(entry 'Undo %1' 'Rückgängig: %1')" "$(entry 'Gross less tax' 'Brutto abzüglich Steuer')"
    "$(entry 'Multiple Values' 'Mehrere Werte')")
table "${full[@]/%/$'\n'}"
expect "every looked-up text has its entry: passes" 0 "8 texts looked up, 8 German entries"

cp "$work/window/Pane.cpp" "$work/Pane.cpp.good"
sed -i 's/QStringLiteral("Idle")/QStringLiteral("Idle now")/' "$work/window/Pane.cpp"
expect "a planted text without a translation fails, named with its line" 1 \
    'window/Pane.cpp:9: "Idle now" has no German entry'
expect "and the entry no code uses any more fails too" 1 '"Idle" is looked up nowhere'
cp "$work/Pane.cpp.good" "$work/window/Pane.cpp"
sed -i 's/localized("Export...")/localized("Export all...")/' "$work/window/Pane.cpp"
expect "a text handed to a file's own lookup function is looked up" 1 '"Export all..." has no German entry'
cp "$work/Pane.cpp.good" "$work/window/Pane.cpp"
plant kit/Lookup.h 'namespace qv {
inline QString localized(const char *text) { return localize(QString::fromUtf8(text)); }
}'
plant model/Sorted.cpp 'const auto order = QVSortDescriptor::localized(QStringLiteral("title"));'
expect "a class's member named like a header's lookup function is no lookup" 0 "8 texts looked up, 8 German entries"
rm "$work/kit/Lookup.h" "$work/model/Sorted.cpp"
plant model/Samples.cpp '#include "kit/QVLocalize.h"
const char *const kTitle = QT_TRID_NOOP("Open Library…");
QString first() { return qv::localize(QString::fromLatin1(kTitle)); }
QString second() { return qv::localized(kTitle); }'
plant kit/Lookup.h 'namespace qv {
inline QString localized(const char *text) { return localize(QString::fromUtf8(text)); }
}'
expect "a text read as Latin-1 before its lookup fails, named with its line" 1 \
    'model/Samples.cpp:3: a text read as Latin-1 is looked up: hand the UTF-8 `const char *` to qv::localized'
sed -i '3d' "$work/model/Samples.cpp"
expect "and read as UTF-8 by qv::localized it passes" 0 "8 texts looked up, 8 German entries"
rm "$work/kit/Lookup.h" "$work/model/Samples.cpp"
sed -i 's/Gross less tax/Net plus tax/' "$work/window/Pane.ui"
expect "a layout's text without a translation fails" 1 'window/Pane.ui:2: "Net plus tax" has no German entry'
sed -i 's/Net plus tax/Gross less tax/' "$work/window/Pane.ui"
sed -i 's/setWindowTitle(QStringLiteral("Ordalo"))/setWindowTitle(QStringLiteral("Library"))/' "$work/window/Pane.cpp"
expect "a text shown without the lookup fails" 1 'window/Pane.cpp:13: "Library" is shown without the lookup'
cp "$work/Pane.cpp.good" "$work/window/Pane.cpp"
sed -i 's/qv::localize(QStringLiteral("Undo %1")).arg(m_name)/qv::localize(QStringLiteral("Undo %1").arg(m_name))/' \
    "$work/window/Pane.cpp"
expect "a text composed before its lookup fails" 1 'window/Pane.cpp:12: "Undo %1" is composed before its lookup'
cp "$work/Pane.cpp.good" "$work/window/Pane.cpp"
# Texts that reach the user without a widget's setter: an error's description, a failure message handed on by a
# file's own function, a variable shown; a place of the kept list keeps its texts.
plant import/Fetch.cpp '#include "kit/QVLocalize.h"
std::optional<QByteArray> Fetch::get(const QUrl &url, QString *errorMessage, QVError *error)
{
    const auto fail = [&](const QString &message) -> std::optional<QByteArray> {
        if (errorMessage)
            *errorMessage = message;
        return std::nullopt;
    };
    if (m_status >= 400)
        return fail(QStringLiteral("The download failed with status %1").arg(m_status));
    if (m_empty)
        *error = QVError::make(QVError::Ordinary, QStringLiteral("The download is empty"));
    QString note = QStringLiteral("Downloading the page");
    m_status->setText(note);
    return fail(qv::localize(QStringLiteral("Busy")));
}'
expect "a failure message handed to a file's own function is shown" 1 \
    'import/Fetch.cpp:10: "The download failed with status %1" is shown without the lookup'
expect "an error's description is shown" 1 'import/Fetch.cpp:12: "The download is empty" is shown without the lookup'
expect "a variable's text is shown" 1 'import/Fetch.cpp:13: "Downloading the page" is shown without the lookup'
printf '%s\n' 'Ordalo	# the name' '@import/Fetch.cpp	# a place of texts for developers' > "$work/scripts/kept-texts.txt"
expect "a kept place shows its texts as they are" 0 "8 texts looked up, 8 German entries"
printf '%s\n' 'Ordalo	# the name' '@import/Gone.cpp	# a place of texts for developers' > "$work/scripts/kept-texts.txt"
expect "a kept place that is gone fails" 1 'the place "import/Gone.cpp" is no file or folder of the tree'
rm "$work/import/Fetch.cpp"
plant scripts/kept-texts.txt 'Ordalo	# the name'

table "${full[@]/%/$'\n'}"
sed -i 's|<numerusform>%n Dokument</numerusform>||' "$work/kit/translations/ordalo_de.ts"
expect "a plural entry without both German forms fails" 1 '"%n documents" needs the two German plural forms'
table "$(entry Busy 'Beschäftigt %1')"
expect "a translation that loses a placeholder fails" 1 '"Busy" and its translation "Beschäftigt %1" differ'
exit $failed
