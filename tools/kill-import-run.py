#!/usr/bin/env python3
"""Kills imports at random points and checks what the library holds afterwards.

usage: tools/kill-import-run.py [--build build] [--pdfs 400] [--kills 30] [--seed N] [--max-seconds S] [--work DIR]
                               [--same-pdfs] [--cut-and-repair "Use Recovered Data"|"Use Backup"] [--kill-repair N]

Starts `ordalo-tool import LIBRARY PDF...` on --pdfs small text PDFs (each its own invoice; each run its own ones
unless --same-pdfs) until --kills runs were sent SIGKILL after a random time (a run that ends first does not
count), recording every document a run reported as saved. Then it starts
`Ordalo --library LIBRARY --quit-after-launch` (the open that imports again the items the kills cut off, which the
tool's import keeps in the library's pending list as the program's does, and removes what the kills left of their
documents; again while items are pending) and checks the package (none may be pending any more but items cut off
twice, which the list keeps as failed: figure "failedNamed"):
  integrity      `pragma integrity_check` of the store is "ok"
  no file        documents whose stored file is missing (none may be)
  reported       documents a run reported that the store no longer holds (none may be)
  unnamed files  files in the package's file store that no record names (none may be)
  info files     info files ("Infos/<uid>.plist") of no document (none may be: they would count as documents lost)
  brought back   documents the open made again of stored files no record named (none may be: every file a kill
                 leaves is noted in flight and removed)
With --cut-and-repair CHOICE the store is then cut at the middle of its documents' table, repaired headless
(`ordalo-tool library open LIBRARY --answer Repair --answer CHOICE`) and opened in the program until the files it
brought back are analysed, and the package checked again: integrity ok, no stored file deleted (each is in the file
store, named by a record, or kept in "Recovered Files ..."), documents after = documents before - the true loss (the
documents whose text no document has any more), none without its file, none still at work, no twin (two documents
of one text), no info file of a document that is not there, the count of lost documents in the repair's alert (with
"Use Backup" what the backup lacks) equal to the true loss or at most the files it could not place with a record
(documents again or kept aside) and the true loss, and every partial repair's question counting each document once: what the
recovered data read and lacks are the documents before the cut, what the backup lacks those it does not hold (but
for documents without an info file, which no repair sees). The repair's output is kept in the work folder's
"repair.log". With --kill-repair N as well, three more imports are killed before the cut (their debris still noted
in flight), the partial repair's choice is first declined ("Cancel"), and N runs of the restore that offers it again,
and of the program's opens after it, are killed at random points before the last repair; the stored files of the
killed imports become documents of their own texts, which the count of documents after leaves out.
Prints the figures and exits 0 when all hold, 1 otherwise. Runs under a private HOME in the work folder, so the
user's own settings, logs and Trash are not touched.
"""

import argparse
import glob
import json
import os
import random
import re
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time


def pdf_text(number):
    """The one line of text of the PDF of that number."""
    return "Invoice %d of Supplier %d, total %d.%02d EUR" % (number, number % 37, 10 + number, number % 100)


def text_of_title(title):
    """The text of the PDF a document's title names (its file name), or None."""
    match = re.fullmatch(r"invoice-(\d+)\.pdf", title or "")
    return pdf_text(int(match.group(1))) if match else None


