#!/usr/bin/env python3
"""Fails when a text the program looks up has no German entry, or the German table holds an entry nothing looks up.

What counts as looked up:
- sources (outside tests/, tools/ and bench/): the text argument of every lookup call (qv::localize,
  qv::localized, qv::localizeWithPrefix, qv::localizedString, qv::localizedStringWithPrefix, qv::localizeForLocale,
  qv::localizeCount: both English forms, a plural entry), of every function or lambda that hands a parameter of
  its own to one (a file's `localized("...")`), of Qt's tr() and QCoreApplication::translate (what Pagewell and
  the compiled layouts ask), and every text marked with QT_TRID_NOOP (tables whose texts are looked up later);
- window layouts (.ui): every text, title, window title, tool tip, placeholder, icon text, accessible name and
  description, item and column, and the
  placeholders of value bindings ("bind.NAME.multiple", ".null", ".noselection", ".notapplicable"), except the
  strings marked notr="true" (texts the code replaces).
A text in a lookup must be the English text itself: one composed before the lookup (`.arg()` inside it) looks up
its result, which no table holds; nor may it be read as Latin-1 (`QString::fromLatin1(text)`): sources are UTF-8, so
qv::localized takes a `const char *`. A literal text with letters that reaches the user without the lookup is shown in English to every user, and fails:
one handed to a visible setter (setText, setToolTip, addAction, an alert's message and buttons…), to an alert of the
presenter, as the description of an error (QVError::make, QVError(…)), or as a failure's message (assigned to
*why, *error, *errorMessage, *reason, *problem, m_errorMessage, result.error, …); one handed to a function or lambda
that passes a parameter on to any of these (a file's `fail(QStringLiteral("…"))`); and one put into a variable that
one of these shows (QString why = QStringLiteral("…"); label->setText(why)).
Texts that stay as they are in every language (names, codes, formats, messages only logged) are listed in
scripts/kept-texts.txt with why; they need no entry. A line "@folder/" or "@file.cpp" there keeps every text shown by
the sources of that place (those read by other programs and developers); what they hand to the lookup is checked.
Usage: scripts/check-translations.py [--root DIR]   (exit 1 and one line per fault)
"""
import argparse
import bisect
import html
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

TABLE = 'kit/translations/ordalo_de.ts'
KEPT = 'scripts/kept-texts.txt'
SKIPPED_FOLDERS = ('tests/', 'tools/', 'bench/', 'build')
SOURCE_SUFFIXES = ('.h', '.cpp')

# Lookup functions and the indexes of their text arguments; a plural lookup's id is its last text argument.
LOOKUPS = {
    'localize': (0,), 'localizeWithPrefix': (0,), 'localizedString': (0,), 'localizedStringWithPrefix': (0,),
    'localizeForLocale': (0,), 'localizeCount': (0, 1), 'QT_TRID_NOOP': (0,), 'tr': (0,), 'translate': (1,),
}
PLURAL_LOOKUPS = {'localizeCount'}
# A lookup's text made from a `const char *` as Latin-1: every source is UTF-8, so a text with "…" or "ä" is garbled
# before its lookup and matches no entry; qv::localized reads it as UTF-8.
LATIN1_TEXT = re.compile(r'\s*(?:QString::fromLatin1|QLatin1String(?:View)?|QLatin1StringView)\s*\(')
# Setters and constructors that show their text arguments.
SHOWN_CALL = re.compile(
    r'(?:\.|->)\s*(setText|setWindowTitle|setToolTip|setPlaceholderText|setTitle|setStatusTip|setWhatsThis|'
    r'setLabelText|setTabText|setItemText|setHorizontalHeaderLabels|setNameFilter|addAction|addMenu|addButton|'
    r'setAccessibleName|setAccessibleDescription|setMessageText|setInformativeText|addButtonWithTitle|'
    r'addItem|addItems|addTab|insertItem|showMessage|setSpecialValueText|setSuffix|setPrefix|setButtonText)\s*\(|'
    r'\bnew\s+(QPushButton|QLabel|QAction|QCheckBox|QRadioButton|QGroupBox|QMenu|QToolButton)\s*\(|'
    r'\b(QMessageBox::(?:critical|warning|information|question))\s*\(')
