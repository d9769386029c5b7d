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
import sys

from source_tree import report, sources

DEFINITION = re.compile(
    r'^\s*(?:template\s*<[^>]*>\s*)?(?:class|struct)\s+(?:[A-Z_]+_EXPORT\s+)?((?:QV|SF)\w*)(?:::\w+)*\s*(?:final\s*)?(?::(?!:)|\{|$)',
    re.M)
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc')


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    root = parser.parse_args().root
    with open(os.path.join(root, 'scripts', 'prefixed-class-names.txt'), encoding='utf-8') as listing:
        allowed = {line.strip() for line in listing if line.strip() and not line.startswith('#')}
    faults = []
    for path in sorted(sources(root, SOURCE_SUFFIXES)):
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as source:
            text = source.read()
        for match in DEFINITION.finditer(text):
            name = match.group(1)
            base = re.sub(r'(Private|Test)$', '', name)
            if name not in allowed and base not in allowed:
                line = text.count('\n', 0, match.start()) + 1
                faults.append(f'{path}:{line}: class {name} carries the QV/SF prefix but is not in '
                              'scripts/prefixed-class-names.txt')
    return report(faults, 'Name our own helper classes without the prefix; only the classes on the list keep it.')


if __name__ == '__main__':
    sys.exit(main())
