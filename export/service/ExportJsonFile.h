#pragma once
// The JSON file of an export: a compact array of the documents' document objects in list order, dates as
// ISO 8601 texts and decimals as plain texts, written atomically.

#include "kit/QVError.h"

#include <QByteArray>
#include <QList>

#include <memory>

class DocumentEntity;
class AtomicSaveFile;

class ExportJsonFile {
public:
    ExportJsonFile();
    ~ExportJsonFile();

    // False with the reason when the data cannot be made or written; no file is left then.
    static bool write(const QList<DocumentEntity *> &documents, const QString &path, QVError *error = nullptr);

    // The same in steps: begin, writeSome until done, then finish, which puts the file in place. The objects
    // go to the disk as they are made, so the file never stands whole in memory. A writer let go of before it
    // finished leaves no file.
    void begin(const QList<DocumentEntity *> &documents, const QString &path);
    void writeSome(qsizetype count);
    bool done() const;
    bool ready() const { return true; }
    bool finish(QVError *error = nullptr);

private:
    QList<DocumentEntity *> m_documents;
    qsizetype m_next = 0;
    std::unique_ptr<AtomicSaveFile> m_file;
    QByteArray m_chunk;
    QString m_reason; // why the file cannot be written; empty while it can
};
