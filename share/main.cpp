// OrdaloShareExtension: until the share sheet exists, the program starts, logs its version and quits.

#include "kit/QVLog.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OrdaloShareExtension"));
    QVLogInfo(QStringLiteral("OrdaloShareExtension %1 (%2)")
                  .arg(QStringLiteral(ORDALO_SHORT_VERSION), QStringLiteral(ORDALO_BUILD_NUMBER)));
    return 0;
}
