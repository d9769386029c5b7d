/*
 * Writes spreadsheet cells through libxlsxwriter into a hidden temporary file beside the target,
 * and moves that file onto the target path only after the workbook closes without error. The
 * constructor makes three standing formats: a date format from the locale's short pattern, a
 * number format and a decimal format. writeObject picks the kind of cell from the value's type. It
 * uses the explicit format first, then the current format, then the standing format for that type.
 * Closing runs under a C locale scope, and any failure removes the temporary file.
 */
#include "export/service/QVXLS.h"

#include "kit/CLocaleScope.h"
#include "kit/QVDecimal.h"
#include "kit/QVLocalize.h"
#include "kit/String.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <xlsxwriter.h>

#include <cstdio>

namespace {
// The library's limit for one text cell, in UTF-8 bytes; a longer text would give no cell at all.
constexpr qsizetype kMaxCellBytes = 32767;

// Chops one character at a time from the end until the UTF-8 form fits, and chops two when the
// last unit is a low surrogate so that a pair is never split. For example, 32766 ASCII bytes
// followed by a 4-byte emoji make 32770 bytes; both halves of the emoji go at once, leaving 32766
// bytes.
QByteArray cellText(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= kMaxCellBytes)
        return bytes;
    QString cut = text;
    while (cut.toUtf8().size() > kMaxCellBytes)
        cut.chop(cut.size() > 1 && cut.at(cut.size() - 1).isLowSurrogate() ? 2 : 1);
    return cut.toUtf8();
}

} // namespace

double QVXLS::number(const QVDecimal &value)
{
    // A coefficient below 2^53 and a power of ten up to 10^22 are both exact doubles, so one division or
    // multiplication rounds the exact value once, to nearest: the double that reading the text gives.
    constexpr unsigned __int128 kExactBelow = static_cast<unsigned __int128>(1) << 53;
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // For example, 12.71 held as coefficient 1271 and exponent -2 becomes 1271 / 100. A NaN, a
    // coefficient of 2^53 or more, or an exponent outside ±22 is read through its text instead.
    const int exponent = value.exponent();
    if (value.isNaN() || value.coefficient() >= kExactBelow || exponent < -22 || exponent > 22)
        return value.toString().toDouble();
    // The coefficient is below 2^53 here, so converting it through quint64 to a double is exact.
    const auto coefficient = static_cast<double>(static_cast<quint64>(value.coefficient()));
    const double magnitude = exponent < 0 ? coefficient / kPowers[-exponent] : coefficient * kPowers[exponent];
    return value.isNegative() ? -magnitude : magnitude;
}

QVXLS::QVXLS(const QString &path) : m_path(path)
{
    // The name starts with a dot and carries a short unique id. Keeping the file in the target's
    // folder puts the later std::rename on the same file system as the target.
    m_temporary = QFileInfo(path).dir().filePath(QStringLiteral(".%1.xlsx-part").arg(qv::uuidShort()));
    m_workbook = workbook_new(QFile::encodeName(m_temporary).constData());
    // Without a workbook no formats are made. makeWorksheet and makeFormat then return null,
    // writeObject writes no cell, and close reports the failure.
    if (!m_workbook)
        return;
    m_dateFormat = workbook_add_format(m_workbook);
    format_set_num_format(m_dateFormat,
                          dateNumberFormat(QLocale().dateFormat(QLocale::ShortFormat)).toUtf8().constData());
    m_numberFormat = workbook_add_format(m_workbook);
    format_set_num_format(m_numberFormat, "#,##0.00###");
    m_decimalNumberFormat = workbook_add_format(m_workbook);
    format_set_num_format(m_decimalNumberFormat, "#,##0.00");
}

QVXLS::~QVXLS()
{
    // A workbook never closed is let go of without being written (closing writes the whole file).
    if (m_workbook)
        lxw_workbook_free(m_workbook);
}

// For example, "dd.MM.yy" is lowered to "dd.mm.yy", and its run of "y" becomes "yyyy", giving
// "dd.mm.yyyy".
QString QVXLS::dateNumberFormat(const QString &pattern)
{
    QString format;
    const QString lower = pattern.toLower();
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const QChar c = lower.at(i);
        if (c == QLatin1Char('y')) {
            while (i + 1 < lower.size() && lower.at(i + 1) == QLatin1Char('y'))
                ++i;
            format += QLatin1String("yyyy");
        } else if (c == QLatin1Char('a')) {
            format += QLatin1String("AM/PM");
        } else {
            format += c;
        }
    }
    return format;
}

QString QVXLS::absoluteRange(uint32_t firstRow, uint32_t lastRow, uint16_t col)
{
    char range[LXW_MAX_CELL_RANGE_LENGTH] = {};
    lxw_rowcol_to_range_abs(range, firstRow, col, lastRow, col);
    return QString::fromLatin1(range);
}

lxw_worksheet *QVXLS::makeWorksheet(const QString &name)
{
    if (!m_workbook)
        return nullptr;
    lxw_worksheet *sheet = nullptr;
    if (!name.isEmpty()) {
        // The library allows sheet names of at most 31 characters. A high surrogate left as the
        // 31st character would split a pair, so it is dropped too.
        QString cut = name.left(31);
        if (cut.size() == 31 && cut.at(30).isHighSurrogate())
            cut.chop(1);
        const QByteArray bytes = cut.toUtf8();
        if (workbook_validate_sheet_name(m_workbook, bytes.constData()) == LXW_NO_ERROR)
            sheet = workbook_add_worksheet(m_workbook, bytes.constData());
    }
    // A refused name (a character sheets may not hold, a name taken in any case) gets the first free default
    // name; the default numbering alone could collide with a sheet the user named "Sheet2".
    for (int n = m_sheets + 1; !sheet && n <= m_sheets + 10000; ++n) {
        const QByteArray fallback = QStringLiteral("Sheet%1").arg(n).toUtf8();
        if (workbook_validate_sheet_name(m_workbook, fallback.constData()) == LXW_NO_ERROR)
            sheet = workbook_add_worksheet(m_workbook, fallback.constData());
    }
    if (!sheet)
        return nullptr;
    // Only sheets that were actually added are counted, which keeps the fallback numbering in step
    // with the workbook.
    ++m_sheets;
    m_worksheet = sheet;
    worksheet_set_column(sheet, 0, 0, 20, nullptr);
    m_row = 0;
    m_col = 0;
    m_format = nullptr;
    return sheet;
}

