/*
 * Turns a snapshot of documents into the JSON object of the dashboard page. calculate sums signed
 * gross and net over all documents. It then adds the tax text, a note naming documents left out of
 * the sums, a bar chart by month or year, and one section each for credit and for debit documents.
 * The cancel callback is checked between the heavier steps. Each money value is written twice: as
 * text in the user's locale through formatted, and as a double through numberOf. Sections rank
 * their documents by sender and by category, and taxText groups the tax by currency code.
 */
#include "window/dashboard/DashboardCalculator.h"

#include "model/DocumentFigures.h"

#include "values/QVShortDateTransformer.h"

#include <QJsonArray>

#include <algorithm>

namespace {

double numberOf(const DecimalSum &value)
{
    // NaN counts as zero. Other values go through their text to a double, so the number is only as
    // exact as a double, while the text keeps every digit.
    return value.isNaN() ? 0.0 : value.toString().toDouble();
}

QString shortDate(const QDateTime &date)
{
    // One transformer, made on the first call and shared by every later call.
    static const QVShortDateTransformer s_transformer;
    // An invalid date, such as the end of a range with no dated documents, gives an empty text.
    return date.isValid() ? s_transformer.transformedValue(date).toString() : QString();
}

// The code as the page may show it: three letters A to Z, else "???".
QString safeCode(const QString &code)
{
    if (code.size() != 3)
        return QStringLiteral("???");
    for (const QChar c : code)
        if (c < u'A' || c > u'Z')
            return QStringLiteral("???");
    return code;
}

struct DateRange {
    QDateTime min, max;
};

DateRange dateRange(const QList<const DashboardDocument *> &documents)
{
    DateRange range;
    for (const DashboardDocument *document : documents) {
        // Undated documents are skipped; with none dated, both ends of the range stay invalid.
        if (!document->date.isValid())
            continue;
        if (!range.min.isValid() || document->date < range.min)
            range.min = document->date;
        if (!range.max.isValid() || document->date > range.max)
            range.max = document->date;
    }
    return range;
}

} // namespace

QString DashboardCalculator::formatted(const DecimalSum &value, const QString &currencyCode)
{
    return DocumentFigures::moneyText(value, currencyCode);
}

std::optional<QJsonObject> DashboardCalculator::calculate(const DashboardSnapshot &snapshot,
                                                          const std::function<bool()> &cancelled) const
{
    QList<const DashboardDocument *> all;
    all.reserve(snapshot.documents.size());
    // Every sum is exact, however many digits it takes (a decimal's 38 rounded two large grosses' sum).
    DecimalSum gross, net;
    for (const DashboardDocument &document : snapshot.documents) {
        all.append(&document);
        // Credit documents add and debit documents subtract, so a credit of 100 and a debit of 30
        // give 70.
        gross += document.credit ? document.gross : -document.gross;
        net += document.credit ? document.net : -document.net;
    }
    const DateRange range = dateRange(all);

    QJsonObject strings;
    for (const auto &[key, text] : m_texts.labels)
        strings.insert(key, text);

    QJsonObject object;
    object.insert(QStringLiteral("locale"), snapshot.locale);
    object.insert(QStringLiteral("strings"), strings);
    object.insert(QStringLiteral("title"), snapshot.title);
    object.insert(QStringLiteral("currency"), snapshot.defaultCurrency);
    object.insert(QStringLiteral("minDate"), shortDate(range.min));
    object.insert(QStringLiteral("maxDate"), shortDate(range.max));
    object.insert(QStringLiteral("gross"), formatted(gross, snapshot.defaultCurrency));
    object.insert(QStringLiteral("net"), formatted(net, snapshot.defaultCurrency));
    // The sums as numbers too, as the sections give theirs: the texts are written as the user's locale writes
    // them, and a reader of the object (the developer tool's JSON) needs figures that do not depend on it.
    object.insert(QStringLiteral("grossValue"), numberOf(gross));
    object.insert(QStringLiteral("netValue"), numberOf(net));
    // The tax of every document, with its sign as summed: credit positive, debit negative.
    object.insert(QStringLiteral("tax"), taxText(all, snapshot.defaultCurrency, false));
    // Counts every document, including those left out of the sums, unlike a section's count.
    object.insert(QStringLiteral("count"), snapshot.documents.size());
    if (const QString note = notInSumsText(all); !note.isEmpty())
        object.insert(QStringLiteral("notInSums"), note);
    // A cancelled run returns nullopt, and the object built so far is dropped.
    if (cancelled && cancelled())
        return std::nullopt;
    object.insert(QStringLiteral("barChart"), barChart(all, snapshot.defaultCurrency));
    if (cancelled && cancelled())
        return std::nullopt;
    object.insert(QStringLiteral("credit"), section(snapshot, true));
    if (cancelled && cancelled())
        return std::nullopt;
    object.insert(QStringLiteral("debit"), section(snapshot, false));
    return object;
}