SHOWN_FIELD = re.compile(
    r'\b\w*(?:alert|Alert|notification|Notification)\w*\s*(?:\.|->)\s*'
    r'(message|informativeText|suppressionTitle|title|subtitle|body|buttons)\s*(?:=|\.append\s*\(|<<)')
# Roads by which a text reaches the user other than a widget's setter: the description of the kit's error type (what
# the user is told of a failure) and the alerts handed to the presenter; call as written -> its text arguments.
SINK_CALLS = {
    'QVError::make': (1,), 'QVError': (2,), 'LibraryPresenter::ask': (0,), 'LibraryPresenter::askAsSheet': (0,),
    'QVAlert::alertWithTitle': (0, 1), 'QVAlert::runModalAlertWithTitle': (0, 1),
}
SINK_CALL = re.compile(r'(?<![\w.:>])(' + '|'.join(re.escape(name) for name in sorted(SINK_CALLS, key=len, reverse=True)) +
                       r')\s*\(')
SINK_NAMES = {name.split('::')[-1] for name in SINK_CALLS}
# The out-parameters, members and fields that carry a failure's message to whoever shows it (*why = …, m_reason = …,
# result.error = …).
MESSAGE_ASSIGNMENT = re.compile(
    r'(?:\*\s*|\bm_|(?:\.|->)\s*)(?:why|reason|problem|failure|refused|error|errorMessage|errorString|errorText|'
    r'message|openFailure)\s*=(?!=)')
UI_TEXT_PROPERTIES = {'text', 'title', 'windowTitle', 'toolTip', 'placeholderText', 'iconText', 'statusTip',
                      'whatsThis', 'windowIconText', 'accessibleName', 'accessibleDescription'}
UI_BINDING_PLACEHOLDER = re.compile(r'^bind\.\w+\.(multiple|null|noselection|notapplicable)$')
UI_PROPERTY = re.compile(
    r'<property\s+name="([^"]+)"[^>]*>\s*<string(\s[^>]*)?(?:/>|>(.*?)</string>)', re.S)
PLACEHOLDER = re.compile(r'%(?:L?\d+|@|n)')
MARKUP = re.compile(r'</?(?:a|b|i|u|p|br|hr|h\d|em|strong|small|big|tt|code|span|div|font|ul|ol|li|table|tr|td|th|'
                    r'qt|html|body)\b[^>]*>')


class Literal:
    def __init__(self, start, end, value):
        self.start, self.end, self.value = start, end, value


def decode(body):
    """The value of a C++ string literal's body (UTF-8 source)."""
    out, i = [], 0
    simple = {'n': '\n', 't': '\t', 'r': '\r', '\\': '\\', '"': '"', "'": "'", '?': '?', '0': '\0'}
    while i < len(body):
        c = body[i]
        if c != '\\' or i + 1 == len(body):
            out.append(c)
            i += 1
            continue
        e = body[i + 1]
        if e in 'uU':
            width = 4 if e == 'u' else 8
            out.append(chr(int(body[i + 2:i + 2 + width], 16)))
            i += 2 + width
        elif e == 'x':
            m = re.match(r'[0-9a-fA-F]+', body[i + 2:])
            out.append(chr(int(m.group(0), 16)))
            i += 2 + len(m.group(0))
        else:
            out.append(simple.get(e, e))
            i += 2
    return ''.join(out)


