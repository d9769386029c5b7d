#!/usr/bin/env python3
"""Fails when a list of folders kept outside the build drifts from cmake/folder-layers.txt.

The table places every top folder; configure adds the source folders from it and `make tidy` checks the sources of
every folder it places (scripts/tidy-database.py). What cannot be made from it is checked here: .clang-tidy's header
filter, which clang-tidy run by hand reads, must name exactly the table's top folders.
Usage: scripts/check-folder-lists.py [--root DIR] [--fix]   (exit 1 and one line per list that differs; --fix writes
the lists anew from the table instead)
"""
import argparse
import os
import re
import sys

from source_tree import read_table, report, top_folders

HEADER_FILTER = re.compile(r"^HeaderFilterRegex:\s*'(.*)'\s*$", re.M)


def header_filter(folders):
    """Our own headers (capitalised names) in the table's top folders; lower-case moc_/ui_ files stay out."""
    return "/(" + "|".join(sorted(top_folders(folders))) + r")/([^/]*/)*[A-Z][^/]*\.h$"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    parser.add_argument('--fix', action='store_true')
    args = parser.parse_args()
    root = args.root
    _, folders = read_table(root)
    faults = []
    config_path = os.path.join(root, '.clang-tidy')
    with open(config_path, encoding='utf-8') as config:
        text = config.read()
    found = HEADER_FILTER.search(text)
    wanted = header_filter(folders)
    if args.fix and found and found.group(1) != wanted:
        with open(config_path, 'w', encoding='utf-8') as config:
            config.write(text[:found.start(1)] + wanted + text[found.end(1):])
        return 0
    if not found:
        faults.append(f".clang-tidy: no HeaderFilterRegex; it should read '{wanted}'")
    elif found.group(1) != wanted:
        faults.append(f".clang-tidy: HeaderFilterRegex '{found.group(1)}' differs from the table's folders: "
                      f"'{wanted}'")
    return report(faults, 'Make the list from cmake/folder-layers.txt: every top folder the table places.')


if __name__ == '__main__':
    sys.exit(main())
