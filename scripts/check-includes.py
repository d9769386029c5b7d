#!/usr/bin/env python3
"""Fails when a source includes a header of a higher layer than its own.

Each file's layer is its folder's in cmake/folder-layers.txt (a subfolder not listed takes its top folder's), the
same table configure takes the libraries' layers from. The link check at configure time cannot see an include of a
header alone, and every library has the repository root as an include folder, so this reads the includes.
Usage: scripts/check-includes.py [--root DIR]   (exit 1 and one line per upward include)
"""
import argparse
import os
import re
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.c')


def read_table(root):
    layers, folders = [], {}
    with open(os.path.join(root, 'cmake', 'folder-layers.txt'), encoding='utf-8') as table:
        for line in table:
            fields = line.split()
            if not fields or fields[0].startswith('#'):
                continue
            if fields[0] == 'layers':
                layers = fields[1:]
            elif len(fields) == 2:
                folders[fields[0]] = fields[1]
    return layers, folders


def layer_of(path, folders):
    folder = os.path.dirname(path)
    while folder:
        if folder in folders:
            return folders[folder]
        folder = os.path.dirname(folder)
    return None


def sources(root):
    """The sources git lists at the top of a checkout, else every one under root but build folders."""
    if os.path.exists(os.path.join(root, '.git')):
        listed = subprocess.run(['git', '-C', root, 'ls-files', '-z'], check=True, capture_output=True).stdout
        return [p for p in listed.decode().split('\0')
                if p.endswith(SOURCE_SUFFIXES) and os.path.isfile(os.path.join(root, p))]
    found = []
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [s for s in subfolders if not s.startswith(('.', 'build'))]
        found += [os.path.relpath(os.path.join(folder, f), root) for f in files if f.endswith(SOURCE_SUFFIXES)]
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    root = parser.parse_args().root
    layers, folders = read_table(root)
    rank = {layer: i for i, layer in enumerate(layers)}
    faults = []
    for path in sorted(sources(root)):
        own = layer_of(path, folders)
        if own not in rank:
            continue  # tests, tools and benches may include any layer
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as source:
            text = source.read()
        for match in INCLUDE.finditer(text):
            header = match.group(1)
            theirs = layer_of(header, folders)
            if theirs in rank and rank[theirs] > rank[own]:
                line = text.count('\n', 0, match.start()) + 1
                faults.append(f'{path}:{line}: layer {own} includes "{header}" of the higher layer {theirs}')
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} upward includes; layers only point down ({" ".join(layers)}): a lower layer reaches '
              'a higher one through an interface it defines and the higher one installs.', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
