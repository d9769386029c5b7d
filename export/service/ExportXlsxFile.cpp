#include "export/service/ExportXlsxFile.h"

#include "export/service/ExportColumnCatalogue.h"
#include "export/service/QVXLS.h"

#include "model/CategoryEntity.h"
#include "model/DocumentEntity.h"

#include "kit/QVLocalize.h"

#include <QCollator>

#include <xlsxwriter.h>

bool ExportXlsxFile::write(const QList<DocumentEntity *> &documents, const QString &path, bool groupByCategory,
                           QVError *error) const
{
    QVXLS xls(path);
    if (!groupByCategory) {
        xls.worksheet();
        writePositions(documents, xls);
        return xls.close(error);
    }
    QList<DocumentEntity *> unassigned;
    QList<CategoryEntity *> categories;
    for (DocumentEntity *document : documents) {
        CategoryEntity *category = document->category();
        if (!category)
            unassigned.append(document);
        else if (!categories.contains(category))
            categories.append(category);
    }
    if (!unassigned.isEmpty()) {
        xls.makeWorksheet(qv::localize(QStringLiteral("Unassigned")));
        writePositions(unassigned, xls);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(categories.begin(), categories.end(), [&](const CategoryEntity *a, const CategoryEntity *b) {
        return collator.compare(a->title(), b->title()) < 0;
    });
    for (CategoryEntity *category : std::as_const(categories)) {
        QList<DocumentEntity *> own;
        for (DocumentEntity *document : documents)
            if (document->category() == category)
                own.append(document);
        xls.makeWorksheet(category->title());
        writePositions(own, xls);
    }
    return xls.close(error);
}

void ExportXlsxFile::writePositions(const QList<DocumentEntity *> &documents, QVXLS &xls) const
{
    lxw_format *sumFormat = xls.makeFormat();
    if (sumFormat) {
        format_set_num_format(sumFormat, "#,##0.00");
        format_set_bold(sumFormat);
    }
    QVariantList header;
    for (const QString &title : ExportColumnCatalogue::headers(m_settings.columns))
        header.append(title);
    xls.writeObjects(header);
    xls.setFormat(nullptr);

    const QVariantList visible = ExportColumnCatalogue::visible(m_settings.columns);
    QList<QVDecimal> sums(visible.size());
    ExportColumnCatalogue::forEachOutputRow(documents, m_settings.sign, m_settings.taxRates,
                                            ExportColumnCatalogue::visibleIds(m_settings.columns),
                                            [&](const QVariantList &row) {
                                                for (qsizetype k = 0; k < row.size(); ++k)
                                                    if (row.at(k).typeId() == qMetaTypeId<QVDecimal>())
                                                        sums[k] = sums[k] + row.at(k).value<QVDecimal>();
                                                xls.writeObjects(row);
                                                return true;
                                            });
    const uint32_t sumRow = xls.row();
    for (qsizetype k = 0; k < visible.size(); ++k) {
        const QVariantMap column = visible.at(k).toMap();
        const auto col = uint16_t(k);
        if (column.value(QStringLiteral("sum")).toBool()) {
            // Without rows the range would hold the sum's own cell; the sum of nothing is 0.
            const QVariant value = documents.isEmpty()
                                       ? QVariant::fromValue(QVDecimal())
                                       : QVariant::fromValue(QVXLSFormula::formula(
                                             QStringLiteral("=SUM(%1)").arg(QVXLS::absoluteRange(1, sumRow - 1, col)),
                                             QVXLS::number(sums.at(k))));
            xls.writeObject(value, sumRow, col, sumFormat);
        }
        const int factor = column.value(QStringLiteral("col")).toInt();
        xls.writeColumn(col, 12.0 * (factor > 0 ? factor : 1));
    }
    xls.setRow(sumRow);
}
