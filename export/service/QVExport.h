#pragma once
// The library's export service and its run: for a list of documents it writes, into a folder or a zip
// archive, every output the options ask for (the DATEV package, the spreadsheet, the CSV and JSON files, the
// PDFs and the originals). A run collects what could not be written and reports it once; names from the
// documents never reach a path outside the chosen folder. Main thread only.

#include "export/service/ExportOptions.h"
#include "export/service/ExportSettings.h"

#include "model/LibraryServices.h"

#include <QStringList>
#include <functional>
#include <optional>

class DocumentEntity;

struct ExportResult {
    bool aborted = false;   // nothing was written (the folder could not be made)
    bool zipFailed = false; // the archive could not be written (the outputs are gone with the temporary folder)
    QStringList failures;   // one line per missing or incomplete part, naming it
    bool ok() const { return !aborted && !zipFailed && failures.isEmpty(); }
};

class QVExport : public LibraryOutputService {
    Q_OBJECT
public:
    using LibraryOutputService::LibraryOutputService;

    // Registers the maker of the library's export service.
    static void registerService();

    // What the export sheet answers: the options and the chosen destination; nothing when cancelled.
    struct Destination {
        ExportOptions options;
        QString target;
    };
    using Prompt = std::function<std::optional<Destination>(const QList<DocumentEntity *> &documents)>;
    // Installed by the program's window side; without one there is no way to ask and nothing is exported.
    static void setPrompt(Prompt prompt);

    // Asks for options and destination, then runs; false when nothing was asked or the user cancelled.
    bool runForPositions(const QList<DocumentEntity *> &documents) override;

    // The run with the library's settings; failures are shown once in an alert as well.
    ExportResult exportForPositions(const QList<DocumentEntity *> &documents, const QString &target,
                                    const ExportOptions &options);
    // The run itself. `target` is the folder, or with `options.zip` the archive's path.
    static ExportResult run(const QList<DocumentEntity *> &documents, const QString &target,
                            const ExportOptions &options, const ExportSettings &settings);

    // `root` joined with the relative `name`, components that are empty, "." or ".." dropped; null when the
    // result would not lie below the root, names nothing, or passes through a symbolic link.
    static QString pathBelow(const QString &root, const QString &name);

    // The desktop notification of a run that went through: how many documents, where, and a click that shows it.
    static void notifyFinished(const QString &target, qsizetype count);

    // The alert texts of the run.
    static inline const QString kFolderFailed = QStringLiteral("Folder creation did fail. Aborting.");
    static inline const QString kZipFailed = QStringLiteral("Sorry, something went wrong creating the ZIP file");
    static inline const QString kIncomplete = QStringLiteral("The export is incomplete.");
};
