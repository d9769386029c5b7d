#!/usr/bin/env python3
"""Fails on a function declared in a program header that nothing calls.

A function counts as called when its name stands anywhere outside comments and outside the declarations and
definitions of functions of that name: in any source (tests, benches and tools too), window layout or script. The
operations of the program's documented interface that may stand uncalled are listed in
scripts/uncalled-operations.txt, the one list of them. Constructors, overrides (the base class's caller reaches
them) and operators are left out; functions are told apart by name only, as a reader's `git grep -w NAME` does.
Usage: scripts/check-uncalled.py [--root DIR]   (exit 1 and one line per function nothing calls)
"""
import argparse
import os
import re
import sys

from source_tree import read_table, report, sources

CODE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.c')
# Besides code, what names a function for the program to call: window layouts, scripts, page templates.
OTHER_SUFFIXES = ('.ui', '.layout', '.js', '.json', '.html', '.xml')
OUTSIDE_PROGRAM = ('tests', 'bench', 'tools')
LIST = os.path.join('scripts', 'uncalled-operations.txt')

# Comments, then the literals a comment marker may stand in (raw strings first).
LEXEMES = re.compile(r'R"(?P<delim>[^(\s]*)\((?:.|\n)*?\)(?P=delim)"|"(?:\\.|[^"\\\n])*"'
                     r"|(?<![\w'])'(?:\\.|[^'\\\n]){1,8}'|//[^\n]*|/\*(?:.|\n)*?\*/")
SPECIFIERS = r'(?:(?:static|virtual|inline|explicit|constexpr|friend|Q_INVOKABLE|Q_SLOT|Q_SIGNAL|\[\[\w+\]\])\s+)*'
TYPE = (r'(?:const\s+)?(?:(?:unsigned|signed|long|short)\s+)*[A-Za-z_][\w:]*(?:\s*<[^;{}]*?>)?(?:::\w+)*'
        r'(?:\s+const)?')
NOT_TYPES = {'return', 'else', 'new', 'delete', 'case', 'goto', 'throw', 'co_return', 'using', 'typedef', 'emit',
             'Q_EMIT', 'do', 'if', 'while', 'for', 'switch', 'sizeof', 'decltype', 'operator'}
# A declaration or definition: return type, then the (qualified) name and its parameters; at class or namespace
# scope, as function bodies are blanked first.
DECLARATION = re.compile(r'^[ \t]*(?:template\s*<[^;{}]*?>\s*)?' + SPECIFIERS + r'(?P<type>' + TYPE + r')'
                         r'(?:\s*[*&]+\s*|\s+|(?<=>)\s*)(?:\w+::)*(?P<name>~?[A-Za-z_]\w*)\s*\(', re.M)
CLASS_NAME = re.compile(r'\b(?:class|struct|union)\s+(?:\w+\s+)*?(\w+)\s*(?:final\s*)?[:{]')
IDENTIFIER = re.compile(r'[A-Za-z_]\w*')
PUNCTUATION = re.compile(r'[;{}]')
NOT_NEWLINE = re.compile(r'[^\n]')


def strip_comments(text, blank_strings=False):
    """The text with comments (and, when asked, string contents) blanked, lines and offsets kept."""
    def blank(match):
        lexeme = match.group(0)
        if lexeme.startswith(('//', '/*')) or blank_strings:
            return re.sub(r'[^\n]', ' ', lexeme)
        return lexeme
    return LEXEMES.sub(blank, text)


