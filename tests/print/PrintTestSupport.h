#pragma once
// Helpers of the Pagewell tests: a section whose hooks are set per test, rendering and saving with the
// event loop running, and reading a PDF back with the poppler command-line tools.

#include "tests/support/TestSupport.h"

#include "print/SFPagewellSaveOperation.h"
#include "print/SFPrintDocument.h"
#include "print/SFPrintDocumentSection.h"
#include "print/SFPrintDocumentView.h"
#include "print/SFPrintPageView.h"
#include "print/SFPrintRowView.h"

#include <QRegularExpression>
#include <functional>

namespace printtest {

// A section whose hooks answer through the functions a test sets; unset ones stay "not implemented".
class ScriptedSection : public SFPrintDocumentSection {
public:
    std::function<std::optional<QVariantMap>(qsizetype)> headers;
    std::function<std::optional<double>(SFPrintRowView *)> height;
    std::function<bool(const QVariantMap &)> breakBefore;
    std::function<bool(const QVariantMap &)> breakAfter;
    std::function<void(SFPrintPageView *)> pageAdded;
    QList<qsizetype> rejected;

    std::optional<QVariantMap> headersForPageIndex(SFPrintDocument *, qsizetype index) override
    {
        return headers ? headers(index) : std::nullopt;
    }
    std::optional<double> heightForRowView(SFPrintDocument *, SFPrintRowView *row) override
    {
        return height ? height(row) : std::nullopt;
    }
    bool shouldInsertPageBreakBeforeValues(SFPrintDocument *, const QVariantMap &values, SFPrintPageView *) override
    {
        return breakBefore && breakBefore(values);
    }
    bool shouldInsertPageBreakAfterValues(SFPrintDocument *, const QVariantMap &values, SFPrintPageView *) override
    {
        return breakAfter && breakAfter(values);
    }
    void didRejectRowView(SFPrintDocument *, SFPrintRowView *row) override { rejected.append(row->index()); }
    void didAddPageView(SFPrintDocument *, SFPrintPageView *page) override
    {
        if (pageAdded)
            pageAdded(page);
    }
};

// Rows {"n": 0}, {"n": 1}, ...
inline QList<QVariantMap> numberedRows(int count, const QString &key = QStringLiteral("n"))
{
    QList<QVariantMap> rows;
    for (int i = 0; i < count; ++i)
        rows.append(QVariantMap{{key, i}});
    return rows;
}

inline std::shared_ptr<ScriptedSection> makeSection(const QSizeF &pageSize, const QList<QVariantMap> &rows,
                                                    const QStringList &columns = {QStringLiteral("n")})
{
    auto section = std::make_shared<ScriptedSection>();
    section->setPageSize(pageSize);
    QList<SFPrintColumn> list;
    for (const QString &id : columns)
        list.append(SFPrintColumn::columnWithIdentifier(id));
    section->setColumns(list);
    section->setValues(rows);
    return section;
}

// Starts the rendering and runs the event loop until it has completed.
inline bool renderAndWait(SFPrintDocument *document, int timeoutMs = 60000)
{
    SFPrintDocumentView *view = document->documentView();
    return testsupport::waitUntil([view] { return view->isCompleted(); }, timeoutMs);
}

// Queues a save and runs the event loop until the operation has reported; answers the operation.
inline std::shared_ptr<SFPagewellSaveOperation> saveAndWait(SFPrintDocument *document, const QString &path,
                                                            int timeoutMs = 60000)
{
    bool reported = false;
    auto operation = document->writeToURL(QUrl::fromLocalFile(path), [&](SFPrintOperation &) { reported = true; });
    testsupport::waitUntil([&] { return reported; }, timeoutMs);
    return operation;
}

inline int pdfPageCount(const QString &path)
{
    const QString info = QString::fromUtf8(testsupport::runCommand(QStringLiteral("pdfinfo"), {path}));
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The media box size of one page, as "W x H".
inline QString pdfPageSize(const QString &path, int page)
{
    const QString info = QString::fromUtf8(
        testsupport::runCommand(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QString::number(page),
                                                            QStringLiteral("-l"), QString::number(page), path}));
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Page\\s+%1 size:\\s+([\\d.]+) x ([\\d.]+)").arg(page)).match(info);
    return match.hasMatch() ? match.captured(1) + QStringLiteral(" x ") + match.captured(2) : QString();
}

} // namespace printtest
