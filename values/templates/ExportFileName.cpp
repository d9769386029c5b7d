#include "values/templates/ExportFileName.h"

#include "kit/QVString.h"
#include "values/templates/QVToken.h"

QString ExportFileName::torsoForObject(const TokenObject &object, const QVariant &nameTemplate)
{
    QString name = QVToken::stringForObject(object, nameTemplate);
    if (name.isEmpty())
        name = kFallbackTorso;
    name = qv::stringBySanitizingFileNameAcceptFolderSlashes(name);
    if (name.toLower().endsWith(QLatin1String(".pdf")))
        name.chop(4);
    // Dropping the ending can leave "a/." of "a/..pdf" or "a/" of "a/.pdf": sanitise once more, and a name
    // of nothing but separators and dots falls back like an empty expansion.
    name = qv::stringBySanitizingFileNameAcceptFolderSlashes(name);
    return name.isEmpty() ? kFallbackTorso : name;
}

QString ExportFileName::fileNameForObject(const TokenObject &object, const QVariant &nameTemplate)
{
    return torsoForObject(object, nameTemplate) + QStringLiteral(".pdf");
}