def declaration_level(text):
    """The text with every function body, initializer and enum list blanked: only class and namespace scope
    stays, so a statement inside a body is never read as a declaration."""
    pieces, kept_from = [], 0
    stack = []  # per open brace: whether its inside stays
    start = 0  # where the current statement began
    blank_from = None  # where the outermost blanked brace opened
    for match in PUNCTUATION.finditer(text):
        index, char = match.start(), match.group(0)
        if char == '{':
            head = text[start:index]
            keep = bool(re.search(r'\bnamespace\b|\bextern\s*"', head)) or (
                bool(re.search(r'\b(class|struct|union)\b', head)) and not re.search(r'\benum\b', head)
                and not re.search(r'\)\s*(const|noexcept|override|final|->[^{]*)?\s*$', head))
            if blank_from is None and not keep:
                blank_from = index + 1
            stack.append(keep)
        elif char == '}' and stack:
            stack.pop()
            if blank_from is not None and all(stack):
                pieces += [text[kept_from:blank_from], NOT_NEWLINE.sub(' ', text[blank_from:index])]
                kept_from, blank_from = index, None
        start = index + 1
    if blank_from is not None:
        pieces += [text[kept_from:blank_from], NOT_NEWLINE.sub(' ', text[blank_from:])]
    else:
        pieces.append(text[kept_from:])
    return ''.join(pieces)


def declarations(text):
    """(name, offset of the name, whether it overrides) for each function declared or defined in the text."""
    level = declaration_level(strip_comments(text, blank_strings=True))
    found = []
    for match in DECLARATION.finditer(level):
        if match.group('type').split()[0] in NOT_TYPES or match.group('type').startswith('Q_'):
            continue
        tail = level[match.end():level.find(';', match.end()) if ';' in level[match.end():] else len(level)]
        depth, close = 1, len(tail)
        for index, char in enumerate(tail):
            depth += (char == '(') - (char == ')')
            if depth == 0:
                close = index
                break
        after = re.split(r'[{;]', tail[close:], maxsplit=1)[0]
        overrides = bool(re.search(r'\b(override|final)\b|=\s*(delete|default)\b', after))
        found.append((match.group('name'), match.start('name'), overrides))
    return found


def program_header(path, folders):
    top = path.split('/')[0]
    return path.endswith('.h') and top not in OUTSIDE_PROGRAM and folders.get(top, '-') != '-'


def read_list(root):
    path = os.path.join(root, LIST)
    if not os.path.exists(path):
        return set()
    with open(path, encoding='utf-8') as listed:
        return {line.split('#')[0].strip() for line in listed if line.split('#')[0].strip()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    args = parser.parse_args()
    root = args.root
    _, folders = read_table(root)
    texts = {}
    for path in sources(root, CODE_SUFFIXES + OTHER_SUFFIXES):
        if path.startswith('build'):
            continue
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as source:
            texts[path] = source.read()

    class_names, candidates, sites = set(), {}, set()
    for path, text in texts.items():
        if not path.endswith(CODE_SUFFIXES):
            continue
        if path.endswith('.h'):
            class_names.update(CLASS_NAME.findall(strip_comments(text, blank_strings=True)))
        for name, offset, overrides in declarations(text):
            sites.add((path, offset))
            if program_header(path, folders) and not overrides and not name.startswith('~'):
                line = text.count('\n', 0, offset) + 1
                candidates.setdefault(name, f'{path}:{line}')
    for name in class_names:
        candidates.pop(name, None)

    called = set()
    for path, text in texts.items():
        code = strip_comments(text) if path.endswith(CODE_SUFFIXES) else text
        for match in IDENTIFIER.finditer(code):
            name = match.group(0)
            if name in candidates and name not in called and (path, match.start()) not in sites:
                called.add(name)

    allowed = read_list(root)
    faults = [f'{place}: {name} is declared, and nothing calls it'
              for name, place in sorted(candidates.items(), key=lambda item: item[1])
              if name not in called and name not in allowed]
    faults += [f'{LIST}: {name} ' + ('is called now' if name in called else 'is declared in no program header') +
               '; take it off the list' for name in sorted(allowed) if name not in candidates or name in called]
    return report(faults, 'Remove the function, or call it where it is needed; an operation reached by name from '
                          f'outside goes on {LIST}.')


if __name__ == '__main__':
    sys.exit(main())
