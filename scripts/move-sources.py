#!/usr/bin/env python3
"""Moves or renames files and folders of the tree and rewrites what names them: git mv, then every include of a
moved header (in whichever spelling it is found: from the root, from the including file's folder, or from a folder
given with --include-dir) in the one spelling from the root, the headers layouts name for their custom widgets, the
moved sources in the build files, a moved folder's place in its old and new parent's build file (a new parent gets a
build file that adds its subfolders), the names of the tests of a moved test folder (a test's name starts with its
folder), the paths in cmake/folder-layers.txt (a new top folder placed on the layer of what moved into it) and the
lists made from it, and the names given with --symbol. Formats the C++ files it changed (the includes sort anew) and
lists the other files that still name an old path, to be read and mended by hand.

Usage: scripts/move-sources.py [--plan FILE] [OLD NEW ...] [--symbol OLD=NEW ...] [--include-dir DIR ...]
                               [--dry-run]
  OLD NEW      a file or folder (relative to the root) and its new path; a plan file holds one pair a line
               ("#" starts a comment).
  --symbol     a name replaced as a whole word in every C++ source and .ui file (a namespace, a class).
  --dry-run    prints what it would move and rewrite, and changes nothing.
"""
import argparse
import os
import re
import subprocess
import sys

from source_tree import sources

CPP_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.c')
TEXT_SUFFIXES = CPP_SUFFIXES + ('.ui', '.txt', '.cmake', '.py', '.sh', '.md', '.qrc', '.json', '.in')
INCLUDE = re.compile(r'^(\s*#\s*include\s*)"([^"]+)"', re.M)


def git(root, *args):
    return subprocess.run(['git', '-C', root, *args], check=True, capture_output=True, text=True).stdout


def read_plan(args):
    pairs = list(zip(args.paths[0::2], args.paths[1::2]))
    if len(args.paths) % 2:
        sys.exit('move-sources: OLD NEW come in pairs')
    if args.plan:
        with open(args.plan, encoding='utf-8') as plan:
            for line in plan:
                fields = line.split('#', 1)[0].split()
                if fields:
                    if len(fields) != 2:
                        sys.exit(f'move-sources: a plan line holds OLD NEW: {line.strip()}')
                    pairs.append(tuple(fields))
    return [(old.strip('/'), new.strip('/')) for old, new in pairs]


def file_moves(root, pairs, tracked):
    """Every tracked file that moves, old path to new."""
    moves = {}
    for old, new in pairs:
        if old in tracked:
            moves[old] = new
            continue
        inside = [p for p in tracked if p.startswith(old + '/')]
        if not inside:
            sys.exit(f'move-sources: git tracks nothing at {old}')
        for path in inside:
            moves[path] = new + path[len(old):]
    clashes = [new for new in moves.values() if new in tracked and new not in moves]
    if clashes:
        sys.exit(f'move-sources: would overwrite {", ".join(sorted(clashes))}')
    return moves


def resolve(include, includer, include_dirs, tracked):
    """The tracked file a quoted include names, as the compiler would look for it."""
    for base in [os.path.dirname(includer), ''] + include_dirs:
        candidate = os.path.normpath(os.path.join(base, include))
        if candidate in tracked:
            return candidate
    return None


def generated_names(moves):
    """The files moc and uic make of a renamed source or form, old name to new: "X.moc", "moc_X.cpp", "ui_X.h"."""
    names = {}
    for old, new in moves.items():
        old_stem, suffix = os.path.splitext(os.path.basename(old))
        new_stem = os.path.splitext(os.path.basename(new))[0]
        if old_stem != new_stem:
            if suffix == '.ui':
                names[f'ui_{old_stem}.h'] = f'ui_{new_stem}.h'
            else:
                names[f'{old_stem}.moc'] = f'{new_stem}.moc'
                names[f'moc_{old_stem}.cpp'] = f'moc_{new_stem}.cpp'
    return names


def rewrite_includes(text, includer, moves, include_dirs, tracked, generated):
    def mend(match):
        found = resolve(match.group(2), includer, include_dirs, tracked)
        # A moved header, or one the moved includer reached from its own folder, in the spelling from the root.
        if found in moves or (found and includer in moves and match.group(2) != found):
            return f'{match.group(1)}"{moves.get(found, found)}"'
        if found is None and match.group(2) in generated:
            return f'{match.group(1)}"{generated[match.group(2)]}"'
        return match.group(0)
    return INCLUDE.sub(mend, text)


def rewrite_build_file(text, build_file, moves, pairs, tracked):
    """Paths of moved files in a build file: relative to its folder (as the file will stand), or from the root after a
    variable; a moved folder's add_subdirectory left out of its old parent; the names of a moved test folder's
    tests."""
    folder = os.path.dirname(build_file)
    new_folder = os.path.dirname(moves.get(build_file, build_file))
    if new_folder != folder:
        # A moved build file's paths up and across to files that stay (or move elsewhere).
        def across(match):
            target = os.path.normpath(os.path.join(folder, match.group(1)))
            return os.path.relpath(moves.get(target, target), new_folder) if target in tracked else match.group(0)
        text = re.sub(r'(?<![\w/.])((?:\.\./)+[\w./-]+)', across, text)
    for old, new in moves.items():
        if folder and old.startswith(folder + '/'):
            relative_old = old[len(folder) + 1:]
            relative_new = os.path.relpath(new, new_folder)
            text = re.sub(r'(?<![\w/.])' + re.escape(relative_old) + r'(?![\w.])', relative_new, text)
        text = re.sub(r'(\}/)' + re.escape(old) + r'(?![\w.])', lambda m: m.group(1) + new, text)
    for old, new in pairs:
        if os.path.dirname(old) == folder and os.path.dirname(new) != folder:
            text = re.sub(r'^add_subdirectory\(' + re.escape(os.path.basename(old)) + r'\)\n', '', text, flags=re.M)
        if old.startswith('tests/') and new.startswith('tests/') and (folder + '/').startswith(old + '/'):
            below = folder[len(old):]
            old_prefix = (old[len('tests/'):] + below).replace('/', '_')
            new_prefix = (new[len('tests/'):] + below).replace('/', '_')
            text = re.sub(r'(ordalo_add_test\(\s*)' + re.escape(old_prefix) + '_', r'\g<1>' + new_prefix + '_', text)
    return text


