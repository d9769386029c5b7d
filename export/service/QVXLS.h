#pragma once
// A cursor-based cell writer over one libxlsxwriter workbook: the cell type and number format follow the
// value's type (text, decimal, other number, date, formula). A worksheet name the library refuses falls back
// at once to a free default name, so no call ever reaches a missing worksheet. The workbook is written beside
// its path and moved there on close.

#include "export/service/QVXLSFormula.h"

#include "kit/QVError.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <cstdint>

class QVDecimal;

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

class QVXLS {
public:
    // A cell format the workbook keeps until it closes; callers hold it as this and never reach the library.
    using Format = lxw_format *;

    explicit QVXLS(const QString &path);
    ~QVXLS();
    QVXLS(const QVXLS &) = delete;
    QVXLS &operator=(const QVXLS &) = delete;

    // A new current worksheet named by the first 31 characters of `name`, or "SheetN" for an empty name or one
    // the library refuses; its first column 20 wide, cursor at 0,0, no current format. Null only without a
    // workbook.
    lxw_worksheet *makeWorksheet(const QString &name = {});
    // The current worksheet, made with a default name when there is none.
    lxw_worksheet *worksheet();
    // A new format, which becomes the current one: the number format in the spreadsheet's notation ("#,##0.00"; none
    // when empty), bold or not.
    Format makeFormat(const QString &numberFormat = {}, bool bold = false);

    // The format of a number in the spreadsheet's notation ("#,##0.000"), bold or not, made once per workbook;
    // the current format stays as it is.
    Format numberFormatOf(const QString &numberFormat, bool bold = false);

    // One cell by the value's type; the cursor moves to that cell. Anything else writes no cell.
    void writeObject(const QVariant &value, uint32_t row, uint16_t col, Format format = nullptr);
    void writeObject(const QVariant &value, Format format = nullptr) { writeObject(value, m_row, m_col, format); }
    // Each value at the cursor, one column right after each, then the start of the next row.
    void writeObjects(const QVariantList &values);
    void writeColumn(uint16_t col, double width, Format format = nullptr);

    uint16_t nextCol() { return ++m_col; }
    uint32_t nextRow() { return ++m_row; }
    uint32_t nextRowStart()
    {
        m_col = 0;
        return ++m_row;
    }

    // Writes the file; false with the reason when it cannot be written (no file is left at the path then).
    bool close(QVError *error = nullptr);

    Format format() const { return m_format; }
    void setFormat(Format format) { m_format = format; }
    Format dateFormat() const { return m_dateFormat; }
    Format numberFormat() const { return m_numberFormat; }
    Format decimalNumberFormat() const { return m_decimalNumberFormat; }
    uint32_t row() const { return m_row; }
    void setRow(uint32_t row) { m_row = row; }
    uint16_t col() const { return m_col; }
    void setCol(uint16_t col) { m_col = col; }

    // The double a spreadsheet cell holds for the decimal: the nearest, as reading its text would give.
    static double number(const QVDecimal &value);
    // The number format of a short date pattern: lower case, every run of "y" as "yyyy", "a" as "AM/PM".
    static QString dateNumberFormat(const QString &pattern);
    // "$F$2:$F$11" (or "$F$2" for one row), rows and column zero-based.
    static QString absoluteRange(uint32_t firstRow, uint32_t lastRow, uint16_t col);

private:
    QString m_path;
    QString m_temporary;
    lxw_workbook *m_workbook = nullptr;
    lxw_worksheet *m_worksheet = nullptr;
    lxw_format *m_format = nullptr;
    lxw_format *m_dateFormat = nullptr;
    lxw_format *m_numberFormat = nullptr;
    lxw_format *m_decimalNumberFormat = nullptr;
    QHash<QString, lxw_format *> m_numberFormats; // by number format, a bold one behind "\n"
    uint32_t m_row = 0;
    uint16_t m_col = 0;
    int m_sheets = 0;
};