QJsonObject DashboardCalculator::barChart(const QList<const DashboardDocument *> &documents,
                                          const QString &currencyCode) const
{
    const DateRange range = dateRange(documents);
    QJsonObject chart;
    QJsonArray labels, items;
    bool byYears = false;
    if (range.min.isValid()) {
        // Periods hold the documents by their significant date itself, so the bars add up to the totals
        // whichever date is significant for each document.
        const QDate first = range.min.toLocalTime().date();
        const QDate last = range.max.toLocalTime().date();
        // Dated days more than kMonthChartMaxDays apart are charted by years, closer ones by
        // months.
        byYears = std::abs(first.daysTo(last)) > kMonthChartMaxDays;
        const auto periodOf = [&](const QDate &date) {
            // Periods count from the first date's month or year. From March 2023 to February 2024
            // the last period is (2024-2023)*12+2-3 = 11, so there are 12 periods.
            return byYears ? date.year() - first.year()
                           : (date.year() - first.year()) * 12 + date.month() - first.month();
        };
        const int periods = periodOf(last) + 1;
        // One zero sum per period for each side.
        QList<DecimalSum> credit(periods), debit(periods);
        for (const DashboardDocument *document : documents) {
            if (!document->date.isValid())
                continue;
            // Each dated document adds its gross, unsigned, to its side's sum in its period.
            const int period = periodOf(document->date.toLocalTime().date());
            (document->credit ? credit : debit)[period] += document->gross;
        }
        for (int period = 0; period < periods; ++period) {
            if (byYears) {
                labels.append(first.year() + period);
            } else {
                // Month labels wrap round the year: period 10 from March gives (3-1+10)%12+1 = 1,
                // so January is looked up in monthNames by its number.
                const int month = (first.month() - 1 + period) % 12 + 1;
                labels.append(m_texts.monthNames.value(month));
            }
            // A period's revenue is its credit minus its debit.
            const DecimalSum revenue = credit.at(period) - debit.at(period);
            QJsonObject item;
            item.insert(QStringLiteral("creditValue"), numberOf(credit.at(period)));
            item.insert(QStringLiteral("debitValue"), numberOf(debit.at(period)));
            item.insert(QStringLiteral("revenueValue"), numberOf(revenue));
            item.insert(QStringLiteral("creditSum"), formatted(credit.at(period), currencyCode));
            item.insert(QStringLiteral("debitSum"), formatted(debit.at(period), currencyCode));
            item.insert(QStringLiteral("revenueTitle"),
                        QStringLiteral("%1 %2").arg(m_texts.profit, formatted(revenue, currencyCode)));
            items.append(item);
        }
    }
    // With no dated document the chart has no labels and no items, and it takes the months title.
    chart.insert(QStringLiteral("title"), byYears ? m_texts.years : m_texts.months);
    chart.insert(QStringLiteral("labels"), labels);
    chart.insert(QStringLiteral("items"), items);
    return chart;
}

