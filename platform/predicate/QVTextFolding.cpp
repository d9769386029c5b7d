/*
 * fold returns the text as a copy, unchanged, whatever options are given.
 */
#include "platform/predicate/QVTextFolding.h"

QString QVTextFolding::fold(QStringView text, int options)
{
    Q_UNUSED(options)
    return text.toString();
}
