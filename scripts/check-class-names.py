#!/usr/bin/env python3
"""Fails on a class or struct named with the QV or SF prefix that scripts/prefixed-class-names.txt does not hold.

The prefix marks the classes the program keeps under their established names and the stand-ins for platform
classes (DESIGN.md's table); our own helpers carry none. A listed class's private part (<Name>Private) and its
test fixture (<Name>Test) go with it.
Usage: scripts/check-class-names.py [--root DIR]   (exit 1 and one line per class not on the list)
"""
import argparse
import os
import re
import subprocess
import sys

DEFINITION = re.compile(
    r'^\s*(?:template\s*<[^>]*>\s*)?(?:class|struct)\s+(?:[A-Z_]+_EXPORT\s+)?((?:QV|SF)\w*)(?:::\w+)*\s*(?:final\s*)?(?::(?!:)|\{|$)',
    re.M)
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc')


def sources(root):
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
    with open(os.path.join(root, 'scripts', 'prefixed-class-names.txt'), encoding='utf-8') as listing:
        allowed = {line.strip() for line in listing if line.strip() and not line.startswith('#')}
    faults = []
    for path in sorted(sources(root)):
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as source:
            text = source.read()
        for match in DEFINITION.finditer(text):
            name = match.group(1)
            base = re.sub(r'(Private|Test)$', '', name)
            if name not in allowed and base not in allowed:
                line = text.count('\n', 0, match.start()) + 1
                faults.append(f'{path}:{line}: class {name} carries the QV/SF prefix but is not in '
                              'scripts/prefixed-class-names.txt')
    for fault in faults:
        print(fault)
    if faults:
        print('Name our own helper classes without the prefix; only the classes on the list keep it.', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
