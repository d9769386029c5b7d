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
Usage: scripts/check-includes.py [--root DIR]   (exit 1 and one line per upward include, QSaveFile or test helper
       reached across test folders)
"""
import argparse
import os
import re
import sys

from source_tree import layer_of, read_table, report, sources

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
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
    for path in sorted(sources(root)):
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as source:
            text = source.read()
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
    return report(faults, f'{len(faults)} faults; layers only point down ({" ".join(layers)}): a lower layer '
                  'reaches a higher one through an interface it defines and the higher one installs; a test '
                  f'helper two test folders use has one home, {TEST_SUPPORT}, and one spelling.')


if __name__ == '__main__':
    sys.exit(main())