def new_parents(pairs, root, tracked, moves, changed):
    """The build files a moved folder's new parent needs: made when missing (adding every subfolder), else the folder
    added to it unless it adds its subfolders by pattern."""
    made = {}
    for old, new in pairs:
        parent = os.path.dirname(new)
        if not parent or os.path.dirname(old) == parent or not any(p.startswith(old + '/') for p in tracked):
            continue
        build_file = os.path.join(parent, 'CMakeLists.txt')
        if build_file in made:
            text = made[build_file]
        elif build_file in changed:
            text = changed[build_file]
        elif build_file in tracked:
            with open(os.path.join(root, build_file), encoding='utf-8') as existing:
                text = existing.read()
        else:
            text = None
        if text is not None:
            if 'ordalo_add_subfolders()' not in text:
                line = f'add_subdirectory({os.path.basename(new)})\n'
                made[build_file] = text + ('' if line in text else line)
        else:
            made[build_file] = '# One subfolder each.\nordalo_add_subfolders()\n'
    return made


def rewrite_table(text, pairs):
    """cmake/folder-layers.txt: a moved folder keeps its line under the new path; a new top folder is placed on the
    layer of the folder that moved into it."""
    for old, new in pairs:
        text = re.sub(r'^' + re.escape(old) + r'(?=[ \t/])', new, text, flags=re.M)
    listed = {line.split()[0]: line.split()[1] for line in text.splitlines()
              if len(line.split()) == 2 and not line.startswith('#')}
    for _, new in pairs:
        top = new.split('/')[0]
        if top not in listed and new in listed:
            listed[top] = listed[new]
            text += f'{top} {listed[new]}\n'
    return text


def rewrite_layout(text, moves):
    """A layout names the header of each custom widget it holds."""
    for old, new in moves.items():
        text = text.replace(f'<header>{old}</header>', f'<header>{new}</header>')
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('paths', nargs='*')
    parser.add_argument('--plan')
    parser.add_argument('--symbol', action='append', default=[])
    parser.add_argument('--include-dir', action='append', default=[])
    parser.add_argument('--dry-run', action='store_true')
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    args = parser.parse_args()
    root = os.path.realpath(args.root)
    pairs = read_plan(args)
    symbols = [tuple(s.split('=', 1)) for s in args.symbol]
    tracked = set(git(root, 'ls-files').splitlines())
    moves = file_moves(root, pairs, tracked)
    generated = generated_names(moves)
    for old, new in sorted(moves.items()):
        print(f'move {old} -> {new}')

    # What each file will read, computed on the old tree, where includes still resolve.
    changed = {}
    for path in sorted(p for p in tracked if p.endswith(TEXT_SUFFIXES) and os.path.isfile(os.path.join(root, p))):
        with open(os.path.join(root, path), encoding='utf-8', errors='surrogateescape') as source:
            text = original = source.read()
        if path.endswith(CPP_SUFFIXES):
            text = rewrite_includes(text, path, moves, args.include_dir, tracked, generated)
        if path.endswith('.ui'):
            text = rewrite_layout(text, moves)
        if path.endswith(CPP_SUFFIXES + ('.ui',)):
            for old, new in symbols:
                text = re.sub(r'\b' + re.escape(old) + r'\b', new, text)
        if os.path.basename(path) == 'CMakeLists.txt' or path.endswith('.cmake'):
            text = rewrite_build_file(text, path, moves, pairs, tracked)
        if path == 'cmake/folder-layers.txt':
            text = rewrite_table(text, pairs)
        if text != original:
            changed[moves.get(path, path)] = text
    changed.update(new_parents(pairs, root, tracked, moves, changed))
    for path in sorted(changed):
        print(f'rewrite {path}')
    if args.dry_run:
        return 0

    for old, new in sorted(moves.items()):
        os.makedirs(os.path.join(root, os.path.dirname(new)), exist_ok=True)
        git(root, 'mv', old, new)
    for path, text in changed.items():
        with open(os.path.join(root, path), 'w', encoding='utf-8', errors='surrogateescape') as out:
            out.write(text)
        git(root, 'add', path)
    if 'cmake/folder-layers.txt' in changed:
        lists = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'check-folder-lists.py')
        subprocess.run([sys.executable, lists, '--root', root, '--fix'], check=True)
        git(root, 'add', '.clang-tidy')
    formatted = [p for p in changed if p.endswith(CPP_SUFFIXES)]
    for start in range(0, len(formatted), 100):
        subprocess.run(['clang-format', '-i', *formatted[start:start + 100]], cwd=root, check=True)

    # Other mentions of an old path (documents, scripts, comments) are for a reader to mend.
    olds = sorted({old for old, _ in pairs} | set(moves), key=len, reverse=True)
    # A path of one component (a top folder) counts only as a path: followed by "/".
    pattern = re.compile('|'.join(r'(?<![\w/])' + re.escape(old) + (r'(?![\w])' if '/' in old else '/')
                                  for old in olds))
    for path in sorted(sources(root, TEXT_SUFFIXES)):
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as source:
            for number, line in enumerate(source, 1):
                if pattern.search(line):
                    print(f'still names an old path: {path}:{number}: {line.strip()[:100]}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