lxw_worksheet *QVXLS::worksheet()
{
    return m_worksheet ? m_worksheet : makeWorksheet();
}

lxw_format *QVXLS::makeFormat(const QString &numberFormat, bool bold)
{
    // With no workbook the current format is set to null as well.
    m_format = m_workbook ? workbook_add_format(m_workbook) : nullptr;
    if (m_format && !numberFormat.isEmpty())
        format_set_num_format(m_format, numberFormat.toUtf8().constData());
    if (m_format && bold)
        format_set_bold(m_format);
    return m_format;
}

lxw_format *QVXLS::numberFormatOf(const QString &numberFormat, bool bold)
{
    // A bold format is keyed by its notation followed by a newline, so "#,##0.000" and
    // "#,##0.000\n" hold the plain and the bold variant separately.
    const QString key = bold ? numberFormat + QLatin1Char('\n') : numberFormat;
    if (const auto found = m_numberFormats.constFind(key); found != m_numberFormats.cend())
        return found.value();
    // makeFormat replaces the current format, so it is saved here and put back afterwards, leaving
    // later writes unchanged. A format that could not be made is not cached, so the next call
    // tries again.
    lxw_format *const current = m_format;
    lxw_format *const made = makeFormat(numberFormat, bold);
    m_format = current;
    if (made)
        m_numberFormats.insert(key, made);
    return made;
}

void QVXLS::writeObject(const QVariant &value, uint32_t row, uint16_t col, lxw_format *format)
{
    // The cursor moves even when there is no sheet or the value's type writes no cell.
    m_row = row;
    m_col = col;
    lxw_worksheet *sheet = worksheet();
    if (!sheet)
        return;
    lxw_format *chosen = format ? format : m_format;
    const int type = value.typeId();
    if (type == QMetaType::QString) {
        worksheet_write_string(sheet, row, col, cellText(value.toString()).constData(), chosen);
    } else if (type == qMetaTypeId<QVXLSFormula>()) {
        const QVXLSFormula formula = value.value<QVXLSFormula>();
        worksheet_write_formula_num(sheet, row, col, formula.formula().toUtf8().constData(), chosen, formula.result());
    } else if (type == QMetaType::QDateTime || type == QMetaType::QDate) {
        // A date-time is written as its local calendar day with no time, so 23:30 UTC lands on the
        // next day in a zone ahead of UTC.
        const QDate day = type == QMetaType::QDate ? value.toDate() : value.toDateTime().toLocalTime().date();
        lxw_datetime datetime{day.year(), day.month(), day.day(), 0, 0, 0};
        worksheet_write_datetime(sheet, row, col, &datetime, chosen ? chosen : m_dateFormat);
    } else if (type == qMetaTypeId<QVDecimal>()) {
        // A decimal with no format of its own uses the decimal format, or the plain number format
        // if the decimal format was not made.
        worksheet_write_number(sheet, row, col, number(value.value<QVDecimal>()),
                               chosen ? chosen : (m_decimalNumberFormat ? m_decimalNumberFormat : m_numberFormat));
    } else if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Double ||
               type == QMetaType::UInt || type == QMetaType::ULongLong || type == QMetaType::Bool) {
        // A Bool is written as the number 0 or 1.
        worksheet_write_number(sheet, row, col, value.toDouble(), chosen ? chosen : m_numberFormat);
    }
}

void QVXLS::writeObjects(const QVariantList &values)
{
    for (const QVariant &value : values) {
        writeObject(value);
        nextCol();
    }
    // Even an empty list moves the cursor to column 0 of the next row.
    nextRowStart();
}

void QVXLS::writeColumn(uint16_t col, double width, lxw_format *format)
{
    if (lxw_worksheet *sheet = worksheet())
        worksheet_set_column(sheet, col, col, width, format);
}

bool QVXLS::close(QVError *error)
{
    if (!m_workbook) {
        if (error)
            *error = QVError::make(0, qv::localize(QStringLiteral("The workbook cannot be made")));
        return false;
    }
    // Closing writes the sheets, whose numbers and column widths libxlsxwriter prints with the C library's printf:
    // under a German locale "12,71" made a workbook that spreadsheets refuse.
    const lxw_error result = [this] {
        const CLocaleScope numbers;
        return workbook_close(m_workbook);
    }();
    // workbook_close frees the workbook whatever its result, so the pointer is cleared to keep the
    // destructor from freeing it a second time.
    m_workbook = nullptr;
    QString reason;
    if (result != LXW_NO_ERROR)
        reason = QString::fromUtf8(lxw_strerror(result));
    else if (std::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_path).constData()) != 0)
        reason = qv::localize(QStringLiteral("The workbook cannot be moved to %1")).arg(m_path);
    if (reason.isEmpty())
        return true;
    // On any failure, whether the close or the rename, the temporary file is removed, so nothing
    // is left beside the target or at its path.
    QFile::remove(m_temporary);
    if (error)
        *error = QVError::make(0, reason);
    return false;
}
