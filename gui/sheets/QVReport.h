#pragma once
// The library's report service: opens the report sheet for the documents, on the window that asked.

#include "gui/widgets/QVWindow.h"

#include "model/LibraryServices.h"

class QVReportController;

class QVReport : public LibraryOutputService {
    Q_OBJECT
public:
    using LibraryOutputService::LibraryOutputService;
    // Registers the maker of the library's report service.
    static void registerService();

    bool runForPositions(const QList<DocumentEntity *> &documents, Scope scope) override;
    // Made on first use and kept for the library's lifetime.
    QVReportController *reportController();

private:
    QVReportController *m_reportController = nullptr;
};
