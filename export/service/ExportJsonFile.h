#pragma once
// The JSON file of an export: a compact array of the documents' document objects in list order, dates as
// ISO 8601 texts and decimals as plain texts, written atomically.

#include "kit/QVError.h"

#include <QList>

class DocumentEntity;

class ExportJsonFile {
public:
    // False with the reason when the data cannot be made or written; no file is left then.
    static bool write(const QList<DocumentEntity *> &documents, const QString &path, QVError *error = nullptr);
};
