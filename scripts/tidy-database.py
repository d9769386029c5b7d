#!/usr/bin/env python3
"""Writes the compile database `make tidy` runs clang-tidy on: one entry for each source of ours, in every folder
cmake/folder-layers.txt places.

The build compiles each library in unity batches, so its own database names the generated batch files, which no
folder pattern matches: each batch's entry stands here for every source the batch includes, with the batch's command.
A source compiled by several targets is checked once. Prints the count of sources in the database beside the count of
the tree's, and names any source of the tree no target compiles.
Usage: scripts/tidy-database.py BUILD_DIR OUT_DIR [--root DIR]
"""
import argparse
import json
import os
import re
import sys

from source_tree import read_table, sources, top_folders

BATCH_INCLUDE = re.compile(r'^#include "([^"]+)"', re.M)
TRANSLATION_UNITS = ('.cpp', '.cc', '.c')


def expand(entries, root):
    """The build's entries with each unity batch replaced by the sources it includes (relative to root)."""
    for entry in entries:
        path = entry['file']
        if os.path.basename(os.path.dirname(path)) == 'unity':
            with open(path, encoding='utf-8') as batch:
                for included in BATCH_INCLUDE.findall(batch.read()):
                    source = os.path.join(root, included)
                    yield dict(entry, file=source, command=entry['command'].replace(path, source))
        else:
            yield entry


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('build')
    parser.add_argument('out')
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    args = parser.parse_args()
    root = os.path.realpath(args.root)
    _, folders = read_table(root)
    tops = top_folders(folders)
    with open(os.path.join(args.build, 'compile_commands.json'), encoding='utf-8') as database:
        entries = json.load(database)
    chosen = {}
    for entry in expand(entries, root):
        relative = os.path.relpath(os.path.realpath(entry['file']), root)
        if relative.split(os.sep)[0] in tops and relative not in chosen:
            chosen[relative] = entry
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, 'compile_commands.json'), 'w', encoding='utf-8') as out:
        json.dump([chosen[path] for path in sorted(chosen)], out, indent=1)
    tree = [p for p in sources(root, TRANSLATION_UNITS) if p.split('/')[0] in tops]
    missing = sorted(set(tree) - set(chosen))
    print(f'tidy: {len(chosen)} sources of the {len(tree)} in {", ".join(tops)}')
    for path in missing:
        print(f'tidy: not built, so not checked: {path}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
