#pragma once
// The CSV file of an export: UTF-8 without byte-order mark, ";" between fields, every field in double quotes
// (a quote inside doubled), "\n" after every line; the titles of the visible columns, then one output row per
// document. Amounts are written as the user's locale writes them, with the minor units of their currency (the
// document's own or the library's), exchange rates with all their places; a text field that a spreadsheet would
// run as a formula (beginning with "=", "+", "@" or "-") is written behind an apostrophe.

#include "export/service/ExportColumnCatalogue.h"
#include "export/service/ExportSettings.h"

#include "kit/QVError.h"

#include <QByteArray>
#include <QList>
#include <QVariantList>

#include <memory>

class DocumentEntity;
class AtomicSaveFile;

class ExportCsvFile {
public:
    explicit ExportCsvFile(const ExportSettings &settings);
    ~ExportCsvFile();

    // Writes the file atomically; false with the reason when it cannot be written (no file is left then).
    bool write(const QList<DocumentEntity *> &documents, const QString &path, QVError *error = nullptr);

    // The same in steps: begin, writeSome until done, then finish, which puts the file in place. A writer let go
    // of before it finished leaves no file.
    void begin(const QList<DocumentEntity *> &documents, const QString &path);
    void writeSome(qsizetype count);
    bool done() const;
    // Whether writeSome goes on without waiting for the store.
    bool ready() const;
    bool finish(QVError *error = nullptr);
    // The documents of the lines written so far that are in no sum (their cells of the library's currency are
    // empty), in order.
    QList<ExportColumnCatalogue::NotInSums> notInSums() const { return m_rows ? m_rows->notInSums() : m_notInSums; }

    // One line of fields, each decimal with the places of its column (two for a column without).
    static QByteArray makeCSVLine(const QVariantList &values, const QList<int> &places = {});
    // The text of one field by the type of the value; a decimal with `places` places, all its own when negative.
    static QString fieldText(const QVariant &value, int places = 2);

private:
    ExportSettings m_settings;
    std::unique_ptr<AtomicSaveFile> m_file;
    std::unique_ptr<ExportColumnCatalogue::OutputRows> m_rows;
    QByteArray m_chunk;
    bool m_written = false;
    QList<ExportColumnCatalogue::NotInSums> m_notInSums;
};
