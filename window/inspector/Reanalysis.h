#pragma once
// Starts the analysis of a stored document again, as the guess and debug panes do: its recognised values are
// cleared, it is marked busy with the status text, saved, and queued on the library's import service, which
// posts NOTIFICATION_didImportItem once done. Forced OCR recognises the pages by OCR even when the PDF has text.
// The reset and the analysis are one step of the library's undo, named "Analyse Again": one Undo brings back the
// document's values as they were.

#include <QStringList>

class DocumentEntity;
class QWidget;

namespace Reanalysis {
// The values a new analysis would replace that are the user's: those that differ from what the document's recorded
// analysis put there (a value typed, corrected or cleared by hand; without a recorded analysis every value the
// document holds), by the names the inspector shows them under.
QStringList valuesOfTheUser(const DocumentEntity &document);
// False when the document has no library with an import service (nothing is changed then).
bool start(DocumentEntity &document, bool forceOCR);
// Asks on the window first when the analysis would replace values of the user; false when the user keeps them (or
// nothing could be started).
bool askAndStart(DocumentEntity &document, bool forceOCR, QWidget *window);
} // namespace Reanalysis
