#pragma once
// One run of pages with one column set, page size and margins. Clients subclass it to answer the
// pagination hooks of SFPrintDocumentSectionDelegate.

#include "print/SFPrintColumn.h"
#include "print/SFPrintDocumentSectionDelegate.h"
#include "print/SFPrintMargins.h"
#include "print/pagewell_export.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QVariantMap>
#include <memory>

class SFPrintDocument;
class SFPrintPageView;
class SFPrintDocumentSectionPrivate;

class PAGEWELL_EXPORT SFPrintDocumentSection : public SFPrintDocumentSectionDelegate {
public:
    SFPrintDocumentSection();
    ~SFPrintDocumentSection() override;
    SFPrintDocumentSection(const SFPrintDocumentSection &) = delete;
    SFPrintDocumentSection &operator=(const SFPrintDocumentSection &) = delete;

    // The document that holds the section; set by SFPrintDocument::setSections.
    SFPrintDocument *document() const;

    // The rows, each keyed by column identifier. The layout works on copies and never changes them.
    QList<QVariantMap> values() const;
    void setValues(const QList<QVariantMap> &values);
    // Rows by column: row i holds element i of every array value that has one; other values are ignored.
    void setValuesDictionary(const QVariantMap &valuesByColumn);

    QList<SFPrintColumn> columns() const;
    // Columns without margins take columnMargins() as it is now: set the column margins first.
    void setColumns(const QList<SFPrintColumn> &columns);

    // Default: the default paper, portrait.
    QSizeF pageSize() const;
    void setPageSize(const QSizeF &size);
    // Default: 20 on every side.
    SFPrintMargins pageMargins() const;
    void setPageMargins(const SFPrintMargins &margins);
    // 2 on every side while unset.
    SFPrintMargins columnMargins() const;
    void setColumnMargins(const SFPrintMargins &margins);

    // The section's pages of the current rendering, in order; owned by the document view.
    QList<SFPrintPageView *> pages() const;

    // The area inside the page margins of an unturned page.
    QRectF innerRect() const;

private:
    friend class SFPrintDocument;
    friend class SFPrintDocumentPrivate;
    friend class SFPrintDocumentView;
    void setDocument(SFPrintDocument *document);
    void appendPage(SFPrintPageView *page);
    void clearPages();

    std::unique_ptr<SFPrintDocumentSectionPrivate> d;
};
