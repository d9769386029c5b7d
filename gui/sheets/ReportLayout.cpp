#include "gui/sheets/ReportLayout.h"

#include "gui/sheets/QVPrintDocumentSectionDefault.h"

#include "export/service/ExportColumnCatalogue.h"

#include "print/SFPrintCellView.h"
#include "print/SFPrintDocument.h"

#include <QFontMetricsF>
#include <QHash>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {
Qt::Alignment alignment(const QVariant &align)
{
    switch (align.toInt()) {
    case 1:
        return Qt::AlignRight;
    case 2:
        return Qt::AlignHCenter;
    case 3:
        return Qt::AlignJustify;
    default:
        return Qt::AlignLeft;
    }
}
// The widest word of a column's texts in one font: a cell narrower than that breaks it in the middle. Words are
// compared by the sum of their characters' advances, and only the few widest are laid out as a cell lays them
// out, so that ten thousand rows take a few milliseconds.
class WidestWord {
public:
    explicit WidestWord(const QFont &font) : m_font(font), m_metrics(font) { m_latin1.fill(-1); }

    void add(const QString &text)
    {
        qsizetype start = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && !isBreak(text.at(i)))
                continue;
            if (i > start)
                addWord(QStringView(text).mid(start, i - start));
            start = i + 1;
        }
    }
    double widest() const
    {
        double widest = 0;
        for (const auto &[estimate, word] : m_widest)
            widest = std::max(widest, SFPrintCellView::textWidth(word, m_font));
        return widest;
    }

private:
    // A blank a line may break at: not a no-break space, which holds an amount to its currency ("-119.00 USD"
    // measured as two words wrapped inside its column).
    static bool isBreak(QChar c) { return c.isSpace() && c != u'\u00A0' && c != u'\u202F' && c != u'\u2007'; }

    // Amounts of as many digits estimate alike: a few of the widest estimates stand for all of them.
    static constexpr qsizetype kMeasured = 16;

    void addWord(QStringView word)
    {
        double estimate = 0;
        for (const QChar c : word)
            estimate += advance(c);
        if (m_widest.size() == kMeasured && estimate <= m_widest.last().first)
            return;
        const auto at = std::find_if(m_widest.begin(), m_widest.end(),
                                     [estimate](const auto &entry) { return entry.first < estimate; });
        m_widest.insert(at, {estimate, word.toString()});
        if (m_widest.size() > kMeasured)
            m_widest.removeLast();
    }
    double advance(QChar c)
    {
        if (c.unicode() < m_latin1.size()) {
            double &known = m_latin1[c.unicode()];
            if (known < 0)
                known = m_metrics.horizontalAdvance(c);
            return known;
        }
        auto found = m_others.constFind(c);
        if (found == m_others.constEnd())
            found = m_others.insert(c, m_metrics.horizontalAdvance(c));
        return *found;
    }

    QFont m_font;
    QFontMetricsF m_metrics;
    std::array<double, 256> m_latin1;
    QHash<QChar, double> m_others;
    QList<std::pair<double, QString>> m_widest; // widest estimate first
};
} // namespace

QFont ReportLayout::defaultFont()
{
    QFont font(QStringLiteral("Helvetica Neue"));
    font.setPointSizeF(8);
    return font;
}

std::shared_ptr<QVPrintDocumentSectionDefault> ReportLayout::makeSection() const
{
    auto section = std::make_shared<QVPrintDocumentSectionDefault>();
    QList<SFPrintColumn> printColumns;
    for (const QVariant &column : ExportColumnCatalogue::visible(columns)) {
        const QVariantMap definition = column.toMap();
        SFPrintColumn printColumn =
            SFPrintColumn::columnWithIdentifier(definition.value(QStringLiteral("id")).toString(),
                                                definition.value(QStringLiteral("fixed")).toBool() ? kFixedWidth : 0);
        printColumn.setFont(baseFont);
        printColumn.setTextColor(Qt::black);
        printColumn.setTextAlignment(alignment(definition.value(QStringLiteral("align"))));
        printColumns.append(printColumn);
    }
    section->setBaseFont(baseFont);
    section->setTitleString(title);
    section->setHeaders(ReportRows::headerRow(columns));
    // A row of unconverted figures keeps its note under its own key: the section writes it across the columns
    // that hold no sum.
    section->setValues(rows);
    const SFPrintMargins pageMargins = SFPrintMargins::marginsWithTop(20, 20, 40, 40);
    const QSizeF pageSize = landscape ? paper.landscapeSize() : paper.size();
    section->setColumnMargins(SFPrintMargins::margins(kColumnMargin));
    section->setColumns(fittedColumns(printColumns, pageSize.width() - pageMargins.left() - pageMargins.right()));
    section->setPageMargins(pageMargins);
    section->setPageSize(pageSize);
    return section;
}