def mask(text):
    """The source with comments blanked and every string literal's body filled, so that brackets and commas inside
    them take no part; and the literals by position."""
    out = list(text)
    literals = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            out[i:j] = ' ' * (j - i)
            i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out[i:j] = [ch if ch == '\n' else ' ' for ch in text[i:j]]
            i = j
        elif c == 'R' and text.startswith('"', i + 1) and (i == 0 or not (text[i - 1].isalnum() or
                                                                          text[i - 1] == '_') or
                                                           text[i - 2:i] in ('u8',) or text[i - 1] in 'uUL'):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            close = ')' + m.group(1) + '"'
            j = text.find(close, i + m.end())
            body = text[i + m.end():j]
            end = j + len(close)
            literals.append(Literal(i + 1, end, body))
            out[i + 2:end - 1] = '_' * (end - 1 - i - 2)
            i = end
        elif c == '"':
            j = i + 1
            while j < n and text[j] != '"':
                j += 2 if text[j] == '\\' else 1
            literals.append(Literal(i, j + 1, decode(text[i + 1:j])))
            out[i + 1:j] = '_' * (j - i - 1)
            i = j + 1
        elif c == "'":
            # A digit separator (1'000) or a character literal.
            if i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum() and text[i - 1] != 'u' and \
                    text[i - 1] != 'U' and text[i - 1] != 'L':
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == '\\' else 1
            out[i + 1:j] = '_' * (j - i - 1)
            i = j + 1
        else:
            i += 1
    return ''.join(out), literals


def closing(masked, open_at):
    """The index of the bracket that closes the one at open_at."""
    depth = 0
    for i in range(open_at, len(masked)):
        if masked[i] in '([{':
            depth += 1
        elif masked[i] in ')]}':
            depth -= 1
            if depth <= 0:
                return i
    return len(masked)


def top_level(masked, start, end):
    """The indexes of masked[start:end] outside brackets."""
    depth = 0
    for i in range(start, end):
        c = masked[i]
        if c in '([{':
            depth += 1
        elif c in ')]}':
            depth -= 1
        elif depth == 0:
            yield i


def split_top(masked, start, end, separator):
    """[(start, end)] of the parts of masked[start:end] between separators outside brackets; a ':' of '::' is none."""
    parts, begin = [], start
    for i in top_level(masked, start, end):
        if masked[i] == separator and not (separator == ':' and ':' in (masked[i - 1], masked[i + 1])):
            parts.append((begin, i))
            begin = i + 1
    parts.append((begin, end))
    return parts


def text_branches(masked, start, end):
    """The spans of an argument that give its value: a conditional's branches, not its condition."""
    for i in top_level(masked, start, end):
        if masked[i] == '?':
            branches = split_top(masked, i + 1, end, ':')
            return [span for b in branches for span in text_branches(masked, *b)]
    return [(start, end)]


STRING_WRAPPER = re.compile(
    r'\s*(?:(?:QStringLiteral|QLatin1String|QLatin1StringView|QStringView|QString|QString::fromUtf8|'
    r'QString::fromLatin1)\s*\(\s*)?(?:u8|u|U|L)?$')


def value_literals(masked, literals, start, end):
    """The texts that are the value of an expression: a literal (in a string wrapper, adjacent literals joined),
    each branch of a conditional, each element of a braced list. Answers (first literal, text, composed): composed
    when a member call follows the literal (QStringLiteral("%1 x").arg(…))."""
    found = []
    for b_start, b_end in text_branches(masked, start, end):
        head = masked[b_start:b_end].lstrip()
        if head.startswith('{'):
            open_at = masked.index('{', b_start)
            for part in split_top(masked, open_at + 1, closing(masked, open_at), ','):
                found += value_literals(masked, literals, *part)
            continue
        inside = [lit for lit in literals if b_start <= lit.start and lit.end <= b_end]
        if not inside or not STRING_WRAPPER.match(masked[b_start:inside[0].start]):
            continue
        value, last = inside[0].value, inside[0]
        for lit in inside[1:]:
            if masked[last.end:lit.start].strip() != '':
                break
            value, last = value + lit.value, lit
        rest = masked[last.end:b_end]
        composed = re.match(r'\s*(?:\)\s*)?(?:\.|->)\s*\w+\s*\(', rest) is not None
        found.append((inside[0], value, composed))
    return found


