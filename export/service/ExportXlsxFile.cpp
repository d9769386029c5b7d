#include "export/service/ExportXlsxFile.h"

#include "export/service/ExportColumnCatalogue.h"
#include "export/service/QVXLS.h"

#include "model/CategoryEntity.h"
#include "model/DocumentEntity.h"
#include "model/DocumentFigures.h"

#include "platform/store/QVManagedObjectContext.h"

#include "kit/QVLocalize.h"

#include <QCollator>
#include <QHash>
#include <QMap>

ExportXlsxFile::ExportXlsxFile(const ExportSettings &settings) : m_settings(settings) {}

ExportXlsxFile::~ExportXlsxFile() = default;

bool ExportXlsxFile::write(const QList<DocumentEntity *> &documents, const QString &path, bool groupByCategory,
                           QVError *error)
{
    begin(documents, path, groupByCategory);
    while (!done())
        writeSome(ExportColumnCatalogue::kPrefetchBatch);
    return takeWorkbook()->close(error);
}

void ExportXlsxFile::begin(const QList<DocumentEntity *> &documents, const QString &path, bool groupByCategory)
{
    m_xls = std::make_unique<QVXLS>(path);
    m_sheets.clear();
    m_inSheet = false;
    m_split.reset();
    if (!groupByCategory) {
        m_sheets.append({QString(), documents});
        return;
    }
    m_split = std::make_unique<Split>();
    m_split->documents = documents;
}

void ExportXlsxFile::splitSome()
{
    // Each document's category is read from its object, a piece at a time so that a window's run keeps its turns
    // short; the piece's documents are read in one go first in case the context let go of their values (it does
    // so after a large fetch), else each would be read alone.
    constexpr qsizetype kDocumentsAPiece = 1000;
    Split &split = *m_split;
    QVManagedObjectContext *context =
        split.documents.isEmpty() ? nullptr : split.documents.first()->managedObjectContext();
    if (context) {
        QList<QVManagedObjectID> ids;
        for (qsizetype k = split.next; k < std::min(split.next + kDocumentsAPiece, split.documents.size()); ++k)
            if (split.documents.at(k)->managedObjectContext() == context)
                ids.append(split.documents.at(k)->objectID());
        context->prefetch(ids, {QStringLiteral("category")});
    }
    for (const qsizetype end = std::min(split.next + kDocumentsAPiece, split.documents.size()); split.next < end;
         ++split.next) {
        DocumentEntity *document = split.documents.at(split.next);
        CategoryEntity *category = document->category();
        if (!category) {
            split.unassigned.append(document);
            continue;
        }
        QList<DocumentEntity *> &own = split.byCategory[category];
        if (own.isEmpty())
            split.categories.append(category);
        own.append(document);
    }
    if (split.next < split.documents.size())
        return;
    if (!split.unassigned.isEmpty())
        m_sheets.append({qv::localize(QStringLiteral("Unassigned")), split.unassigned});
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(
        split.categories.begin(), split.categories.end(),
        [&](const CategoryEntity *a, const CategoryEntity *b) { return collator.compare(a->title(), b->title()) < 0; });
    for (CategoryEntity *category : std::as_const(split.categories))
        m_sheets.append({category->title(), split.byCategory.value(category)});
    m_split.reset();
}

void ExportXlsxFile::writeSome(qsizetype count)
{
    if (done())
        return;
    if (m_split) {
        splitSome();
        return;
    }
    if (!m_inSheet) {
        startSheet();
        // Its first rows come once the store read them.
        if (!m_rows->ready())
            return;
    }
    m_rows->next(count, [this](const QVariantList &row) {
        // Each figure in the number format of its places: an amount in its currency's minor units, a rate in all
        // of its own.
        const QList<int> &places = m_rows->places();
        const uint32_t line = m_xls->row();
        for (qsizetype k = 0; k < row.size(); ++k) {
            const auto col = uint16_t(k);
            if (row.at(k).typeId() != qMetaTypeId<QVDecimal>()) {
                m_xls->writeObject(row.at(k), line, col);
                continue;
            }
            const QVDecimal value = row.at(k).value<QVDecimal>();
            // The cached sum is what the spreadsheet adds up itself: the cells' doubles, one after the other.
            m_cellSums[k] += QVXLS::number(value);
            const int shown = places.value(k, -1);
            m_xls->writeObject(row.at(k), line, col,
                               m_xls->numberFormatOf(DocumentFigures::placesPattern(
                                   shown < 0 ? DocumentFigures::placesOf(value) : shown)));
        }
        m_xls->nextRowStart();
        ++m_rowCount;
        return true;
    });
    if (m_rows->atEnd())
        endSheet();
}

