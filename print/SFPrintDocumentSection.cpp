/*
 * Holds a section's rows, columns, page geometry and the page pointers of the current rendering in
 * a private record the section owns. Only the document and the view append or clear pages, through
 * the friend methods. setColumns fills in missing column margins, and setValuesDictionary turns
 * per-column arrays into rows.
 */
#include "print/SFPrintDocumentSection.h"

#include "print/SFPrintPaper.h"

#include <optional>

class SFPrintDocumentSectionPrivate {
public:
    SFPrintDocument *document = nullptr;
    QList<QVariantMap> values;
    QList<SFPrintColumn> columns;
    // Read from the default paper once, when the section is made.
    QSizeF pageSize = SFPrintPaper::defaultPaper().size();
    SFPrintMargins pageMargins = SFPrintMargins::margins(20);
    // While unset, columnMargins() answers 2 on every side. setColumns reads the value at call
    // time.
    std::optional<SFPrintMargins> columnMargins;
    // Not owned: the view owns the pages, and clearPages must run before they are deleted.
    QList<SFPrintPageView *> pages;
};

SFPrintDocumentSection::SFPrintDocumentSection() : d(std::make_unique<SFPrintDocumentSectionPrivate>()) {}
SFPrintDocumentSection::~SFPrintDocumentSection() = default;

SFPrintDocument *SFPrintDocumentSection::document() const
{
    return d->document;
}
void SFPrintDocumentSection::setDocument(SFPrintDocument *document)
{
    d->document = document;
}
QList<QVariantMap> SFPrintDocumentSection::values() const
{
    return d->values;
}
void SFPrintDocumentSection::setValues(const QList<QVariantMap> &values)
{
    d->values = values;
}
QList<SFPrintColumn> SFPrintDocumentSection::columns() const
{
    return d->columns;
}
QSizeF SFPrintDocumentSection::pageSize() const
{
    return d->pageSize;
}
void SFPrintDocumentSection::setPageSize(const QSizeF &size)
{
    d->pageSize = size;
}
SFPrintMargins SFPrintDocumentSection::pageMargins() const
{
    return d->pageMargins;
}
void SFPrintDocumentSection::setPageMargins(const SFPrintMargins &margins)
{
    d->pageMargins = margins;
}
SFPrintMargins SFPrintDocumentSection::columnMargins() const
{
    return d->columnMargins.value_or(SFPrintMargins::margins(2));
}
void SFPrintDocumentSection::setColumnMargins(const SFPrintMargins &margins)
{
    d->columnMargins = margins;
}
QList<SFPrintPageView *> SFPrintDocumentSection::pages() const
{
    return d->pages;
}
void SFPrintDocumentSection::appendPage(SFPrintPageView *page)
{
    d->pages.append(page);
}
void SFPrintDocumentSection::clearPages()
{
    d->pages.clear();
}

void SFPrintDocumentSection::setValuesDictionary(const QVariantMap &valuesByColumn)
{
    // The first pass finds the longest array, so the result gets one row per element of that
    // array.
    qsizetype count = 0;
    for (auto it = valuesByColumn.cbegin(); it != valuesByColumn.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QVariantList || it.value().typeId() == QMetaType::QStringList)
            count = qMax(count, it.value().toList().size());
    }
    // For example, {"a": [1,2,3], "b": ["x"], "c": 5} gives three rows: {a:1, b:"x"}, {a:2} and
    // {a:3}, with "c" skipped. With no arrays, count stays 0 and the old rows are replaced by
    // none.
    QList<QVariantMap> rows(count);
    for (auto it = valuesByColumn.cbegin(); it != valuesByColumn.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QVariantList && it.value().typeId() != QMetaType::QStringList)
            continue;
        const QVariantList list = it.value().toList();
        // i always stays below count, since count is the largest list size found above.
        for (qsizetype i = 0; i < list.size(); ++i)
            rows[i].insert(it.key(), list.at(i));
    }
    d->values = rows;
}

void SFPrintDocumentSection::setColumns(const QList<SFPrintColumn> &columns)
{
    d->columns = columns;
    // Read once before the loop, so columns take the column margins as they are at this call;
    // later setColumnMargins calls do not change them.
    const SFPrintMargins margins = columnMargins();
    for (SFPrintColumn &column : d->columns) {
        // Only unset margins are filled in. Writing detaches the stored copies, so the caller's
        // columns keep their own margins.
        if (!column.margins())
            column.setMargins(margins);
    }
}

QRectF SFPrintDocumentSection::innerRect() const
{
    const SFPrintMargins &m = d->pageMargins;
    // For example, a 595×842 page with 20 on every side gives the rectangle at (20, 20) with size
    // 555×802.
    return QRectF(m.left(), m.top(), d->pageSize.width() - m.left() - m.right(),
                  d->pageSize.height() - m.top() - m.bottom());
}