def line_of(text, index):
    return text.count('\n', 0, index) + 1


def identifiers(masked, start, end):
    return set(re.findall(r'\b[A-Za-z_]\w*\b', masked[start:end]))


CALL = re.compile(r'(?<![\w.])(?:(\w+)::)?(\w+)\s*\(')
# Qualifiers under which a free wrapper's name is still the wrapper; under another class's name it is that class's
# member (QVSortDescriptor::localized is no lookup).
FREE_QUALIFIERS = (None, 'qv')
PARAMETERS = r'((?:[^()]|\([^()]*\))*)'  # a parameter list; a parameter's type may hold one pair of brackets
DEFINITION = re.compile(r'\b(\w+)\s*\(' + PARAMETERS + r'\)\s*(?:const\s*)?(?:noexcept\s*)?(?:->\s*[\w:<>]+\s*)?\{')
LAMBDA = re.compile(r'\bauto\s+(\w+)\s*=\s*\[[^\]]*\]\s*\(' + PARAMETERS + r'\)\s*(?:->\s*[\w:<>]+\s*)?\{')


def parameter_names(params):
    names = []
    for param in re.split(r',(?![^()]*\))', params):
        param = param.split('=')[0].strip()
        m = re.search(r'(\w+)\s*$', param)
        names.append(m.group(1) if m else '')
    return names


def statement_end(masked, start):
    """The end of the expression that starts at start: the next ';' (or ',' and closing bracket) outside brackets."""
    depth = 0
    for i in range(start, len(masked)):
        c = masked[i]
        if c in '([{':
            depth += 1
        elif c in ')]}':
            if depth == 0:
                return i
            depth -= 1
        elif depth == 0 and c in ';,':
            return i
    return len(masked)


def shown_spans(source, sinks, start=0, end=None):
    """The spans of masked[start:end] whose value the user sees: the arguments of the shown setters and of the calls
    in `sinks` (a text's road to an error, an alert or a failure message: name -> argument indexes), and what is
    assigned to a shown field or to a failure's message."""
    end = len(source.masked) if end is None else end
    fixed = source.fixed_spans()
    spans = [span for span in fixed[bisect.bisect_left(fixed, (start,)):bisect.bisect_left(fixed, (end,))]]
    for name, open_at, close_at in source.calls_in(sinks, start, end):
        args = split_top(source.masked, open_at + 1, close_at, ',')
        spans += [args[index] for index in sinks[name] if index < len(args)]
    return spans


