"""What the source checks share: the folder table (cmake/folder-layers.txt) and the sources of a checkout."""
import os
import subprocess
import sys

SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.c')


def read_table(root):
    """The layers, bottom first, and every listed folder's layer ("-" for folders without layered libraries)."""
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


def top_folders(folders):
    """Every top folder the table places, in the table's order."""
    tops = []
    for folder in folders:
        top = folder.split('/')[0]
        if top not in tops:
            tops.append(top)
    return tops


def layer_of(path, folders):
    folder = os.path.dirname(path)
    while folder:
        if folder in folders:
            return folders[folder]
        folder = os.path.dirname(folder)
    return None


def sources(root, suffixes=SOURCE_SUFFIXES):
    """The sources git lists at the top of a checkout, else every one under root but build folders."""
    if os.path.exists(os.path.join(root, '.git')):
        listed = subprocess.run(['git', '-C', root, 'ls-files', '-z'], check=True, capture_output=True).stdout
        return [p for p in listed.decode().split('\0')
                if p.endswith(suffixes) and os.path.isfile(os.path.join(root, p))]
    found = []
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [s for s in subfolders if not s.startswith(('.', 'build'))]
        found += [os.path.relpath(os.path.join(folder, f), root) for f in files if f.endswith(suffixes)]
    return found


def report(faults, advice):
    """Prints each fault on a line of its own and, when there are any, the advice; the check's exit status."""
    for fault in faults:
        print(fault)
    if faults:
        print(advice, file=sys.stderr)
        return 1
    return 0
