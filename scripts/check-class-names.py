#!/usr/bin/env python3
"""Fails on a class, struct, namespace or source file named with the QV or SF prefix that
scripts/prefixed-class-names.txt does not hold, and on Qt's keywords spelled as macros.

The prefix marks the classes the program keeps under their established names, the stand-ins for platform classes
(DESIGN.md's table) and the named sets of the kit's additions; our own helpers carry none, neither as a class nor
as a namespace of functions nor in a file's name. A listed class's private part (<Name>Private) and its test
fixture (<Name>Test) go with it. A file with the prefix in a folder of the program (not tests/, tools/ or bench/,
whose files are named after what they test or drive) is named after a listed name; a source or private header of
a listed class whose header stands beside it may add to that name (QVPersistentStoreCoordinatorWrites.cpp,
QVPersistentStoreCoordinatorReadLease_p.h: the class's sources split by concern). The names after the line
"# --- still to be renamed" are helpers that keep the prefix until they are renamed; each run counts them.
Qt's keywords have one spelling, `signals:`, `slots:` and `emit`: Q_SIGNALS, Q_SLOTS and Q_EMIT fail, but in the
folders whose CMakeLists.txt defines QT_NO_KEYWORDS (their outside headers use "signals" as a name), which need them.
Usage: scripts/check-class-names.py [--root DIR]   (exit 1 and one line per name not on the list)
"""
import argparse
import os
import re
import sys

from source_tree import read_table, report, sources

DEFINITION = re.compile(
    r'^\s*(?:template\s*<[^>]*>\s*)?(?:class|struct)\s+(?:[A-Z_]+_EXPORT\s+)?((?:QV|SF)\w*)(?:::\w+)*\s*(?:final\s*)?(?::(?!:)|\{|$)',
    re.M)
NAMESPACE = re.compile(r'^\s*(?:inline\s+)?namespace\s+(?:\w+::)*((?:QV|SF)\w*)\s*(?:\{|::|$)', re.M)
PREFIXED_FILE = re.compile(r'^(?:QV|SF)\w*$')
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc')
LATER = '# --- still to be renamed'
KEYWORD_MACRO = re.compile(r'\bQ_(SIGNALS|SLOTS|EMIT)\b')


def macro_folders(root, paths):
    """The folders whose targets are built without Qt's keywords, which spell them as macros."""
    folders = set()
    for folder in {os.path.dirname(path) for path in paths}:
        cmake = os.path.join(root, folder, 'CMakeLists.txt')
        if os.path.isfile(cmake):
            with open(cmake, encoding='utf-8') as f:
                if 'QT_NO_KEYWORDS' in f.read():
                    folders.add(folder)
    return folders


def read_listing(root):
    """The listed names, and apart those still to be renamed."""
    names, later, into = set(), set(), None
    with open(os.path.join(root, 'scripts', 'prefixed-class-names.txt'), encoding='utf-8') as listing:
        into = names
        for line in listing:
            if line.startswith(LATER):
                into = later
            elif line.strip() and not line.startswith('#'):
                into.add(line.strip())
    return names, later


def listed(name, allowed):
    return name in allowed or re.sub(r'(Private|Test)$', '', name) in allowed


def file_fault(path, allowed, tracked):
    """Why a prefixed file's name is not one of a listed class, or None."""
    folder, base = os.path.split(path)
    stem, suffix = os.path.splitext(base)
    private = stem.endswith('_p')
    stem = stem[:-2] if private else stem
    if not PREFIXED_FILE.match(stem) or listed(stem, allowed):
        return None
    if suffix != '.h' or private:
        for name in allowed:
            if stem.startswith(name) and os.path.join(folder, name + '.h') in tracked:
                return None
    return f'{path}: file {base} carries the QV/SF prefix but names no class in scripts/prefixed-class-names.txt'


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    root = parser.parse_args().root
    names, later = read_listing(root)
    allowed = names | later
    _, folders = read_table(root)
    paths = sorted(sources(root, SOURCE_SUFFIXES))
    tracked = set(paths)
    faults = []
    without_keywords = macro_folders(root, paths)
    for path in paths:
        if folders.get(path.split('/')[0], '-') != '-':
            fault = file_fault(path, allowed, tracked)
            if fault:
                faults.append(fault)
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as source:
            text = source.read()
        for kind, pattern in (('class', DEFINITION), ('namespace', NAMESPACE)):
            for match in pattern.finditer(text):
                name = match.group(1)
                if not listed(name, allowed):
                    line = text.count('\n', 0, match.start()) + 1
                    faults.append(f'{path}:{line}: {kind} {name} carries the QV/SF prefix but is not in '
                                  'scripts/prefixed-class-names.txt')
        if os.path.dirname(path) not in without_keywords:
            for match in KEYWORD_MACRO.finditer(text):
                line = text.count('\n', 0, match.start()) + 1
                word = match.group(1).lower()
                faults.append(f'{path}:{line}: Q_{match.group(1)} is spelled {word} here, as everywhere else')
    if later:
        print(f'{len(later)} helper names still carry the prefix until they are renamed (listed apart)')
    return report(faults, 'Name our own helpers, their namespaces and files without the prefix; only the names on '
                  'the list keep it. Spell signals, slots and emit as keywords.')


if __name__ == '__main__':
    sys.exit(main())