class Source:
    def __init__(self, path, text):
        self.path, self.text = path, text
        self.masked, self.literals = mask(text)
        self._closing = {}
        # Every call once, in order: (qualifier, name, open bracket index).
        self.call_sites = [(m.group(1), m.group(2), m.end() - 1) for m in CALL.finditer(self.masked)]
        self.call_starts = [open_at for _, _, open_at in self.call_sites]
        self._definitions = None
        self._fixed_spans = None

    def close(self, open_at):
        """closing() of the bracket at open_at, once."""
        found = self._closing.get(open_at)
        if found is None:
            found = self._closing[open_at] = closing(self.masked, open_at)
        return found

    def calls(self, names, members=None):
        """(name, open paren index, close index) of the calls of the named functions. Given the names that are
        members of a class, a free wrapper's name qualified by another class is that class's member, and no call of
        it."""
        return self.calls_in(names, 0, len(self.masked), members)

    def calls_in(self, names, start, end, members=None):
        first = bisect.bisect_left(self.call_starts, start)
        last = bisect.bisect_left(self.call_starts, end)
        for qualifier, name, open_at in self.call_sites[first:last]:
            if name not in names:
                continue
            if members is not None and name not in LOOKUPS and name not in members and \
                    qualifier not in FREE_QUALIFIERS:
                continue
            yield name, open_at, self.close(open_at)

    def definitions(self):
        """The functions and lambdas defined here: (name, parameter names, body start, body end, member of a
        class)."""
        if self._definitions is None:
            self._definitions = []
            for pattern in (DEFINITION, LAMBDA):
                for m in pattern.finditer(self.masked):
                    name = m.group(1)
                    if name in ('if', 'for', 'while', 'switch', 'catch', 'return'):
                        continue
                    member = self.masked[max(0, m.start(1) - 200):m.start(1)].rstrip().endswith('::')
                    self._definitions.append((name, parameter_names(m.group(2)), m.end(),
                                              self.close(m.end() - 1), member))
        return self._definitions

    def fixed_spans(self):
        """The spans shown whatever the wrappers: the shown setters' and fields', the failure messages' and the
        named roads' (SINK_CALLS), sorted."""
        if self._fixed_spans is None:
            masked, spans = self.masked, []
            for m in SHOWN_CALL.finditer(masked):
                open_at = m.end() - 1
                spans += split_top(masked, open_at + 1, self.close(open_at), ',')
            for m in SHOWN_FIELD.finditer(masked):
                stop = masked.find(';', m.end())
                spans.append((m.end(), len(masked) if stop < 0 else stop))
            for m in MESSAGE_ASSIGNMENT.finditer(masked):
                spans.append((m.end(), statement_end(masked, m.end())))
            for m in SINK_CALL.finditer(masked):
                args = split_top(masked, m.end(), self.close(m.end() - 1), ',')
                spans += [args[index] for index in SINK_CALLS[m.group(1)] if index < len(args)]
            self._fixed_spans = sorted(spans)
        return self._fixed_spans

    def wrappers(self, lookups, shared_members=()):
        """Functions and lambdas defined here that hand a parameter of their own to a lookup: name -> indexes; and
        which of them are members of a class (Class::name), which other files call too."""
        found, members = {}, set()
        for name, params, body_start, body_end, member in self.definitions():
            if name in LOOKUPS:
                continue
            calls = list(self.calls_in(lookups, body_start, body_end, shared_members))
            if not calls:
                continue
            # A local variable made from a parameter stands for it (QString text = QString::fromLatin1(key)).
            aliases = {p: {p} for p in params if p}
            for local in re.finditer(r'\b(\w+)\s*(?:=|\{|\()([^;]*);', self.masked[body_start:body_end]):
                made = re.fullmatch(r'\s*(?:(?:QString::fromLatin1|QString::fromUtf8|QLatin1String|QString)\s*'
                                    r'\(\s*)?(\w+)\s*\)?\s*\}?\s*\)?\s*', local.group(2))
                for p, names in aliases.items():
                    if made and made.group(1) in names:
                        names.add(local.group(1))
            indexes = set()
            for call, open_at, close_at in calls:
                args = split_top(self.masked, open_at + 1, close_at, ',')
                for index in lookups[call]:
                    if index >= len(args):
                        continue
                    for span in text_branches(self.masked, *args[index]):
                        used = identifiers(self.masked, *span)
                        indexes.update(i for i, p in enumerate(params) if p and aliases[p] & used)
            if indexes:
                found[name] = tuple(sorted(indexes | set(found.get(name, ()))))
                if member:
                    members.add(name)
        return found, members

    def sink_wrappers(self, sinks):
        """Functions and lambdas defined here that show a parameter of their own, or hand it on as an error's or a
        failure's message (a file's `fail(QStringLiteral("…"))`): name -> indexes; and the members among them."""
        found, members = {}, set()
        for name, params, body_start, body_end, member in self.definitions():
            # The roads named with their class are not taken for any function of their bare name.
            if name in LOOKUPS or name in SINK_NAMES:
                continue
            indexes = set()
            for span in shown_spans(self, sinks, body_start, body_end):
                for b_start, b_end in text_branches(self.masked, *span):
                    # The parameter itself is the value (filled in or not), not a part of what is shown.
                    head = re.match(r'\s*(?:QString\s*\(\s*)?(\w+)\s*\)?\s*(?:$|\.\s*arg\s*\()',
                                    self.masked[b_start:b_end])
                    if head and head.group(1) in params:
                        indexes.add(params.index(head.group(1)))
            if indexes:
                found[name] = tuple(sorted(indexes | set(found.get(name, ()))))
                if member:
                    members.add(name)
        return found, members

    def assigned_before(self, name, before):
        """The span of the value last assigned to the variable `name` before the index (QString name = …, name = …,
        QString name(…)); None when there is none."""
        last = None
        pattern = re.compile(r'(?<![\w.>])' + re.escape(name) + r'\s*(?:(=)(?!=)|(\(|\{))')
        for m in pattern.finditer(self.masked, 0, before):
            if m.group(2):
                # A declaration's brackets, not a call: a type stands before the name.
                if not re.search(r'\b(?:QString|auto)\s*[&]?\s*$', self.masked[max(0, m.start() - 40):m.start()]):
                    continue
                open_at = m.end() - 1
                last = (open_at + 1, self.close(open_at))
            else:
                last = (m.end(), statement_end(self.masked, m.end()))
        return last


