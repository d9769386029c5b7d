#pragma once
// The dashboard's object: totals, the chart by months or years, and per section (income, expenses) the sums, the
// tax text and the rankings by contact and by category, computed from a snapshot of plain values. Needs no
// widgets and no store, so it runs on the dashboard's lane and headless in the developer tool.

#include "window/dashboard/DashboardSnapshot.h"

#include "kit/DecimalSum.h"

#include <QJsonArray>
#include <QJsonObject>
#include <functional>
#include <optional>

class DashboardCalculator {
public:
    // A ranking keeps this many entries before the rest become one "others" entry.
    static constexpr int kRankingEntries = 9;
    // Documents spanning more days than this are charted by years.
    static constexpr int kMonthChartMaxDays = 399;

    explicit DashboardCalculator(DashboardTexts texts) : m_texts(std::move(texts)) {}

    // The whole object; nothing when `cancelled` answered true on the way.
    std::optional<QJsonObject> calculate(const DashboardSnapshot &snapshot,
                                         const std::function<bool()> &cancelled = {}) const;

    // The tax text of the documents: one line "<tax> <code><br>" per currency with tax (income minus expenses,
    // negated with `flipSign`), the default currency first; only the default currency's tax alone, it is the
    // bare formatted number. Codes that are not three letters A to Z are shown as "???".
    QString taxText(const QList<const DashboardDocument *> &documents, const QString &defaultCurrency,
                    bool flipSign) const;

    // The note naming the documents that no sum counts (their amount has no exchange rate): the first few by
    // name, an ellipsis for the rest; empty when every document is counted.
    QString notInSumsText(const QList<const DashboardDocument *> &documents) const;
    // How many documents the note names before it counts the rest.
    static constexpr int kNamedNotInSums = 5;

    // The amount text of the program's amount fields, every digit of a sum, in the currency's minor units.
    static QString formatted(const DecimalSum &value, const QString &currencyCode);

private:
    QJsonObject section(const DashboardSnapshot &snapshot, bool credit) const;
    QJsonArray ranking(const QList<const DashboardDocument *> &documents, const DecimalSum &gross,
                       quintptr DashboardDocument::*key, const DashboardSnapshot &snapshot) const;
    QJsonObject barChart(const QList<const DashboardDocument *> &documents, const QString &currencyCode) const;

    DashboardTexts m_texts;
};
