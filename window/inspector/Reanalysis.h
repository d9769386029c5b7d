#pragma once
// Starts the analysis of a stored document again, as the guess and debug panes do: its recognised values are
// cleared, it is marked busy with the status text, saved, and queued on the library's import service, which
// posts NOTIFICATION_didImportItem once done. Forced OCR recognises the pages by OCR even when the PDF has text.

class DocumentEntity;

namespace Reanalysis {
// False when the document has no library with an import service (nothing is changed then).
bool start(DocumentEntity &document, bool forceOCR);
} // namespace Reanalysis