def git_files(root):
    if os.path.exists(os.path.join(root, '.git')):
        listed = subprocess.run(['git', '-C', root, 'ls-files', '-z'], check=True, capture_output=True).stdout
        return [p for p in listed.decode().split('\0') if p and os.path.isfile(os.path.join(root, p))]
    found = []
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [s for s in subfolders if not s.startswith('.')]
        found += [os.path.relpath(os.path.join(folder, f), root) for f in files]
    return found


def read_table(path):
    """id -> (translations, numerus, line); and the faults of the table itself."""
    entries, faults = {}, []
    with open(path, encoding='utf-8') as f:
        raw = f.read()
    lines = {html.unescape(m.group(1)): line_of(raw, m.start()) for m in re.finditer(r'<message\s+id="([^"]*)"', raw)}
    root = ET.fromstring(raw)
    for context in root.iter('context'):
        name = context.findtext('name') or ''
        for message in context.iter('message'):
            ident = message.get('id')
            line = lines.get(ident, 0)
            where = f'{TABLE}:{line}'
            if name:
                faults.append(f'{where}: {shown(ident)} is in the context "{name}"; id-based entries live in the empty one')
            if ident is None:
                faults.append(f'{where}: an entry without an id')
                continue
            source = message.findtext('source')
            if source != ident:
                faults.append(f'{where}: {shown(ident)} has the source {shown(source)}; the English text is its id')
            translation = message.find('translation')
            numerus = message.get('numerus') == 'yes'
            if translation is None or translation.get('type') in ('unfinished', 'obsolete', 'vanished'):
                faults.append(f'{where}: {shown(ident)} is not finished (lrelease -nounfinished leaves it out)')
                continue
            forms = [f.text or '' for f in translation.iter('numerusform')] if numerus else [translation.text or '']
            if numerus and len(forms) != 2:
                faults.append(f'{where}: {shown(ident)} needs the two German plural forms, has {len(forms)}')
            if any(not form.strip() for form in forms):
                faults.append(f'{where}: {shown(ident)} has an empty translation')
            for form in forms:
                if sorted(PLACEHOLDER.findall(form.replace('%n', ''))) != \
                        sorted(PLACEHOLDER.findall(ident.replace('%n', ''))):
                    faults.append(f'{where}: {shown(ident)} and its translation {shown(form)} differ in their placeholders')
            if ident in entries:
                faults.append(f'{where}: {shown(ident)} is in the table twice')
            entries[ident] = (forms, numerus, line)
    return entries, faults


def read_kept(path):
    """The texts kept as they are -> line; and the places (a line "@folder/" or "@file.cpp") whose texts are shown
    as they are -> line."""
    kept, places = {}, {}
    if not os.path.exists(path):
        return kept, places
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line.strip() or line.lstrip().startswith('#'):
                continue
            text = line.split('\t#', 1)[0].rstrip() if '\t#' in line else line.rstrip()
            if text.startswith('@'):
                places[text[1:]] = number
            else:
                kept[text] = number
    return kept, places


