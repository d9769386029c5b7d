#pragma once
// The library's report service: opens the report sheet for the documents, on the window that asked.

#include "kit/widgets/QVWindow.h"

#include "model/QVLibraryServices.h"

class QVReportController;

class QVReport : public QVLibraryOutputService {
    Q_OBJECT
public:
    using QVLibraryOutputService::QVLibraryOutputService;
    // Registers the maker of the library's report service.
    static void registerService();

    bool runForPositions(const QList<DocumentEntity *> &documents) override;
    // Made on first use and kept for the library's lifetime.
    QVReportController *reportController();

private:
    QVReportController *m_reportController = nullptr;
};
