/*
 * Writes the documents as one compact JSON array through an atomic save file, either in one call
 * or in steps. begin opens the file and starts the array, and writeSome appends one object per
 * document with commas between them, flushing the buffer whenever it reaches the chunk size.
 * finish closes the array, writes the rest and commits. The first failure is kept in m_reason: it
 * stops writeSome, and finish then cancels the file and reports that reason.
 */
#include "export/service/ExportJsonFile.h"

#include "model/DocumentEntity.h"
#include "model/DocumentObject.h"

#include "kit/AtomicSaveFile.h"
#include "kit/FileWrite.h"
#include "kit/QVJSON.h"
#include "kit/QVLocalize.h"

namespace {
// Objects go to the disk in chunks (each write goes through to it).
constexpr qsizetype kJsonChunkBytes = 256 * 1024;
} // namespace

ExportJsonFile::ExportJsonFile() = default;

ExportJsonFile::~ExportJsonFile()
{
    // A writer dropped before finish still holds its file, which is cancelled here; finish resets
    // m_file, so a finished writer skips this.
    if (m_file)
        m_file->cancelWriting();
}

bool ExportJsonFile::write(const QList<DocumentEntity *> &documents, const QString &path, QVError *error)
{
    ExportJsonFile file;
    file.begin(documents, path);
    while (!file.done())
        file.writeSome(500);
    return file.finish(error);
}

void ExportJsonFile::begin(const QList<DocumentEntity *> &documents, const QString &path)
{
    m_documents = documents;
    m_next = 0;
    m_reason.clear();
    m_file = std::make_unique<AtomicSaveFile>(path);
    // A failed open is only recorded: done() is true at once, and finish reports the reason.
    if (!m_file->open(QIODevice::WriteOnly))
        m_reason = m_file->errorString();
    m_chunk = "[";
}

void ExportJsonFile::writeSome(qsizetype count)
{
    for (qsizetype given = 0; given < count && !done(); ++given) {
        // m_next counts the documents already taken, so every object but the first gets a comma
        // before it.
        if (m_next > 0)
            m_chunk += ',';
        if (!qv::appendJSONData(m_chunk, DocumentObject::toJSONObject(*m_documents.at(m_next++)))) {
            m_reason = qv::localize(QStringLiteral("The documents cannot be written as JSON"));
            return;
        }
        if (m_chunk.size() >= kJsonChunkBytes) {
            if (!qv::writeAll(*m_file, m_chunk))
                m_reason = m_file->errorString();
            m_chunk.clear();
        }
    }
}

bool ExportJsonFile::done() const
{
    return !m_reason.isEmpty() || m_next >= m_documents.size();
}

bool ExportJsonFile::finish(QVError *error)
{
    if (!m_file)
        return false;
    m_chunk += ']';
    // After an earlier failure nothing more is written, and commit runs only when the last chunk
    // was written.
    if (m_reason.isEmpty() && !(qv::writeAll(*m_file, m_chunk) && m_file->commit()))
        m_reason = m_file->errorString();
    m_chunk.clear();
    const bool ok = m_reason.isEmpty();
    if (!ok) {
        m_file->cancelWriting();
        if (error)
            *error = QVError::make(0, m_reason);
    }
    m_file.reset();
    return ok;
}
