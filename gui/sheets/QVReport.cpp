/*
 * Registers the Report maker with the library services and opens the report sheet for a list of
 * documents, reusing a single controller that is created lazily.
 */
#include "gui/sheets/QVReport.h"

#include "gui/sheets/QVReportController.h"

#include "gui/widgets/QVActionRouter.h"

#include "model/QVOrdaloLibrary.h"

void QVReport::registerService()
{
    LibraryServices::registerMaker(LibraryServices::Role::Report, [] { return new QVReport; });
}

QVReportController *QVReport::reportController()
{
    if (!m_reportController) {
        // The controller is parented to the service and configured once, before its first use.
        m_reportController = new QVReportController(this);
        m_reportController->configure();
    }
    return m_reportController;
}

bool QVReport::runForPositions(const QList<DocumentEntity *> &documents, Scope)
{
    QVReportController *controller = reportController();
    // Attached at every opening: the options are read again from the library.
    controller->attach(qobject_cast<QVOrdaloLibrary *>(library()));
    controller->beginSheet(documents, QVActionRouter::windowOfItem(nullptr));
    // The scope is not used, and the call reports true as soon as the sheet has begun.
    return true;
}
