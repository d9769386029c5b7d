#pragma once
// What the list's commands do to documents, apart from the window: each takes the acted-on documents, changes
// them and saves the library's main context once at its end. Moving to the trash has one routine for the
// command and for a drop on the trash node. Opening files or addresses passes only what is safe to hand to the
// desktop: web and mail addresses, and regular files that are neither executable nor desktop entries.

#include "window/list/ListNode.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

class DocumentEntity;
class QVManagedObjectContext;
class QVOrdaloLibrary;

namespace DocumentListCommands {

// Confirms, and with `paid` sets a missing payment date to the document date (or the start of `today` without
// one); gives each document without reference the next reference number when "showReference" is on; posts
// the usage events of each confirmation.
void confirm(const QList<DocumentEntity *> &documents, bool paid,
             const QDateTime &today = QDateTime::currentDateTime());
void unconfirm(const QList<DocumentEntity *> &documents);
// Inverts each document's star on its own; "data_star" for each that becomes starred.
void toggleStar(const QList<DocumentEntity *> &documents);
void setCredit(const QList<DocumentEntity *> &documents, bool credit);
// Sets a missing payment date to the document date (documents without date stay unpaid), or with `today` to
// the start of that day.
void markPaid(const QList<DocumentEntity *> &documents);
void markPaidOn(const QList<DocumentEntity *> &documents, const QDateTime &today);
// Into the trash: each running analysis stopped, archived, the update date set; saved. The star stays, so that
// Put Back returns the document as it was.
void moveToTrash(const QList<DocumentEntity *> &documents);
// Back from the trash; the star is not given back.
void restore(const QList<DocumentEntity *> &documents);
// For good (the trash node, after the question): analyses stopped, deleted and saved, their stored files and info
// files removed with the save; not undoable.
void deletePermanently(const QList<DocumentEntity *> &documents);
// Copies through the document object, each with its own identifier; answers them in order.
QList<DocumentEntity *> duplicate(const QList<DocumentEntity *> &documents);
// A new empty document; a contact, category or tag node gives it its entity. Saved.
DocumentEntity *newEntry(QVManagedObjectContext &context, const ListNode &node);

// The usage events of a confirmation (already confirmed values against the recognised ones).
QStringList confirmationEvents(const DocumentEntity &document);

// The row the selection moves to after confirming: from the last selected row towards the end the first
// unconfirmed one, else the first unconfirmed from the top; -1 when every row is confirmed.
qsizetype nextUnconfirmedRow(const QList<bool> &confirmed, qsizetype lastSelectedRow);

// Whether the desktop may be asked to open the address: http, https, a mailto of one address alone (no query, no
// fragment), and local files that are regular, not executable and not desktop entries. `why` gets the reason of a
// refusal.
bool isOpenable(const QUrl &url, QString *why = nullptr);
// The addresses the open and show commands take from a document; invalid when it has none.
enum class FileKind { Stored, Original, OriginalSource, SourceURL, Ignored };
QUrl urlOf(const DocumentEntity &document, FileKind kind);
// The address an outside program is handed to open, mail or share the file: for the stored file and the file as
// received a private copy read once through the package's folder (a path into the package could be swapped for a link
// before the program opens it, and a descriptor of this process means nothing to another one); urlOf otherwise.
// Invalid, with `why`, when the stored file could not be read.
QUrl urlToHandOut(const DocumentEntity &document, FileKind kind, QString *why = nullptr);

void trackEvent(const QString &name);

} // namespace DocumentListCommands
