/*
 * Writes the CSV output: a header row of the column titles chosen in the settings, then one row
 * per document, taken from QVExportColumns in the same column order. Each field is quoted, fields
 * are joined by semicolons, and each line is UTF-8 ending in a newline. The file goes through
 * QSaveFile, so nothing takes the path until commit succeeds.
 */
#include "export/service/QVExportCSV.h"

#include "export/service/QVExportColumns.h"

#include "window/values/QVValueTransformer.h"

#include <QDateTime>
#include <QSaveFile>
#include <QUrl>

namespace {
bool looksLikeFormula(const QString &text)
{
    // A text that starts with one of these characters would be evaluated as a formula when a
    // spreadsheet opens the file.
    static const QString kStarts = QStringLiteral("=+@-");
    return !text.isEmpty() && kStarts.contains(text.front());
}
} // namespace

QString QVExportCSV::fieldText(const QVariant &value)
{
    // Invalid and null values both give an empty field, which is still quoted as "".
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        // The apostrophe makes such a text plain, e.g. "=SUM(A1)" is written as "'=SUM(A1)".
        return looksLikeFormula(text) ? QLatin1Char('\'') + text : text;
    }
    case QMetaType::QDateTime:
        return QVValueTransformer::transformedValueOfClass(QStringLiteral("QVShortDateTransformer"), value).toString();
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    case QMetaType::QUrl:
        return value.toUrl().toString(QUrl::FullyEncoded);
    default:
        break;
    }
    // The type id check keeps other types that merely convert to QVDecimal out of the decimal
    // transformer.
    if (value.canConvert<QVDecimal>() && value.typeId() == qMetaTypeId<QVDecimal>())
        return QVValueTransformer::transformedValueOfClass(QStringLiteral("QVDecimalTransformer"), value).toString();
    return value.toString();
}

QByteArray QVExportCSV::makeCSVLine(const QVariantList &values)
{
    QStringList fields;
    fields.reserve(values.size());
    for (const QVariant &value : values) {
        QString text = fieldText(value);
        // Quotes inside a field are doubled, so a"b becomes "a""b" once it is wrapped.
        text.replace(QLatin1Char('"'), QLatin1String("\"\""));
        fields.append(QLatin1Char('"') + text + QLatin1Char('"'));
    }
    return fields.join(QLatin1Char(';')).toUtf8() + '\n';
}

bool QVExportCSV::write(const QList<DocumentEntity *> &documents, const QString &path, QVError *error) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QVError::make(0, file.errorString());
        return false;
    }
    QVariantList header;
    for (const QString &title : QVExportColumns::headers(m_settings.columns))
        header.append(title);
    file.write(makeCSVLine(header));
    for (const DocumentEntity *document : documents) {
        const QVariantMap values = QVExportColumns::valuesForDocument(*document, m_settings.sign, m_settings.taxRates);
        file.write(makeCSVLine(QVExportColumns::outputRow(values, m_settings.columns)));
    }
    // A failed commit leaves the path untouched and reports the file's error.
    if (!file.commit()) {
        if (error)
            *error = QVError::make(0, file.errorString());
        return false;
    }
    return true;
}
