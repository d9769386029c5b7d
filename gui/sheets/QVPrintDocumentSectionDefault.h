#pragma once
// The report's page look: a title above the rows of the first page, a bold header row on every page, a bold
// sum row, striped document rows with thin grey rules under every row but the sum row, row heights capped at
// 160 points and the page number at the bottom right of every page. A row with a note (the documents left out of
// the sum) writes it across the columns that hold no sum.

#include "print/SFPrintDocumentSection.h"

#include <QFont>
#include <QString>
#include <QVariantMap>

class QVPrintDocumentSectionDefault : public SFPrintDocumentSection {
public:
    static constexpr double kTitleHeight = 30;
    static constexpr double kMaxRowHeight = 160;
    // The key of a row's note, written across the widest run of columns that hold no sum.
    static inline const QString kNoteKey = QStringLiteral("unconvertedNote");

    QFont baseFont() const { return m_baseFont; }
    void setBaseFont(const QFont &font) { m_baseFont = font; }
    QString titleString() const { return m_titleString; }
    void setTitleString(const QString &title) { m_titleString = title; }
    QVariantMap headers() const { return m_headers; }
    void setHeaders(const QVariantMap &headers) { m_headers = headers; }

    std::optional<SFPrintMargins> pageMarginsForPageIndex(SFPrintDocument *document, qsizetype pageIndex) override;
    std::optional<QVariantMap> headersForPageIndex(SFPrintDocument *document, qsizetype pageIndex) override;
    std::optional<QList<SFPrintColumn>> headerColumnsForPageIndex(SFPrintDocument *document,
                                                                  qsizetype pageIndex) override;
    std::optional<QList<SFPrintColumn>> columnsForValues(SFPrintDocument *document, const QVariantMap &values,
                                                         SFPrintPageView *page) override;
    std::optional<double> heightForRowView(SFPrintDocument *document, SFPrintRowView *row) override;
    void didAddRowView(SFPrintDocument *document, SFPrintRowView *row) override;
    void didAddPageView(SFPrintDocument *document, SFPrintPageView *page) override;

    static bool isSummary(const QVariantMap &values) { return values.value(QStringLiteral("summary")).toBool(); }
    static bool isHeader(const QVariantMap &values)
    {
        return values.value(QStringLiteral("type")).toString() == QLatin1String("header");
    }

    // The columns with the widest run of those that hold no sum in the row of `values` made one, the note's.
    static QList<SFPrintColumn> withNoteColumn(const QList<SFPrintColumn> &columns, const QVariantMap &values);

private:
    QFont m_baseFont;
    QString m_titleString;
    QVariantMap m_headers;
};
