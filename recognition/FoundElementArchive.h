#pragma once
// Registers the four found-element classes with the keyed archiver under their stored names
// ("QVFoundElement", "QVFoundNumber", "QVFoundDate", "QVFoundTerm"), so that a recognition result can be
// archived into a document's info and read back. Idempotent and safe from any thread; the receipt parser
// calls it, and every reader of stored infos calls it before unarchiving.

namespace qv {
void registerFoundElementArchiveClasses();
}