QJsonObject DashboardCalculator::section(const DashboardSnapshot &snapshot, bool credit) const
{
    // A document in no sum still has its tax in its own currency; it is neither counted nor ranked.
    QList<const DashboardDocument *> documents, inSums;
    DecimalSum gross, net;
    for (const DashboardDocument &document : snapshot.documents) {
        if (document.credit != credit)
            continue;
        documents.append(&document);
        // Only converted documents are counted and ranked. Every document of this side still adds
        // to gross and net and goes to taxText.
        if (document.notConverted.isEmpty())
            inSums.append(&document);
        gross += document.gross;
        net += document.net;
    }
    const DateRange range = dateRange(documents);
    QJsonObject object;
    object.insert(QStringLiteral("minDate"), shortDate(range.min));
    object.insert(QStringLiteral("maxDate"), shortDate(range.max));
    object.insert(QStringLiteral("gross"), formatted(gross, snapshot.defaultCurrency));
    object.insert(QStringLiteral("net"), formatted(net, snapshot.defaultCurrency));
    object.insert(QStringLiteral("grossValue"), numberOf(gross));
    object.insert(QStringLiteral("netValue"), numberOf(net));
    // Expense tax is summed as income minus expenses: flipped, it reads positive.
    object.insert(QStringLiteral("tax"), taxText(documents, snapshot.defaultCurrency, !credit));
    // The count of converted documents only.
    object.insert(QStringLiteral("count"), inSums.size());
    // The ranking gets this side's whole gross, so the gross of documents it does not rank can
    // show as unassigned.
    object.insert(QStringLiteral("sender"), ranking(inSums, gross, &DashboardDocument::sender, snapshot));
    object.insert(QStringLiteral("category"), ranking(inSums, gross, &DashboardDocument::category, snapshot));
    return object;
}

QJsonArray DashboardCalculator::ranking(const QList<const DashboardDocument *> &documents, const DecimalSum &gross,
                                        quintptr DashboardDocument::*key, const DashboardSnapshot &snapshot) const
{
    // Titles come from senderTitles for the sender key and from categoryTitles for any other key.
    const QHash<quintptr, QString> &titles =
        key == &DashboardDocument::sender ? snapshot.senderTitles : snapshot.categoryTitles;
    struct Entry {
        QString title;
        DecimalSum value;
    };
    // indexOf maps each group to its one entry, and entries are made in the order their groups are
    // first found.
    QHash<quintptr, qsizetype> indexOf;
    QList<Entry> entries;
    for (const DashboardDocument *document : documents) {
        const quintptr group = document->*key;
        // Group 0 means none; such a document's gross is left to the unassigned entry.
        if (!group)
            continue;
        auto it = indexOf.constFind(group);
        if (it == indexOf.cend()) {
            it = indexOf.insert(group, entries.size());
            entries.append({titles.value(group), DecimalSum()});
        }
        entries[*it].value += document->gross;
    }
    // Equal sums keep a fixed order, so an unchanged library gives the same text and the page is left alone.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        // Larger sums come first; equal sums are ordered by title.
        if (const int order = a.value.compare(b.value); order != 0)
            return order > 0;
        return a.title < b.title;
    });
    const auto entryObject = [&snapshot](const QString &title, const DecimalSum &value, const QString &mode = {}) {
        QJsonObject object;
        object.insert(QStringLiteral("title"), title);
        object.insert(QStringLiteral("sum"), formatted(value, snapshot.defaultCurrency));
        object.insert(QStringLiteral("value"), numberOf(value));
        if (!mode.isEmpty())
            object.insert(QStringLiteral("mode"), mode);
        return object;
    };
    QJsonArray list;
    DecimalSum assigned;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // assigned covers every entry, shown or folded into others, so the unassigned check sees
        // them all.
        assigned += entries.at(i).value;
        // A single entry after the first nine is shown itself: an "others" of one would only hide its name.
        if (i < kRankingEntries || entries.size() <= kRankingEntries + 1)
            list.append(entryObject(entries.at(i).title, entries.at(i).value));
    }
    // With kRankingEntries K, K+1 entries are all shown; K+2 entries give the first K and an
    // others entry holding the last two.
    if (entries.size() > kRankingEntries + 1) {
        DecimalSum rest;
        for (qsizetype i = kRankingEntries; i < entries.size(); ++i)
            rest += entries.at(i).value;
        list.append(entryObject(m_texts.others, rest, QStringLiteral("others")));
    }
    // Unassigned is the gross no group took. It is added only when gross is not zero and exceeds
    // assigned.
    if (!gross.isZero() && gross > assigned)
        list.append(entryObject(m_texts.unassigned, gross - assigned, QStringLiteral("unassigned")));
    return list;
}

