#!/usr/bin/env python3
"""Lists the pairs of classes whose files include each other's header, and how many there are.

A class is a header with its source (a `_p.h` belongs to its class); tests, benches and tools are left out. Fewer
pairs mean classes that can be read and changed one at a time. Usage: scripts/mutual-includes.py [REPO]
"""
import os
import re
import subprocess
import sys

root = sys.argv[1] if len(sys.argv) > 1 else '.'
files = subprocess.run(['git', '-C', root, 'ls-files', '*.h', '*.cpp'], capture_output=True, text=True,
                       check=True).stdout.split()
files = [f for f in files if not f.startswith(('tests/', 'bench/', 'tools/', 'build'))]
known = set(files)
include = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def owner(path):
    stem = os.path.splitext(path)[0]
    return stem[:-2] if stem.endswith('_p') else stem


edges = set()
for name in files:
    with open(os.path.join(root, name), encoding='utf-8', errors='replace') as source:
        text = source.read()
    for target in include.findall(text):
        if target in known and owner(target) != owner(name):
            edges.add((owner(name), owner(target)))
pairs = sorted({tuple(sorted(edge)) for edge in edges if (edge[1], edge[0]) in edges})
for a, b in pairs:
    print(a, '<->', b)
print(len(pairs), 'pairs')
