/*
 * Answers the bundle path with the running executable's own file path.
 */
#include "import/scanner/QVScanSnapEnvironment.h"

#include <QCoreApplication>

QString QVScanSnapEnvironment::ownBundlePath() const
{
    return QCoreApplication::applicationFilePath();
}