QString DashboardCalculator::notInSumsText(const QList<const DashboardDocument *> &documents) const
{
    QStringList names;
    for (const DashboardDocument *document : documents) {
        // Only documents left out of the sums are named.
        if (document->notConverted.isEmpty())
            continue;
        // The rest is an ellipsis: the lane has no translations for a counted "more".
        if (names.size() == kNamedNotInSums) {
            // The ellipsis replaces every name after the first kNamedNotInSums, and the loop
            // stops.
            names.append(QStringLiteral("\u2026"));
            break;
        }
        names.append(document->notConverted);
    }
    if (names.isEmpty())
        return {};
    // The template is copied, and its "%@" takes the names joined by commas.
    return QString(m_texts.notInSums).replace(QStringLiteral("%@"), names.join(QStringLiteral(", ")));
}

QString DashboardCalculator::taxText(const QList<const DashboardDocument *> &documents, const QString &libraryCurrency,
                                     bool flipSign) const
{
    // A setting that is no currency code counts as none: it would otherwise reach the page as text of its own.
    const QString defaultCurrency = safeCode(libraryCurrency) == libraryCurrency ? libraryCurrency : QString();
    // Codes in the order they are found; without a default currency every code is a further one.
    QList<QString> codes;
    QHash<QString, DecimalSum> sums;
    for (const DashboardDocument *document : documents) {
        // Zero or NaN tax adds nothing, and its currency gets no line.
        if (document->tax.isZero() || document->tax.isNaN())
            continue;
        const QString code = safeCode(document->currencyCode);
        auto it = sums.find(code);
        if (it == sums.end()) {
            it = sums.insert(code, DecimalSum());
            // The default currency is kept out of codes, because it is written apart and first
            // below.
            if (code != defaultCurrency || defaultCurrency.isEmpty())
                codes.append(code);
        }
        *it += document->credit ? document->tax : -document->tax;
    }
    QString lines;
    for (const QString &code : codes) {
        DecimalSum value = sums.value(code);
        // A currency whose taxes cancel out to zero gets no line.
        if (value.isZero())
            continue;
        if (flipSign)
            value = -value;
        // Each further currency gets a line of its amount and code ending in <br>.
        lines += QStringLiteral("%1 %2<br>").arg(formatted(value, code), code);
    }
    DecimalSum own = defaultCurrency.isEmpty() ? DecimalSum() : sums.value(defaultCurrency);
    if (own.isZero())
        return lines;
    if (flipSign)
        own = -own;
    const QString ownText = formatted(own, defaultCurrency);
    // The default currency alone gives the bare amount without its code. With other lines it comes
    // first with its code. For example, with EUR as default, a EUR tax of 19 alone gives the
    // formatted 19, while adding a USD tax of 5 gives the 19 with "EUR" and then the USD line.
    return lines.isEmpty() ? ownText : QStringLiteral("%1 %2<br>").arg(ownText, defaultCurrency) + lines;
}
