#include "export/service/ExportCsvFile.h"

#include "export/service/ExportColumnCatalogue.h"

#include "values/QVValueTransformer.h"

#include "kit/FileWrite.h"

#include <QDateTime>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

namespace {
// Spreadsheets read a cell starting with these as a formula (a tab or carriage return is dropped first).
bool looksLikeFormula(const QString &text)
{
    static const QString kStarts = QStringLiteral("=+@-\t\r");
    return !text.isEmpty() && kStarts.contains(text.front());
}

// Control characters other than tab and line ends have no place in a cell; some readers stop at them.
bool isStrayControl(QChar c)
{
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

QString ExportCsvFile::fieldText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString text = withoutControls(value.toString());
        return looksLikeFormula(text) ? QLatin1Char('\'') + text : text;
    }
    case QMetaType::QDateTime:
        return QVValueTransformer::transformedValueOfClass(QStringLiteral("QVShortDateTransformer"), value).toString();
    case QMetaType::QByteArray:
        return withoutControls(QString::fromUtf8(value.toByteArray()));
    case QMetaType::QUrl:
        return value.toUrl().toString(QUrl::FullyEncoded);
    default:
        break;
    }
    if (value.canConvert<QVDecimal>() && value.typeId() == qMetaTypeId<QVDecimal>())
        return QVValueTransformer::transformedValueOfClass(QStringLiteral("QVDecimalTransformer"), value).toString();
    return value.toString();
}

QByteArray ExportCsvFile::makeCSVLine(const QVariantList &values)
{
    QString line;
    line.reserve(values.size() * 12);
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i)
            line += QLatin1Char(';');
        line += QLatin1Char('"');
        const QString text = fieldText(values[i]);
        if (text.contains(QLatin1Char('"')))
            line += QString(text).replace(QLatin1Char('"'), QLatin1String("\"\""));
        else
            line += text;
        line += QLatin1Char('"');
    }
    line += QLatin1Char('\n');
    return line.toUtf8();
}

bool ExportCsvFile::write(const QList<DocumentEntity *> &documents, const QString &path, QVError *error) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QVError::make(0, file.errorString());
        return false;
    }
    QVariantList header;
    for (const QString &title : ExportColumnCatalogue::headers(m_settings.columns))
        header.append(title);
    // A line the disk cut short fails the whole file: nothing half written takes the place of an earlier export.
    // Lines go to the disk in chunks (each write goes through to it).
    constexpr qsizetype kChunkBytes = 256 * 1024;
    QByteArray chunk = makeCSVLine(header);
    bool written = true;
    ExportColumnCatalogue::forEachOutputRow(documents, m_settings.sign, m_settings.taxRates,
                                            ExportColumnCatalogue::visibleIds(m_settings.columns),
                                            [&](const QVariantList &row) {
                                                chunk += makeCSVLine(row);
                                                if (chunk.size() >= kChunkBytes) {
                                                    written = qv::writeAll(file, chunk);
                                                    chunk.clear();
                                                }
                                                return written;
                                            });
    if (written)
        written = qv::writeAll(file, chunk);
    if (!written)
        file.cancelWriting();
    if (!written || !file.commit()) {
        if (error)
            *error = QVError::make(0, file.errorString());
        return false;
    }
    return true;
}
