#pragma once
// Export file names of documents from the library's "exportPattern" template. The name may hold folders
// ("Office/2024-03-05-ACME") but never leaves the export folder: no empty, "." or ".." component and no
// leading "/", whatever the document's values are.

#include "values/templates/TokenObject.h"

#include <QString>
#include <QVariant>

class ExportFileName {
public:
    // The name without extension: the expansion, "ordalo-export" when that is empty, made safe for
    // the file system with slashes kept as folders, a trailing ".pdf" (any case) dropped, and blanks, dashes,
    // underscores, commas and semicolons left at either end of a folder or of the name dropped.
    static QString torsoForObject(const TokenObject &object, const QVariant &nameTemplate);
    // The torso with ".pdf".
    static QString fileNameForObject(const TokenObject &object, const QVariant &nameTemplate);

    static inline const QString kFallbackTorso = QStringLiteral("ordalo-export");
};
