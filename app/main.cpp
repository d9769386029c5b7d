// Ordalo: the application program.
// Until the application shell exists, the program starts, logs its banner and version, and quits.

#include "export/service/QVExport.h"
#include "model/ModelStartup.h"

#include "kit/QVFileManager.h"
#include "kit/QVLaunchEnvironment.h"
#include "kit/QVLog.h"
#include "kit/QVLogFormatter.h"
#include "print/SFPrintVersion.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    qv::ensureLaunchEnvironment(argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral(ORDALO_PRODUCT_NAME));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORDALO_SHORT_VERSION));
    qv::setBundleIdentifier(QStringLiteral(ORDALO_BUNDLE_ID));
    qv::startModelSide();
    QVExport::registerService();
    // Log files in ~/.local/state/Ordalo/log from the first line on. The banner's launch counter stays 0
    // until the user defaults exist to keep it.
    QVLogFormatter::addFileLogger();
    QVLogInfo(QStringLiteral(""));
    QVLogInfo(QStringLiteral("%1 %2 (%3), Pagewell %4")
                  .arg(QStringLiteral(ORDALO_PRODUCT_NAME), QStringLiteral(ORDALO_SHORT_VERSION),
                       QStringLiteral(ORDALO_BUILD_NUMBER), pagewellVersion()));
    return 0;
}
