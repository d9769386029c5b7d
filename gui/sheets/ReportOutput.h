#pragma once
// Printing and saving a laid-out report, with or without the documents' own pages after it. Everything is
// queued on the print document's serial queue, so it waits for the rendering; the joining works on plain
// values captured when it is queued. The completion hears, on the main thread, whether it worked and why not.

#include "export/service/ReportAttachment.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class SFPrintDocument;

class ReportOutput {
public:
    // ok, or the reason; `cancelled` when the user or the busy window stopped it (nothing to report then).
    struct Result {
        bool ok = false;
        bool cancelled = false;
        QString error;
    };
    using Completion = std::function<void(const Result &result)>;

    // Writes the report (and the attachment after it) atomically to `target`. Main thread.
    static void save(const std::shared_ptr<SFPrintDocument> &document, const QString &target,
                     const std::optional<ReportAttachment> &attachment, Completion completion);
    // Prints the report through the print dialog; with an attachment, the joined file is printed and then
    // removed. Main thread.
    static void print(const std::shared_ptr<SFPrintDocument> &document,
                      const std::optional<ReportAttachment> &attachment, Completion completion);

    // Prints the pages of a PDF file through the print dialog (or straight to the printer as set up when
    // `showPanel` is false), each page scaled down to fit and turned to the paper. Main thread.
    static Result printPDF(const QString &path, bool showPanel = true);
};