bool ExportXlsxFile::ready() const
{
    return !m_inSheet || m_rows->ready();
}

bool ExportXlsxFile::done() const
{
    return !m_xls || (!m_split && !m_inSheet && m_sheets.isEmpty());
}

std::unique_ptr<QVXLS> ExportXlsxFile::takeWorkbook()
{
    m_rows.reset();
    m_sheets.clear();
    m_split.reset();
    m_inSheet = false;
    return std::move(m_xls);
}

void ExportXlsxFile::startSheet()
{
    const Sheet &sheet = m_sheets.first();
    if (sheet.name.isNull())
        m_xls->worksheet();
    else
        m_xls->makeWorksheet(sheet.name);
    // The header takes it too, as the current format, before the rows go without one.
    m_sumFormat = m_xls->makeFormat(QStringLiteral("#,##0.00"), true);
    QVariantList header;
    for (const QString &title : ExportColumnCatalogue::headers(m_settings.columns))
        header.append(title);
    m_xls->writeObjects(header);
    m_xls->setFormat(nullptr);
    m_cellSums = QList<double>(ExportColumnCatalogue::visible(m_settings.columns).size(), 0.0);
    m_rowCount = 0;
    m_rows = std::make_unique<ExportColumnCatalogue::OutputRows>(sheet.documents, m_settings.sign, m_settings.taxRates,
                                                                 ExportColumnCatalogue::visibleIds(m_settings.columns));
    m_inSheet = true;
}

void ExportXlsxFile::endSheet()
{
    const QList<ExportColumnCatalogue::NotInSums> notInSums = m_rows->notInSums();
    m_notInSums += notInSums;
    const QVariantList visible = ExportColumnCatalogue::visible(m_settings.columns);
    const uint32_t sumRow = m_xls->row();
    QStringList mixed; // the titles of the columns of the documents' own currencies that hold several
    for (qsizetype k = 0; k < visible.size(); ++k) {
        const QVariantMap column = visible.at(k).toMap();
        const auto col = uint16_t(k);
        // A column in each document's own currency is summed only while every figure in it has one currency:
        // -556.50 EUR and -72 GBP made a sum of -628.50.
        const bool severalCurrencies =
            ExportColumnCatalogue::isOwnCurrencyColumn(column.value(QStringLiteral("id")).toString()) &&
            m_rows->currenciesIn(k).size() > 1;
        if (severalCurrencies)
            mixed.append(column.value(QStringLiteral("title")).toString());
        if (column.value(QStringLiteral("sum")).toBool() && !severalCurrencies) {
            // Without rows the range would hold the sum's own cell; the sum of nothing is 0.
            const QVariant value =
                m_rowCount == 0
                    ? QVariant::fromValue(QVDecimal())
                    : QVariant::fromValue(QVXLSFormula::formula(
                          QStringLiteral("=SUM(%1)").arg(QVXLS::absoluteRange(1, sumRow - 1, col)), m_cellSums.at(k)));
            const int places = m_rows->sumPlacesIn(k);
            m_xls->writeObject(value, sumRow, col,
                               places < 0 ? m_sumFormat
                                          : m_xls->numberFormatOf(DocumentFigures::placesPattern(places), true));
        }
        const int factor = column.value(QStringLiteral("col")).toInt();
        m_xls->writeColumn(col, 12.0 * (factor > 0 ? factor : 1));
    }
    m_rows.reset();
    // Under the sums, what they leave out: the documents of each other currency without an exchange rate, whose
    // cells of the library's currency are empty, and the columns of several currencies that have no sum.
    uint32_t noteRow = sumRow;
    if (ExportColumnCatalogue::showsLibraryCurrencyFigures(m_settings.columns)) {
        QMap<QString, qsizetype> byCurrency;
        for (const ExportColumnCatalogue::NotInSums &document : notInSums)
            ++byCurrency[document.currency];
        for (auto it = byCurrency.cbegin(); it != byCurrency.cend(); ++it)
            m_xls->writeObject(qv::localizeCount(QStringLiteral("Not in the sum, no exchange rate: %n document in %@"),
                                                 QStringLiteral("Not in the sum, no exchange rate: %n documents in %@"),
                                                 it.value())
                                   .replace(QStringLiteral("%@"), it.key()),
                               ++noteRow, 0);
    }
    if (!mixed.isEmpty())
        m_xls->writeObject(ExportColumnCatalogue::severalCurrenciesNote(mixed), ++noteRow, 0);
    m_xls->setRow(noteRow);
    m_sheets.removeFirst();
    m_inSheet = false;
}