def write_pdf(path, number):
    """A one-page PDF with one line of text, unique per number."""
    text = pdf_text(number)
    content = ("BT /F1 18 Tf 72 720 Td (%s) Tj ET" % text).encode("latin-1")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for i, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def environment(home):
    env = dict(os.environ)
    for name in ("XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
        env.pop(name, None)
    # A runtime folder of its own: the program hands a library to a running one found through it, which may be
    # another run's (XDG_RUNTIME_DIR unset falls back to one folder for every run of the user).
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env.update(HOME=home, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="offscreen", QTWEBENGINE_DISABLE_SANDBOX="1",
               OMP_THREAD_LIMIT="1")
    return env


def pending_items(library):
    """The items the library's pending list still resumes, and those it holds as failed (cut off twice: named at each
    open, never resumed without the user's word, as an item given again to a run of --same-pdfs can be)."""
    try:
        with open(os.path.join(library, "PendingImports.json"), "rb") as listed:
            items = json.load(listed).get("items", [])
    except (OSError, ValueError, AttributeError):
        return [], []
    return ([item for item in items if not item.get("failed")], [item for item in items if item.get("failed")])


def check(library):
    store = os.path.join(library, "Database.sqlite")
    db = sqlite3.connect("file:%s?mode=ro" % store, uri=True)
    integrity = db.execute("pragma integrity_check").fetchone()[0]
    storage = dict(db.execute('select "Z_PK", "uid" from "FileStorageEntity"').fetchall())
    files = dict(db.execute('select "Z_PK", "storage" from "FileEntity"').fetchall())
    documents = db.execute('select "uid", "documentFile", "archived" from "DocumentEntity"').fetchall()
    db.close()
    folder = os.path.join(library, "Documents")
    on_disk = set(os.listdir(folder)) if os.path.isdir(folder) else set()
    without_file = 0
    for uid, document_file, archived in documents:
        key = storage.get(files.get(document_file))
        if not key or key not in on_disk:
            without_file += 1
    unnamed = sorted(on_disk - set(storage.values()))
    infos = os.path.join(library, "Infos")
    info_uids = {name[:-6] for name in os.listdir(infos) if name.endswith(".plist")} if os.path.isdir(infos) else set()
    return {
        "integrity": integrity,
        "documents": len(documents),
        "inTrash": sum(1 for d in documents if d[2]),
        "withoutFile": without_file,
        "uids": {d[0] for d in documents},
        "unnamedFiles": unnamed,
        "infoFilesWithoutDocument": len(info_uids - {d[0] for d in documents}),
    }


def stored_files(library):
    """Every stored file of the package: the file store's and those kept aside in "Recovered Files ..." folders."""
    names = set(os.listdir(os.path.join(library, "Documents")))
    for folder in glob.glob(os.path.join(library, "Recovered Files *")):
        names |= set(os.listdir(folder))
    return names


def kept_aside(library):
    return sum(len(os.listdir(folder)) for folder in glob.glob(os.path.join(library, "Recovered Files *")))


def documents_with_text(library):
    """uid -> (text, busy) of every document of the store."""
    db = sqlite3.connect("file:%s?mode=ro" % os.path.join(library, "Database.sqlite"), uri=True)
    # The text is stored apart from the documents' table.
    rows = db.execute('select d."uid", a."content", d."busy" from "DocumentEntity" d '
                      'left join "Z_APART_DocumentEntity" a on a."Z_PK" = d."Z_PK"').fetchall()
    db.close()
    return {uid: (text or "", bool(busy)) for uid, text, busy in rows}


def files_and_titles(library):
    """uid -> (the name of its stored file or None, its title) of every document of the store."""
    db = sqlite3.connect("file:%s?mode=ro" % os.path.join(library, "Database.sqlite"), uri=True)
    rows = db.execute('select d."uid", f."uid", d."title" from "DocumentEntity" d '
                      'left join "FileStorageEntity" f on f."file" = d."documentFile"').fetchall()
    db.close()
    return {uid: (stored, title) for uid, stored, title in rows}


def open_in_program(program, library, env, work, rounds=10):
    """Opens the library in the program until no document is at work any more (each open waits for the analyses
    of what it brought back, up to its launch limit): the number of opens."""
    for n in range(1, rounds + 1):
        subprocess.run([program, "--library", library, "--quit-after-launch"], env=env, cwd=work,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=900)
        if not any(busy for _, busy in documents_with_text(library).values()):
            return n
    return rounds


# Counts as the user's locale writes them ("2,457").
NUMBER = r"(\d[\d,.\u00a0\u202f]*)"
# The question of a repair that could read only part of the store: what the recovered data holds and at least lacks,
# and what the backup holds and lacks, when one is offered.
PARTIAL = re.compile(r"(?:Only %s of (?:at least |the )?%s documents could be read from the damaged database; "
                     r"(?:at least )?%s (?:is|are) lost|%s documents? could be read from the damaged database, which "
                     r"could not be read whole)(?:.*?The backup of .*? holds %s documents?.*?"
                     r"(?:At least %s documents? of the library (?:is|are)|No document of the library is known to be) "
                     r"missing from it)?" % (NUMBER, NUMBER, NUMBER, NUMBER, NUMBER, NUMBER))


def figure(text):
    return int(re.sub(r"\D", "", text)) if text else None


def partial_repairs(said):
    """Every partial repair's question in what a run said: (read, lost, backup's documents, backup lacks); a
    question that names no loss ("what it held besides is not known") counts none."""
    return [(figure(m.group(1) or m.group(4)), figure(m.group(3)) or 0, figure(m.group(5)),
             figure(m.group(6)) if m.group(6) else (0 if m.group(5) else None)) for m in PARTIAL.finditer(said)]


def repair_answers(library, choice):
    """The answers for an open of the library as it lies: a damaged store is repaired, a missing one restored from
    what an earlier repair kept; the partial repair's question gets the choice."""
    store = os.path.join(library, "Database.sqlite")
    present = any(os.path.exists(store + side) and os.path.getsize(store + side) > 0 for side in ("", "-wal"))
    answers = ["Repair" if present else "Restore", choice]
    return [word for answer in answers for word in ("--answer", answer)]


def killed_repairs(tool, program, library, choice, env, work, kills, rng):
    """Kills the repair, the restore that follows it and the opens that analyse the files brought back, each at a
    random point (the whole process group, helper included, as a crash does), --kill-repair times; a run that ends
    before its kill is taken as it is. What the runs said, up to their kills."""
    # The user first declines the partial repair's choice, which is offered again at the next open as a restore of
    # what the repair kept.
    first = subprocess.run([tool, "library", "open", library] + repair_answers(library, "Cancel"), env=env, cwd=work,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=3600)
    said = first.stderr.decode(errors="replace")
    # The latest kill time of each kind of run follows the shortest run of its kind seen.
    latest = {"tool": 8.0, "program": 8.0}
    repaired = False
    for _ in range(kills):
        # Until a repair went through, the tool opens the library and answers its questions; then the program opens
        # it and analyses what was brought back.
        kind = "program" if repaired else "tool"
        command = ([program, "--library", library, "--quit-after-launch"] if repaired
                   else [tool, "library", "open", library] + repair_answers(library, choice))
        delay = rng.uniform(0.1, latest[kind])
        started = time.monotonic()
        with tempfile.TemporaryFile() as errors:
            run = subprocess.Popen(command, env=env, cwd=work, stdout=subprocess.DEVNULL, stderr=errors,
                                   start_new_session=True)
            try:
                run.wait(timeout=delay)
                latest[kind] = max(0.5, min(latest[kind], (time.monotonic() - started) * 0.9))
                repaired = repaired or run.returncode == 0
            except subprocess.TimeoutExpired:
                os.killpg(run.pid, signal.SIGKILL)
                run.wait()
            errors.seek(0)
            said += errors.read().decode(errors="replace")
    return said


def cut_and_repair(tool, program, library, choice, env, work, kills=0, rng=None):
    """Cuts the store at the middle leaf page of its documents' table, repairs it headless (after --kill-repair
    killed runs), opens it in the program (which analyses the files brought back) and checks what is left against
    what was there."""
    store = os.path.join(library, "Database.sqlite")
    before_documents = documents_with_text(library)
    before_files = files_and_titles(library)
    db = sqlite3.connect("file:%s?mode=ro" % store, uri=True)
    before = db.execute('select count(*) from "DocumentEntity"').fetchone()[0]
    leaves = [row[0] for row in db.execute(
        "select pageno from dbstat where name = 'DocumentEntity' and pagetype = 'leaf' order by pageno")]
    page_size = db.execute("pragma page_size").fetchone()[0]
    db.close()
    files_before = stored_files(library)
    # Documents whose loss no repair can see: those without an info file, and those whose info file is still noted
    # in flight, unless a store the question weighs holds them. A kill after an import's records were saved and
    # before it settled their notes leaves them so, and the same kill leaves the info files of records never saved
    # in just that state (in a run of seed 1515, 8 documents and 14 info files of debris): the repair must take
    # them all for debris. And what each backup holds.
    infos = os.path.join(library, "Infos")
    notes = os.path.join(library, ".ordalo-in-flight", "Infos")
    no_info = {uid for uid in before_documents if not os.path.exists(os.path.join(infos, uid + ".plist"))}
    in_flight = {uid for uid in before_documents if os.path.exists(os.path.join(notes, uid + ".plist"))}
    backups = []
    for path in glob.glob(os.path.join(library, "Backup", "Database*.sqlite")):
        db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
        try:
            backups.append({uid for (uid,) in db.execute('select "uid" from "DocumentEntity"')})
        except sqlite3.Error:
            pass  # a backup of a store not made yet
        db.close()
    os.truncate(store, (leaves[len(leaves) // 2] - 1) * page_size)
    said_killed = killed_repairs(tool, program, library, choice, env, work, kills, rng) if kills else ""
    repaired = subprocess.run([tool, "library", "open", library] + repair_answers(library, choice), env=env,
                              cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=3600)
    said = said_killed + repaired.stderr.decode(errors="replace")
    with open(os.path.join(work, "repair.log"), "w") as log:
        log.write(said)
    asked = partial_repairs(said)
    brought = re.findall(NUMBER + r" stored PDF documents? that the database holds no record of w", said)
    opens = open_in_program(program, library, env, work)
    found = check(library)
    files_after = stored_files(library)
    after_documents = documents_with_text(library)
    after_files = files_and_titles(library)
    # A document is back when its record, a document of its text (each PDF of a run has a text of its own) or a
    # record of its stored file is there; the true loss is what is not. A document whose analysis a kill stopped had
    # no text before the cut and is back, with its text, as the record of its stored file. The record of an import
    # killed just before the cut, with neither a text nor a stored file yet, is back when a document of its PDF's text
    # is (its title names the PDF): the open after the repair takes the import up again, or the repair brings its
    # stored file back. A twin is a second document of one text.
    texts_after = {}
    for uid, (text, _) in after_documents.items():
        texts_after[text] = texts_after.get(text, 0) + 1
    files_named_after = {stored for stored, _ in after_files.values() if stored}

    def back(uid, text):
        stored, title = before_files.get(uid, (None, None))
        return (uid in after_documents or (text and texts_after.get(text)) or stored in files_named_after
                or (not text and not stored and texts_after.get(text_of_title(title))))

    lost_documents = [uid for uid, (text, _) in before_documents.items() if not back(uid, text)]
    truly_lost = len(lost_documents)
    twins = sum(n - 1 for text, n in texts_after.items() if text and n > 1)
    new_documents = len(set(after_documents) - set(before_documents))
    # Documents of a text no document had before the cut: the stored files of the imports killed just before it
    # (--kill-repair), which the repair brings back as documents rather than delete.
    texts_before = {text for text, _ in before_documents.values()}
    files_named_before = {stored for stored, _ in before_files.values() if stored}
    texts_taken_up = {text_of_title(title) for uid, (stored, title) in before_files.items()
                      if not stored and not before_documents[uid][0]}
    of_debris = sum(1 for uid, (text, _) in after_documents.items()
                    if uid not in before_documents and text and text not in texts_before
                    and after_files[uid][0] not in files_named_before and text not in texts_taken_up)
    # The last question asked; what it says the chosen store lacks is the loss the user was told of.
    read, lost, backup_count, backup_lost = asked[-1] if asked else (None, None, None, None)

    def miscounted(question):
        """Whether a question counts a document twice, or leaves out one that the package shows. The recovered
        data's loss counts a document whose info file is noted in flight when the backup offered holds it, and the
        backup's lack one when the recovered data holds it (not known here: allowed for)."""
        r, l, c, b = question
        for held in [held for held in backups if len(held) == c] if c is not None else [set()]:
            if (before - len(no_info | (in_flight - held)) <= r + l <= before
                    and (b is None or 0 <= len(set(before_documents) - held) - b <= len((no_info | in_flight) - held))):
                return False
        return True

    backup = choice == "Use Backup"
    return {
        "repairStatus": repaired.returncode,
        "choice": choice,
        "kills": kills,
        "documentsBefore": before,
        "infoInFlightBefore": len(in_flight),
        "read": read,
        "salvageLost": lost,
        "backupCount": backup_count,
        "alertLost": backup_lost if backup else lost,
        # Each document is counted once in every question asked: what the recovered data holds and lacks is the
        # library, and what the backup lacks is the library's documents it does not hold, but for those no repair
        # sees.
        "questionsAsked": len(asked),
        "backupLost": backup_lost,
        "questionsMiscounted": sum(1 for question in asked if miscounted(question)),
        "broughtBack": sum(figure(n) for n in brought),
        "programOpens": opens,
        "documentsAfter": found["documents"],
        "trueLoss": truly_lost,
        # The first of them: the record's key, whether it had a text before the cut, its stored file and whether
        # that file is still there.
        "lostSample": [[uid, bool(before_documents[uid][0]), before_files[uid][0], before_files[uid][0] in files_after]
                       for uid in lost_documents[:5]],
        "documentsWithoutFile": found["withoutFile"],
        "busy": sum(1 for _, busy in after_documents.values() if busy),
        "twins": twins,
        "newDocuments": new_documents,
        "documentsOfDebris": of_debris,
        "keptAside": kept_aside(library),
        "infoFilesWithoutDocument": found["infoFilesWithoutDocument"],
        "integrity": found["integrity"],
        "storedFilesBefore": len(files_before),
        "storedFilesDeleted": len(files_before - files_after),
        "unnamedFiles": len(found["unnamedFiles"]),
    }, said


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--pdfs", type=int, default=400)
    parser.add_argument("--kills", type=int, default=30)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--max-seconds", type=float, default=4.0, help="latest kill time after a run's start")
    parser.add_argument("--same-pdfs", action="store_true",
                        help="every run the same PDFs (after the first complete run only duplicates are met)")
    parser.add_argument("--work", default=None, help="folder for the PDFs, the library and HOME (kept)")
    parser.add_argument("--cut-and-repair", default=None, metavar="CHOICE",
                        help='then cut the store and repair it with this answer ("Use Recovered Data", "Use Backup")')
    parser.add_argument("--kill-repair", type=int, default=0, metavar="N",
                        help="with --cut-and-repair: first kill N runs of the repair, the restore and the opens after")
    args = parser.parse_args()

    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    work = os.path.abspath(args.work or tempfile.mkdtemp(prefix="kill-import-run-"))
    home = os.path.join(work, "home")
    pdfs = os.path.join(work, "pdfs")
    library = os.path.join(work, "L.ordalo")
    os.makedirs(home, exist_ok=True)
    os.makedirs(pdfs, exist_ok=True)

    def batch(run_number):
        """The PDFs of one run: its own ones, so every kill lands in real imports, or the same ones each time."""
        first = 0 if args.same_pdfs else run_number * args.pdfs
        folder = os.path.join(pdfs, "run-%02d" % (0 if args.same_pdfs else run_number))
        os.makedirs(folder, exist_ok=True)
        paths = []
        for n in range(first, first + args.pdfs):
            path = os.path.join(folder, "invoice-%05d.pdf" % n)
            if not os.path.exists(path):
                write_pdf(path, n)
            paths.append(path)
        return paths
    tool = os.path.abspath(os.path.join(args.build, "bin", "ordalo-tool"))
    program = os.path.abspath(os.path.join(args.build, "bin", "Ordalo"))
    env = environment(home)

    reported = set()
    killed_after = []
    finished = 0
    # Runs go on until --kills of them were killed: once the PDFs are in, a run only meets duplicates and may end
    # before its kill time, so the latest kill time follows the shortest run seen.
    latest = args.max_seconds
    run_number = 0
    while len(killed_after) < args.kills and run_number < args.kills * 4:
        delay = rng.uniform(min(0.2, latest / 2), latest)
        output = os.path.join(work, "run-%02d.out" % run_number)
        run_number += 1
        with open(output, "wb") as out:
            started = time.monotonic()
            run = subprocess.Popen([tool, "import", library] + batch(run_number - 1), stdout=out, stderr=subprocess.DEVNULL,
                                   env=env, cwd=work)
            try:
                run.wait(timeout=delay)
                finished += 1
                latest = max(0.3, min(latest, (time.monotonic() - started) * 0.9))
            except subprocess.TimeoutExpired:
                run.send_signal(signal.SIGKILL)
                run.wait()
                killed_after.append(round(delay, 2))
        with open(output, "rb") as out:
            for line in out:
                try:
                    record = json.loads(line)
                except ValueError:
                    continue  # the line a kill cut off
                if isinstance(record, dict) and record.get("uid"):
                    reported.add(record["uid"])
    # The open imports again what the kills cut off (the items of every killed run not yet in); a quit after launch
    # gives up waiting for its imports after a while, leaving the rest pending: opened again until none is.
    resume_opens = 0
    said_opening = b""
    while True:
        opened = subprocess.run([program, "--library", library, "--quit-after-launch"], env=env, cwd=work,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=3600)
        resume_opens += 1
        said_opening += opened.stderr
        if opened.returncode != 0 or resume_opens == 30 or not pending_items(library)[0]:
            break
    found = check(library)
    missing = sorted(reported - found["uids"])
    log = "".join(open(path, errors="replace").read() for path in glob.glob(os.path.join(home, ".local/state/*/log/*")))
    brought_back = log.count("Stored file without a record brought back as a document")
    still_pending, failed_named = pending_items(library)
    figures = {
        "seed": seed,
        "kills": len(killed_after),
        "runsThatFinished": finished,
        "killedAfterSeconds": "%s..%s" % (min(killed_after, default=0), max(killed_after, default=0)),
        "openStatus": opened.returncode,
        "opensToResume": resume_opens,
        "stillPending": len(still_pending),
        "failedNamed": len(failed_named),
        "integrity": found["integrity"],
        "documents": found["documents"],
        "inTrash": found["inTrash"],
        "documentsWithoutFile": found["withoutFile"],
        "reported": len(reported),
        "reportedMissing": len(missing),
        "unnamedFiles": len(found["unnamedFiles"]),
        "infoFilesWithoutDocument": found["infoFilesWithoutDocument"],
        "broughtBack": brought_back,
        "work": work,
    }
    ok = (opened.returncode == 0 and not figures["stillPending"] and found["integrity"] == "ok" and found["withoutFile"] == 0 and not missing
          and not found["unnamedFiles"] and found["infoFilesWithoutDocument"] == 0 and brought_back == 0)
    said = ""
    if args.cut_and_repair and args.kill_repair:
        # The store is found damaged right after killed imports, whose info files and stored files are still noted
        # in flight: debris for the open to remove, never documents the repair may count as lost.
        for n in range(3):
            run = subprocess.Popen([tool, "import", library] + batch(run_number + n), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, env=env, cwd=work)
            try:
                run.wait(timeout=rng.uniform(min(0.2, latest / 2), latest))
            except subprocess.TimeoutExpired:
                run.send_signal(signal.SIGKILL)
                run.wait()
    if args.cut_and_repair:
        repair, said = cut_and_repair(tool, program, library, args.cut_and_repair, env, work, args.kill_repair, rng)
        figures["repair"] = repair
        # The files the repair could not place with a record of theirs: documents again, or kept aside. A document
        # the store lost is one of them or truly lost.
        not_placed = repair["newDocuments"] + repair["keptAside"]
        ok = ok and (repair["repairStatus"] == 0 and repair["integrity"] == "ok" and repair["storedFilesDeleted"] == 0
                     and repair["unnamedFiles"] == 0 and repair["alertLost"] is not None
                     and repair["documentsAfter"] - (repair["documentsOfDebris"] if args.kill_repair else 0)
                     == repair["documentsBefore"] - repair["trueLoss"]
                     and repair["documentsWithoutFile"] == 0 and repair["twins"] == 0 and repair["busy"] == 0
                     and repair["infoFilesWithoutDocument"] == 0 and repair["questionsMiscounted"] == 0
                     and (repair["alertLost"] == repair["trueLoss"]
                          or repair["alertLost"] <= not_placed + repair["trueLoss"]))
    print(json.dumps(figures, indent=1))
    if not ok:
        sys.stderr.write(said_opening.decode(errors="replace")[-4000:])
        sys.stderr.write(said[-4000:])
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