def has_words(text):
    """Whether a text says something to translate: letters outside placeholders and markup."""
    return re.search(r'[^\W\d_]', PLACEHOLDER.sub('', MARKUP.sub('', text))) is not None


def shown(text):
    """A text as a fault line shows it: on one line."""
    return '"' + text.replace('\\', '\\\\').replace('\n', '\\n').replace('"', '\\"') + '"'


def collect_sources(root, files, used, faults, dynamic=None):
    sources = []
    for path in files:
        if not path.endswith(SOURCE_SUFFIXES) or path.startswith(SKIPPED_FOLDERS):
            continue
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
            sources.append(Source(path, f.read()))
    # Wrappers: those of headers and member functions for every file, a source file's own for itself; wrappers of
    # wrappers too.
    shared = dict(LOOKUPS)
    shared_members = set()
    for _ in range(3):
        for source in sources:
            found, members = source.wrappers(shared, shared_members)
            shared.update({name: indexes for name, indexes in found.items()
                           if source.path.endswith('.h') or name in members})
            shared_members |= members
    # Functions that show a text or carry it to an error or a failure's message, shared the same way.
    shared_sinks = {}
    for _ in range(3):
        for source in sources:
            found, members = source.sink_wrappers(shared_sinks)
            shared_sinks.update({name: indexes for name, indexes in found.items()
                                 if source.path.endswith('.h') or name in members})
    for source in sources:
        lookups = dict(shared)
        for _ in range(3):
            lookups.update(source.wrappers(lookups, shared_members)[0])
        looked_up_spans = []
        for name, open_at, close_at in source.calls(lookups, shared_members):
            looked_up_spans.append((open_at, close_at))
            args = split_top(source.masked, open_at + 1, close_at, ',')
            indexes = lookups[name]
            for position, index in enumerate(indexes):
                if index >= len(args):
                    continue
                if LATIN1_TEXT.match(source.masked, *args[index]):
                    faults.append(f'{source.path}:{line_of(source.text, args[index][0])}: a text read as Latin-1 is '
                                  'looked up: hand the UTF-8 `const char *` to qv::localized')
                values = value_literals(source.masked, source.literals, *args[index])
                declared = re.fullmatch(r'\s*(?:const\s+)?[\w:<>]+\s*[*&]+\s*\w+\s*', source.masked[slice(*args[index])])
                if dynamic is not None and not declared and name not in ('tr', 'translate') and \
                        len(values) < len(text_branches(source.masked, *args[index])):
                    dynamic.append(f'{source.path}:{line_of(source.text, args[index][0])}: '
                                   f'{" ".join(source.text[args[index][0]:args[index][1]].split())}')
                for first, value, composed in values:
                    line = line_of(source.text, first.start)
                    if composed:
                        faults.append(f'{source.path}:{line}: {shown(value)} is composed before its lookup: look up the '
                                      'English text, then fill it in')
                        continue
                    plural = name in PLURAL_LOOKUPS and position == len(indexes) - 1
                    if not has_words(value) or (name in PLURAL_LOOKUPS and not plural):
                        continue  # nothing to translate; or a plural's English singular, whose id is the other form
                    used.setdefault(value, []).append((source.path, line, plural))
        sinks = dict(shared_sinks)
        for _ in range(3):
            sinks.update(source.sink_wrappers(sinks)[0])
        spans = shown_spans(source, sinks)
        # A variable shown whole (or filled in) shows the text last put into it: QString why = QStringLiteral("…").
        for start, end in list(spans):
            for b_start, b_end in text_branches(source.masked, start, end):
                head = re.fullmatch(r'\s*(\w+)\s*(?:\.\s*arg\s*\(.*)?', source.masked[b_start:b_end], re.S)
                if head and not head.group(1).isdigit():
                    assigned = source.assigned_before(head.group(1), b_start)
                    if assigned:
                        spans.append(assigned)
        for start, end in spans:
            for first, value, _ in value_literals(source.masked, source.literals, start, end):
                if has_words(value) and not any(s <= first.start and first.end <= e for s, e in looked_up_spans):
                    used.setdefault(value, [])
                    faults.append(('shown', value, f'{source.path}:{line_of(source.text, first.start)}'))


