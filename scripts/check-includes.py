#!/usr/bin/env python3
"""Fails when a source includes a header of a higher layer than its own, or saves files around the one road.

Each file's layer is its folder's in cmake/folder-layers.txt (a subfolder not listed takes its top folder's), the
same table configure takes the libraries' layers from. The link check at configure time cannot see an include of a
header alone, and every library has the repository root as an include folder, so this reads the includes.
Every file the program saves whole goes through kit/AtomicSaveFile, which refuses to replace a device, a FIFO or a
link as QSaveFile would: no other source includes <QSaveFile> but Pagewell's (print/, which links no kit and checks
its one save itself) and the tests'.
A header of a test folder serves that folder alone: a helper two test folders share lives in tests/support, and is
included as "tests/support/NAME" from everywhere outside it (tests, benches and tools alike).
The store keeps sqlite behind the platform layer: no source above it includes a header that names a sqlite type, by
itself or through the headers it includes. A private header (Name_p.h) is included only in its own folder, its
subfolders and the folder's tests.
Usage: scripts/check-includes.py [--root DIR]   (exit 1 and one line per upward include, QSaveFile, test helper
       reached across test folders, sqlite header above the platform layer or private header outside its folder)
"""
import argparse
import os
import re
import sys

from source_tree import layer_of, read_table, report, sources

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
# A type or function of sqlite's C interface, or its header, in code (comments and string literals left out).
SQLITE_NAME = re.compile(r'\bsqlite3(?:_\w+)?\b|<sqlite3\.h>')
COMMENT_OR_TEXT = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"', re.S)
SQLITE_FLOOR = 'platform'
SAVE_FILE = re.compile(r'^\s*#\s*include\s*<QSaveFile>', re.M)
SAVE_FILE_ROAD = 'kit/AtomicSaveFile.h'
TEST_SUPPORT = 'tests/support'


def test_header(root, path, header):
    """The header under tests/ an include of path names, as the compiler finds it (beside the source first, then
    through the include folders: the root and tests/support), or None when it names no test header."""
    for candidate in (os.path.join(os.path.dirname(path), header), header, os.path.join(TEST_SUPPORT, header)):
        candidate = os.path.normpath(candidate)
        if candidate.startswith('tests/') and os.path.isfile(os.path.join(root, candidate)):
            return candidate
        if os.path.isfile(os.path.join(root, candidate)):
            return None
    return None


def test_include_fault(root, path, header):
    """Why an include of a test header from path breaks the one-home rule, or None."""
    found = test_header(root, path, header)
    if found is None:
        return None
    own, theirs = os.path.dirname(path), os.path.dirname(found)
    if theirs == own:
        return None
    if theirs == TEST_SUPPORT:
        spelling = f'{TEST_SUPPORT}/{os.path.basename(found)}'
        return None if header == spelling else f'includes "{header}"; spell it "{spelling}"'
    return (f'includes "{header}" of the test folder {theirs}; a helper two test folders use lives in '
            f'{TEST_SUPPORT}')


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    root = parser.parse_args().root
    layers, folders = read_table(root)
    rank = {layer: i for i, layer in enumerate(layers)}
    faults = []
    texts = {}
    for path in sorted(sources(root)):
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as source:
            texts[path] = source.read()
    sqlite_headers = headers_naming_sqlite(texts)
    for path, text in texts.items():
        for match in INCLUDE.finditer(text):
            header = match.group(1)
            if header.endswith('_p.h') and not is_own_private(path, header):
                line = text.count('\n', 0, match.start()) + 1
                faults.append(f'{path}:{line}: includes "{header}", private to {os.path.dirname(header)}/')
        save_file = SAVE_FILE.search(text)
        if save_file and path != SAVE_FILE_ROAD and not path.startswith(('tests/', 'print/')):
            line = text.count('\n', 0, save_file.start()) + 1
            faults.append(f'{path}:{line}: includes <QSaveFile>; files are saved through {SAVE_FILE_ROAD}')
        for match in INCLUDE.finditer(text):
            fault = test_include_fault(root, path, match.group(1))
            if fault:
                faults.append(f'{path}:{text.count(chr(10), 0, match.start()) + 1}: {fault}')
        own = layer_of(path, folders)
        if own not in rank:
            continue  # tests, tools and benches may include any layer
        for match in INCLUDE.finditer(text):
            header = match.group(1)
            theirs = layer_of(header, folders)
            if theirs in rank and rank[theirs] > rank[own]:
                line = text.count('\n', 0, match.start()) + 1
                faults.append(f'{path}:{line}: layer {own} includes "{header}" of the higher layer {theirs}')
            elif header in sqlite_headers and rank[own] > rank.get(SQLITE_FLOOR, len(rank)):
                line = text.count('\n', 0, match.start()) + 1
                faults.append(f'{path}:{line}: layer {own} includes "{header}", which names {sqlite_headers[header]}')
    return report(faults, f'{len(faults)} faults; layers only point down ({" ".join(layers)}): a lower layer '
                  'reaches a higher one through an interface it defines and the higher one installs; a test '
                  f'helper two test folders use has one home, {TEST_SUPPORT}, and one spelling; sqlite stays '
                  f'below the {SQLITE_FLOOR} layer\'s public headers; a private header stays in its folder.')


def is_own_private(path, header):
    """Whether `path` may include the private header: its folder, a subfolder, or the folder's tests."""
    folder = os.path.dirname(header)
    return any(path.startswith(f'{top}{folder}/') for top in ('', 'tests/'))


def headers_naming_sqlite(texts):
    """Each header that names sqlite (itself or through a header it includes): what it names, and through which."""
    direct = {}
    for path, text in texts.items():
        if path.endswith('.h'):
            found = SQLITE_NAME.search(COMMENT_OR_TEXT.sub(' ', text))
            if found:
                direct[path] = f'"{found.group(0)}"'
    naming = dict(direct)
    grown = True
    while grown:
        grown = False
        for path, text in texts.items():
            if path.endswith('.h') and path not in naming:
                for header in INCLUDE.findall(text):
                    if header in naming:
                        naming[path] = f'{naming[header].split(" through ")[0]} through "{header}"'
                        grown = True
                        break
    return naming


if __name__ == '__main__':
    sys.exit(main())
