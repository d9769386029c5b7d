#!/usr/bin/env python3
"""Fails when a source includes a header of a higher layer than its own, or saves files around the one road.

Each file's layer is its folder's in cmake/folder-layers.txt (a subfolder not listed takes its top folder's), the
same table configure takes the libraries' layers from. The link check at configure time cannot see an include of a
header alone, and every library has the repository root as an include folder, so this reads the includes.
Every file the program saves whole goes through kit/AtomicSaveFile, which refuses to replace a device, a FIFO or a
link as QSaveFile would: no other source includes <QSaveFile> but Pagewell's (print/, which links no kit and checks
its one save itself) and the tests'.
Usage: scripts/check-includes.py [--root DIR]   (exit 1 and one line per upward include or QSaveFile)
"""
import argparse
import os
import re
import sys

from source_tree import layer_of, read_table, report, sources

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SAVE_FILE = re.compile(r'^\s*#\s*include\s*<QSaveFile>', re.M)
SAVE_FILE_ROAD = 'kit/AtomicSaveFile.h'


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
        own = layer_of(path, folders)
        if own not in rank:
            continue  # tests, tools and benches may include any layer
        for match in INCLUDE.finditer(text):
            header = match.group(1)
            theirs = layer_of(header, folders)
            if theirs in rank and rank[theirs] > rank[own]:
                line = text.count('\n', 0, match.start()) + 1
                faults.append(f'{path}:{line}: layer {own} includes "{header}" of the higher layer {theirs}')
    return report(faults, f'{len(faults)} upward includes; layers only point down ({" ".join(layers)}): a lower layer '
                  'reaches a higher one through an interface it defines and the higher one installs.')


if __name__ == '__main__':
    sys.exit(main())
