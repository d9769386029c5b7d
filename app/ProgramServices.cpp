/*
 * Starts the model side, registers the library's services and the export prompt, then runs the
 * extensions' install phase.
 */
#include "app/ProgramServices.h"

#include "app/ProgramExtensions.h"

#include "export/service/QVExport.h"
#include "gui/sheets/QVExportController.h"
#include "gui/sheets/QVReport.h"
#include "import/QVImport.h"
#include "import/QVSources.h"
#include "model/ModelStartup.h"

void ProgramServices::install(const QCommandLineParser &parser)
{
    qv::startModelSide();
    QVImport::registerService();
    QVSources::registerService();
    QVExport::registerService();
    QVReport::registerService();
    QVExportController::installPrompt();
    // Last, so the extensions find the model side and services in place.
    ProgramExtensions::install(parser);
}
