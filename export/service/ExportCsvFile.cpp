/*
 * Writes an export's CSV file through an AtomicSaveFile. begin opens the file and puts the header
 * line into a pending chunk. writeSome turns each OutputRows row into a quoted line and flushes
 * the chunk once it reaches 256 KiB, and finish writes the rest and then commits or cancels. A
 * failed open or write sets m_written false, which makes done() true and makes finish cancel;
 * begin must come before the other steps, and finish comes last.
 */
#include "export/service/ExportCsvFile.h"

#include "export/service/ExportColumnCatalogue.h"

#include "model/DocumentFigures.h"

#include "values/QVShortDateTransformer.h"
#include "values/QVValueTransformer.h"

#include "kit/AtomicSaveFile.h"
#include "kit/FileWrite.h"

#include <QDateTime>
#include <QUrl>

#include <algorithm>

namespace {
// Spreadsheets read a cell starting with these as a formula (a tab or carriage return is dropped first).
bool looksLikeFormula(const QString &text)
{
    // Only QString values are checked here, so a decimal never gets an apostrophe; a text
    // "=SUM(A1)" is written as "'=SUM(A1)".
    static const QString kStarts = QStringLiteral("=+@-\t\r");
    return !text.isEmpty() && kStarts.contains(text.front());
}

// Control characters other than tab and line ends have no place in a cell; some readers stop at them.
bool isStrayControl(QChar c)
{
    // Tab, "\n" and "\r" stay, since a quoted field can carry them; the other C0 controls and DEL
    // (0x7f) are dropped.
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0x7f;
}

QString withoutControls(QString text)
{
    // Most texts have none: they are not copied.
    if (std::any_of(text.cbegin(), text.cend(), isStrayControl))
        text.removeIf(isStrayControl);
    return text;
}
} // namespace

QString ExportCsvFile::fieldText(const QVariant &value, int places)
{
    // An invalid or null variant gives an empty text, so its field is just the two quotes.
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QString: {
        // Stray controls go first, so "\x01=1" is checked as "=1" and gets the apostrophe.
        const QString text = withoutControls(value.toString());
        return looksLikeFormula(text) ? QLatin1Char('\'') + text : text;
    }
    case QMetaType::QDateTime:
        return QVValueTransformer::shared<QVShortDateTransformer>().transformedValue(value).toString();
    case QMetaType::QByteArray:
        return withoutControls(QString::fromUtf8(value.toByteArray()));
    case QMetaType::QUrl:
        return value.toUrl().toString(QUrl::FullyEncoded);
    default:
        break;
    }
    // QVDecimal is a registered type with no fixed QMetaType constant, so it is tested after the
    // switch; `places` comes from makeCSVLine.
    if (value.typeId() == qMetaTypeId<QVDecimal>())
        return DocumentFigures::placesText(value.value<QVDecimal>(), places);
    return value.toString();
}

QByteArray ExportCsvFile::makeCSVLine(const QVariantList &values, const QList<int> &places)
{
    QString line;
    line.reserve(values.size() * 12);
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i)
            line += QLatin1Char(';');
        line += QLatin1Char('"');
        // places.value(i, 2) gives 2 past the end of `places`, as for the header line, which
        // passes none.
        const QString text = fieldText(values[i], places.value(i, 2));
        // Only a text with a quote is copied: a"b becomes "a""b" inside the field's quotes.
        if (text.contains(QLatin1Char('"')))
            line += QString(text).replace(QLatin1Char('"'), QLatin1String("\"\""));
        else
            line += text;
        line += QLatin1Char('"');
    }
    line += QLatin1Char('\n');
    return line.toUtf8();
}

ExportCsvFile::ExportCsvFile(const ExportSettings &settings) : m_settings(settings) {}

ExportCsvFile::~ExportCsvFile()
{
    // finish resets m_file, so only a writer that never finished cancels here.
    if (m_file)
        m_file->cancelWriting();
}

bool ExportCsvFile::write(const QList<DocumentEntity *> &documents, const QString &path, QVError *error)
{
    // With 1200 documents writeSome runs three times (500, 500, 200), fewer if a write fails.
    begin(documents, path);
    while (!done())
        writeSome(ExportColumnCatalogue::kPrefetchBatch);
    return finish(error);
}

namespace {
// Lines go to the disk in chunks (each write goes through to it).
constexpr qsizetype kCsvChunkBytes = 256 * 1024;
} // namespace

void ExportCsvFile::begin(const QList<DocumentEntity *> &documents, const QString &path)
{
    m_file = std::make_unique<AtomicSaveFile>(path);
    // When the open fails, m_rows stays null, done() is true at once and finish cancels and
    // reports the file's error.
    m_written = m_file->open(QIODevice::WriteOnly);
    if (!m_written)
        return;
    QVariantList header;
    for (const QString &title : ExportColumnCatalogue::headers(m_settings.columns))
        header.append(title);
    // The header waits in m_chunk with the rows, so nothing reaches the disk before the first 256
    // KiB or finish.
    m_chunk = makeCSVLine(header);
    m_rows = std::make_unique<ExportColumnCatalogue::OutputRows>(documents, m_settings.sign, m_settings.taxRates,
                                                                 ExportColumnCatalogue::visibleIds(m_settings.columns));
}

void ExportCsvFile::writeSome(qsizetype count)
{
    if (done())
        return;
    // A line the disk cut short fails the whole file: nothing half written takes the place of an earlier export.
    m_rows->next(count, [this](const QVariantList &row) {
        // places() belongs to the row just passed in, so each decimal gets its own currency's
        // minor units.
        m_chunk += makeCSVLine(row, m_rows->places());
        // With 100-byte lines the 2,622nd line brings the chunk to 262,144 bytes or more and
        // flushes it.
        if (m_chunk.size() >= kCsvChunkBytes) {
            m_written = qv::writeAll(*m_file, m_chunk);
            m_chunk.clear();
        }
        // Returning false makes next stop after a failed write; done() then holds.
        return m_written;
    });
}

bool ExportCsvFile::ready() const
{
    // m_rows may be null once done, so it is only asked while rows remain.
    return done() || m_rows->ready();
}

bool ExportCsvFile::done() const
{
    return !m_written || !m_rows || m_rows->atEnd();
}

bool ExportCsvFile::finish(QVError *error)
{
    // Kept before m_rows is reset, so notInSums() still answers after finish.
    if (m_rows)
        m_notInSums = m_rows->notInSums();
    m_rows.reset();
    if (m_written)
        m_written = qv::writeAll(*m_file, m_chunk);
    m_chunk.clear();
    if (m_written)
        m_written = m_file->commit();
    else
        m_file->cancelWriting();
    if (!m_written && error)
        *error = QVError::make(0, m_file->errorString());
    m_file.reset();
    return m_written;
}
