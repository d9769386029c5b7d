#!/usr/bin/env python3
"""Kills the program during an import of scanned pages, moves the library, and opens it again.

usage: tools/kill-move-run.py [--build build] [--pages 9] [--kill-after 4] [--work DIR] [--new-key]

Makes --pages scanned invoices (PNG pictures of one-line text PDFs, through pdftoppm), starts
`Ordalo --library A/K.ordalo PAGE...` and sends it SIGKILL --kill-after seconds after the import has taken the pages
(its PendingImports.json is written), then counts what the kill left
(documents still busy in the store, items in PendingImports.json). Moves the folder A to B (`mv`, as a renamed folder
or a disk mounted elsewhere does), starts `Ordalo --library B/K.ordalo` and waits until nothing is at work any more,
then counts again: documents imported (not busy, not in the Trash), documents busy, in the Trash, the pending list's
items, and from the log the items resumed and the lists not resumed. With --new-key the user's key of the pending
lists is made anew before the second start (as another user's program, or a key lost, would have it): the list is not
resumed then, and its items are named in the program's alert, which a picture of the window (`--screenshot`) shows.
Prints the figures as JSON and exits 0 when every page is imported or named, 1 otherwise. Runs under a private HOME in
the work folder.
"""

import argparse
import glob
import json
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
kill_import_run = __import__("kill-import-run")


def counts(library):
    store = os.path.join(library, "Database.sqlite")
    db = sqlite3.connect("file:%s?mode=ro" % store, uri=True)
    rows = db.execute('select "busy", "archived" from "DocumentEntity"').fetchall()
    db.close()
    pending = os.path.join(library, "PendingImports.json")
    aside = os.path.join(library, "PendingImports-NotResumed.json")

    def items(path):
        try:
            with open(path) as f:
                return len(json.load(f).get("items", []))
        except (OSError, ValueError):
            return 0
    return {
        "documents": len(rows),
        "imported": sum(1 for busy, archived in rows if not busy and not archived),
        "busy": sum(1 for busy, _ in rows if busy),
        "inTrash": sum(1 for busy, archived in rows if archived and not busy),
        "pendingItems": items(pending),
        "keptAsideItems": items(aside),
    }


def log_of_open(home, library):
    """What the log says from the last open of the library on, the log files in the order they were written."""
    paths = sorted(glob.glob(os.path.join(home, ".local/state/*/log/*")), key=os.path.getmtime)
    text = "".join(open(path, errors="replace").read() for path in paths)
    marker = "Open document file://" + library
    return text[text.rfind(marker):] if marker in text else ""


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--pages", type=int, default=9)
    parser.add_argument("--kill-after", type=float, default=4.0)
    parser.add_argument("--work", default=None)
    parser.add_argument("--new-key", action="store_true")
    args = parser.parse_args()

    work = os.path.abspath(args.work or tempfile.mkdtemp(prefix="kill-move-run-"))
    home = os.path.join(work, "home")
    scans = os.path.join(work, "scans")
    os.makedirs(home, exist_ok=True)
    os.makedirs(scans, exist_ok=True)
    env = kill_import_run.environment(home)
    # No session bus: each start runs alone, never handing its files to another program of the machine.
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env["XDG_RUNTIME_DIR"] = os.path.join(work, "runtime")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    program = os.path.abspath(os.path.join(args.build, "bin", "Ordalo"))
    tool = os.path.abspath(os.path.join(args.build, "bin", "ordalo-tool"))

    pages = []
    for n in range(args.pages):
        pdf = os.path.join(scans, "page-%d.pdf" % n)
        kill_import_run.write_pdf(pdf, 1000 + n)
        subprocess.run(["pdftoppm", "-png", "-r", "150", "-singlefile", pdf, pdf[:-4]], check=True)
        os.remove(pdf)
        pages.append(pdf[:-4] + ".png")

    first = os.path.join(work, "A", "K.ordalo")
    os.makedirs(os.path.dirname(first))
    subprocess.run([tool, "library", "create", first], env=env, cwd=work, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run = subprocess.Popen([program, "--library", first] + pages, env=env, cwd=work,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The seconds count from the moment the import has taken the pages (its list is written), not from the start,
    # whose length depends on the machine's load.
    deadline = time.monotonic() + 300
    while not os.path.exists(os.path.join(first, "PendingImports.json")) and time.monotonic() < deadline:
        time.sleep(0.05)
    time.sleep(args.kill_after)
    run.send_signal(signal.SIGKILL)
    run.wait()
    killed = counts(first)

    shutil.move(os.path.join(work, "A"), os.path.join(work, "B"))
    moved = os.path.join(work, "B", "K.ordalo")
    if args.new_key:
        for key in glob.glob(os.path.join(home, ".local/state/*/pending-imports.key")):
            os.remove(key)
    picture = os.path.join(work, "reopened.png")
    command = [program, "--library", moved] + (["--screenshot", picture] if args.new_key else [])
    reopened = subprocess.Popen(command, env=env, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 600
    after = counts(moved)
    while time.monotonic() < deadline and reopened.poll() is None:
        time.sleep(1)
        after = counts(moved)
        if after["busy"] == 0 and after["pendingItems"] == 0 and (args.new_key or after["imported"] >= args.pages):
            break
    time.sleep(2)
    if reopened.poll() is None:
        reopened.send_signal(signal.SIGTERM)
        try:
            reopened.wait(timeout=60)
        except subprocess.TimeoutExpired:
            reopened.kill()
    after = counts(moved)
    log = log_of_open(home, moved)
    resumed = sum(int(n) for n in re.findall(r"Resuming (\d+) pending imports", log))
    figures = {
        "pages": args.pages,
        "killedAfterSeconds": args.kill_after,
        "afterKill": killed,
        "afterMoveAndOpen": after,
        "resumedInLog": resumed,
        "listsNotResumedInLog": log.count("Pending imports not resumed"),
        "cutOffDocumentsRemovedInLog": log.count("Interrupted import removed"),
        "cutOffDocumentsToTrashInLog": log.count("Interrupted import moved to the Trash"),
        "work": work,
    }
    if args.new_key:
        figures["picture"] = picture
        ok = after["keptAsideItems"] + after["imported"] == args.pages and after["busy"] == 0
    else:
        ok = after["imported"] == args.pages and after["busy"] == 0 and after["pendingItems"] == 0
    print(json.dumps(figures, indent=1))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