def collect_layouts(root, files, used):
    for path in files:
        if not path.endswith('.ui') or path.startswith(SKIPPED_FOLDERS):
            continue
        with open(os.path.join(root, path), encoding='utf-8') as f:
            raw = f.read()
        for m in UI_PROPERTY.finditer(raw):
            name, attributes, body = m.group(1), m.group(2) or '', m.group(3)
            if name not in UI_TEXT_PROPERTIES and not UI_BINDING_PLACEHOLDER.match(name):
                continue
            if re.search(r'\bnotr="true"', attributes) or not body:
                continue
            value = html.unescape(body)
            if has_words(value):
                used.setdefault(value, []).append((path, line_of(raw, m.start()), False))


def check(root, dynamic=None):
    files = git_files(root)
    faults, used = [], {}
    collect_sources(root, files, used, faults, dynamic)
    collect_layouts(root, files, used)
    entries, table_faults = read_table(os.path.join(root, TABLE))
    kept, places = read_kept(os.path.join(root, KEPT))
    out = list(table_faults)
    for fault in faults:
        if isinstance(fault, tuple):
            _, value, where = fault
            line = f'{where}: {shown(value)} is shown without the lookup: hand it to qv::localize'
            if value not in kept and not any(where.startswith(place) for place in places) and line not in out:
                out.append(line)
        else:
            out.append(fault)
    for place, line in sorted(places.items(), key=lambda item: item[1]):
        if not any(path == place or (place.endswith('/') and path.startswith(place)) for path in files):
            out.append(f'{KEPT}:{line}: the place "{place}" is no file or folder of the tree: remove it')
    for text, places in sorted(used.items()):
        if not places:
            continue
        path, line, plural = places[0]
        if text in kept:
            continue
        if text not in entries:
            kind = 'German plural entry' if plural else 'German entry'
            out.append(f'{path}:{line}: {shown(text)} has no {kind} in {TABLE}')
            continue
        numerus = entries[text][1]
        if any(p for _, _, p in places) and not numerus:
            out.append(f'{path}:{line}: {shown(text)} is counted (localizeCount) but its entry has no plural forms')
        if numerus and not all(p for _, _, p in places):
            out.append(f'{path}:{line}: {shown(text)} has plural forms but is looked up without a count')
    looked_up = {text for text, places in used.items() if places}
    for text, (_, _, line) in sorted(entries.items(), key=lambda item: item[1][2]):
        if text not in looked_up:
            out.append(f'{TABLE}:{line}: {shown(text)} is looked up nowhere: remove the entry')
        if text in kept:
            out.append(f'{TABLE}:{line}: {shown(text)} is also in {KEPT}: keep it in one of them')
    for text, line in sorted(kept.items(), key=lambda item: item[1]):
        if text not in used:
            out.append(f'{KEPT}:{line}: {shown(text)} is neither looked up nor shown anywhere: remove it')
    return out, len(entries), len(looked_up)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    parser.add_argument('--dynamic', action='store_true',
                        help='list the lookups of texts held in variables, whose texts QT_TRID_NOOP must mark')
    args = parser.parse_args()
    if args.dynamic:
        dynamic = []
        check(args.root, dynamic)
        print('\n'.join(dynamic))
        return 0
    faults, entries, looked_up = check(args.root)
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} faults; the German table is {TABLE}, the texts kept as they are {KEPT}.',
              file=sys.stderr)
        return 1
    print(f'{looked_up} texts looked up, {entries} German entries, all matched.')
    return 0


if __name__ == '__main__':
    sys.exit(main())
