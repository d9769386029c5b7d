/*
 * Answers with the path of the running executable.
 */
#include "gui/scanner/ScanSnapEnvironment.h"

#include <QCoreApplication>

QString ScanSnapEnvironment::ownBundlePath() const
{
    return QCoreApplication::applicationFilePath();
}
