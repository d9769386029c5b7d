/*
 * Answers the library's version as a fixed string.
 */
#include "print/SFPrintVersion.h"

QString pagewellVersion()
{
    return QStringLiteral("1.0");
}