QList<SFPrintColumn> ReportLayout::fittedColumns(QList<SFPrintColumn> columns, double available) const
{
    if (columns.isEmpty())
        return columns;
    const QVariantMap headers = ReportRows::headerRow(this->columns);
    QFont boldFont = baseFont;
    boldFont.setBold(true);
    std::vector<WidestWord> plain;
    std::vector<WidestWord> bold;
    for (const SFPrintColumn &column : std::as_const(columns)) {
        plain.emplace_back(baseFont);
        bold.emplace_back(boldFont);
        bold.back().add(headers.value(column.identifier()).toString());
    }
    const QString summaryKey = QStringLiteral("summary");
    for (const QVariantMap &row : rows) {
        std::vector<WidestWord> &words = row.value(summaryKey).toBool() ? bold : plain;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const auto found = row.constFind(columns.at(i).identifier());
            if (found != row.constEnd())
                words[size_t(i)].add(found->toString());
        }
    }
    QList<double> needs;
    for (size_t i = 0; i < plain.size(); ++i) {
        // One word as long as a web address must not squeeze every other column.
        const double widest = std::min(std::max(plain[i].widest(), bold[i].widest()), available / 4);
        // A point more than the word, so that rounding never breaks it.
        needs.append(std::ceil(widest) + 1 + 2 * kColumnMargin);
    }

    // Fixed columns keep their width and flexible ones share the rest, as long as no column gets narrower
    // than its widest word; German headers and amounts in seven fixed columns left the others a few points.
    double fixedWidth = 0;
    double fixedNeed = 0;
    double flexibleNeed = 0;
    qsizetype flexibleCount = 0;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns.at(i).width() > 0) {
            columns[i].setWidth(std::max(columns.at(i).width(), needs.at(i)));
            fixedWidth += columns.at(i).width();
            fixedNeed += needs.at(i);
        } else {
            flexibleNeed += needs.at(i);
            ++flexibleCount;
        }
    }
    const double share = flexibleCount > 0 ? (available - fixedWidth) / double(flexibleCount) : 0;
    bool sharedWidthFits = true;
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns.at(i).width() == 0 && share < needs.at(i))
            sharedWidthFits = false;
    if (sharedWidthFits && (flexibleCount > 0 || fixedWidth <= available))
        return columns;

    // Fixed columns give up what their words leave over, as far as the others need it.
    const double deficit = fixedWidth + flexibleNeed - available;
    const double spare = fixedWidth - fixedNeed;
    const double shrink = spare > 0 ? std::clamp(deficit / spare, 0.0, 1.0) : 0;
    double used = 0;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns.at(i).width() > 0) {
            columns[i].setWidth(columns.at(i).width() - (columns.at(i).width() - needs.at(i)) * shrink);
            used += columns.at(i).width();
        }
    }
    if (flexibleCount == 0)
        return columns;
    // Flexible columns get their words and share what is left; with less room than words (too many columns
    // for the paper) each gets its need up to one width for all, that the room gives: shared in proportion to
    // their needs, a file name's long word left a title a few points, in which not even its first letter showed.
    const double left = std::max(0.0, available - used);
    const double extra = left >= flexibleNeed ? (left - flexibleNeed) / double(flexibleCount) : 0;
    double cap = std::numeric_limits<double>::max();
    if (left < flexibleNeed) {
        QList<double> flexibleNeeds;
        for (qsizetype i = 0; i < columns.size(); ++i)
            if (columns.at(i).width() == 0)
                flexibleNeeds.append(needs.at(i));
        std::sort(flexibleNeeds.begin(), flexibleNeeds.end());
        double rest = left;
        for (qsizetype i = 0; i < flexibleNeeds.size(); ++i) {
            cap = rest / double(flexibleNeeds.size() - i);
            if (flexibleNeeds.at(i) > cap)
                break;
            rest -= flexibleNeeds.at(i);
        }
    }
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns.at(i).width() == 0)
            columns[i].setWidth(std::min(needs.at(i), cap) + extra);
    return columns;
}

std::shared_ptr<SFPrintDocument> ReportLayout::makeDocument(SFPrintDocumentDelegate *delegate) const
{
    std::shared_ptr<SFPrintDocument> document = SFPrintDocument::create(delegate);
    document->setSections({makeSection()});
    return document;
}
