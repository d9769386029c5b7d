/*
 * Finds the parts of a receipt in a QVReceiptDocument and ranks them. work() runs three steps in a
 * fixed order. parseElements walks each page with text and collects currency mentions, gross and
 * tax terms, dates, IBANs, links, addresses and amounts, most as found elements carrying page, box
 * and font. analyzeValues builds tax lines from the amounts and the rates in m_taxes and settles
 * gross, tax and currency, taking the best amount from analyzeAmountElements; analyzeDateElements
 * then picks the date. Ranges taken by dates, IBANs and detected links are marked consumed, so no
 * amount is made from them, and result() packs the members into a map under the keys of
 * resultKeys.
 */
#include "recognition/QVReceiptParser.h"

#include "kit/Assert.h"
#include "kit/Coercion.h"
#include "kit/Date.h"
#include "kit/Log.h"
#include "kit/String.h"
#include "platform/defaults/QVUserDefaults.h"
#include "recognition/FindingIndex.h"
#include "recognition/FoundElementArchive.h"
#include "recognition/LookAlikes.h"
#include "recognition/QVDataDetector.h"
#include "recognition/QVPDFPage.h"
#include "recognition/QVReceiptParserAmount.h"
#include "recognition/QVReceiptParserBank.h"
#include "recognition/QVReceiptParserCurrency.h"
#include "recognition/QVReceiptParserDate.h"
#include "recognition/QVReceiptParserTerm.h"
#include "recognition/TaxLine.h"

#include <algorithm>
#include <cmath>

// Per-page facts shared by every finding made on the page; text points into the document's page
// cache.
struct QVReceiptParser::PageState {
    int index = 0;
    const AttributedText *text = nullptr;
    bool letter = false;
    bool landscape = false;
    QRectF pageBox;
};

namespace {

// The amounts the value analysis keeps: two decimal places or more, not negative, no percentage.
bool passesNumberRule(int places, qint64 hundredths, const QVariantMap &features)
{
    // Example: 12.50 read with two places passes, while 12.5 read with one place fails. So does
    // 19.00 followed by " %", since the text after it is stripped before the test.
    if (places < 2 || hundredths < 0)
        return false;
    const QString after = qv::strip(features.value(QStringLiteral("0-stringAfter")).toString());
    return !after.startsWith(QLatin1Char('%'));
}

bool startsWithLink(const QString &lower)
{
    // Expects lowercased input; both callers lowercase the URL first.
    return lower.startsWith(QLatin1String("http:")) || lower.startsWith(QLatin1String("https:")) ||
           lower.startsWith(QLatin1String("www."));
}

} // namespace

const QStringList &QVReceiptParser::resultKeys()
{
    // This order is also the order of the lines in description().
    static const QStringList keys = {
        QStringLiteral("ocr"),       QStringLiteral("letter"),   QStringLiteral("landscape"),
        QStringLiteral("date"),      QStringLiteral("dates"),    QStringLiteral("terms"),
        QStringLiteral("taxTerms"),  QStringLiteral("net"),      QStringLiteral("gross"),
        QStringLiteral("numbers"),   QStringLiteral("currency"), QStringLiteral("currencies"),
        QStringLiteral("taxValues"), QStringLiteral("tax"),      QStringLiteral("links"),
        QStringLiteral("addresses"), QStringLiteral("banks"),    QStringLiteral("text"),
        QStringLiteral("factors")};
    return keys;
}

QVReceiptParser::QVReceiptParser()
{
    qv::registerFoundElementArchiveClasses();
}

int QVReceiptParser::weightOfFontNamed(const QString &fontName)
{
    // Embedded fonts carry a subset prefix ("ABCDEF+Helvetica-Bold"); the style follows the family name.
    const QString name = fontName.mid(fontName.indexOf(QLatin1Char('+')) + 1).toLower();
    // Without a '+' indexOf gives -1 and the whole name is kept; an empty name weighs 0.
    if (name.isEmpty())
        return 0;
    // The order matters: "extrabold" and "semibold" also contain "bold", and "demi" is tested
    // before "bold", so "Helvetica-DemiBold" weighs 8, not 9. Example: "ABCDEF+Helvetica-Bold"
    // becomes "helvetica-bold" and weighs 9.
    if (name.contains(QLatin1String("black")) || name.contains(QLatin1String("heavy")))
        return 11;
    if (name.contains(QLatin1String("extrabold")) || name.contains(QLatin1String("ultrabold")))
        return 10;
    if (name.contains(QLatin1String("semibold")) || name.contains(QLatin1String("demibold")) ||
        name.contains(QLatin1String("demi")))
        return 8;
    // The name is lowercased, so "Arial,B" matches ",b" and weighs 9.
    if (name.contains(QLatin1String("bold")) || name.endsWith(QLatin1String(",b")) ||
        name.endsWith(QLatin1String("-b")))
        return 9;
    if (name.contains(QLatin1String("medium")))
        return 6;
    if (name.contains(QLatin1String("light")) || name.contains(QLatin1String("thin")))
        return 3;
    // A name with none of the markers counts as regular.
    return 5;
}

bool QVReceiptParser::work()
{
    QVAssertMsg(m_doc, QStringLiteral("!!(_doc)"));
    m_text = m_doc ? m_doc->text() : QString();
    m_ocr = m_doc && m_doc->isOCR();
    m_content.clear();
    m_factors.clear();
    // m_hasText gates result(): with it false, every list entry there is null. A null text skips
    // all three steps, and the call answers false only when no document is set.
    m_hasText = !m_text.isNull();
    if (!m_hasText) {
        // A page without any text (a blank scan, a picture only) is an ordinary document: nothing to find.
        if (m_doc)
            QVLogInfo(QStringLiteral("Receipt parser: the document has no text"));
        return static_cast<bool>(m_doc);
    }
    // The order is required: analyzeValues reads the amounts and the currency and term findings
    // that parseElements collected, and analyzeDateElements ranks the dates it collected.
    parseElements();
    analyzeValues();
    analyzeDateElements();
    return true;
}

void QVReceiptParser::fill(QVFoundElement &element, const TextRange &range, const PageState &page) const
{
    // The font is the one at the range's first character. String and box are read from the page's
    // own text, even when the finding was made in a normalized copy of it.
    const TextFont *font = page.text->fontAt(range.location);
    element.string = page.text->string.mid(range.location, range.length);
    element.ocr = m_ocr;
    element.letter = page.letter;
    element.landscape = page.landscape;
    element.page = page.index;
    element.bbox = page.text->boundsForRange(range);
    element.range = range;
    // OCR text has no real fonts; for PDF text the weight comes from the font's name.
    element.weightOfFont = (font && !m_ocr) ? weightOfFontNamed(font->name) : 0;
    // Weights 8 to 11 count as bold; OCR text never does, since its weight is 0.
    element.bold = element.weightOfFont > 7;
    // A missing font or a non-finite point size is stored as 0.
    element.fontSize = font && std::isfinite(font->pointSize) ? font->pointSize : 0;
    element.pageBox = page.pageBox;
}

bool QVReceiptParser::isConsumedRange(const TextRange &range) const
{
    // Empty ranges never overlap anything; consumed ranges of length 0 are left out of the index
    // for the same reason.
    if (range.length <= 0)
        return false;
    // Built on the first query after m_ranges was reset. Each entry pairs a range, sorted by
    // start, with the furthest end of it and every range before it, so one binary search answers
    // the overlap.
    if (!m_rangeIndexReady) {
        m_rangeIndexReady = true;
        m_rangeIndex.clear();
        for (const TextRange &r : std::as_const(m_ranges))
            if (r.length > 0)
                m_rangeIndex.append({r, 0});
        std::sort(m_rangeIndex.begin(), m_rangeIndex.end(),
                  [](const auto &a, const auto &b) { return a.first.location < b.first.location; });
        qsizetype furthest = std::numeric_limits<qsizetype>::min();
        for (auto &entry : m_rangeIndex)
            entry.second = furthest = std::max(furthest, entry.first.end());
    }
    // The last consumed range starting before this one ends; one of it or those before it reaching past this
    // one's start overlaps it.
    const auto after = std::lower_bound(m_rangeIndex.cbegin(), m_rangeIndex.cend(), range.end(),
                                        [](const auto &entry, qsizetype end) { return entry.first.location < end; });
    // Example: with [10,15) and [20,22) consumed, the query [14,18) stops at the range starting at
    // 20. The one before it reaches 15 > 14, so the query is consumed; [15,18) only touches and is
    // not.
    return after != m_rangeIndex.cbegin() && std::prev(after)->second > range.location;
}

void QVReceiptParser::parseElements()
{
    // Dates, numbers, banks, links and addresses are gathered in locals across all pages and
    // stored only at the end; the currency and term lists go straight into the members cleared
    // here.
    QList<std::shared_ptr<QVFoundDate>> dates;
    QStringList addresses;
    QStringList links;
    QList<std::shared_ptr<QVFoundNumber>> numbers;
    QVariantList banks;
    m_ranges.clear();
    m_rangeIndexReady = false;
    m_currencyFindings.clear();
    m_termFindings.clear();
    m_termTaxFindings.clear();
    // Marks the lists as collected, so result() reports them even when they stay empty.
    m_collected = true;

    for (int i = 0; i < m_doc->pageCount(); ++i) {
        const AttributedText *attributed = m_doc->attributedStringForPage(i);
        // A page without text adds nothing, not even to m_content.
        if (!attributed || attributed->isEmpty())
            continue;
        const QString &pageText = attributed->string;
        // Page texts are appended with no separator, unlike the document's text(), which joins
        // them with line feeds; result() prefers this one.
        m_content += pageText;
        PageState page;
        page.index = i;
        page.text = attributed;
        // The flags need the media box only, not the page's model of lines and rows.
        page.pageBox = m_doc->mediaBoxForPage(i);
        page.letter = QVPDFPage::isLetterMediaBox(page.pageBox);
        page.landscape = QVPDFPage::isLandscapeMediaBox(page.pageBox);
        // Once any page is letter or landscape, the whole document counts so.
        m_letter = m_letter || page.letter;
        m_landscape = m_landscape || page.landscape;
        m_ranges.clear(); // a consumed range counts only on its own page
        m_rangeIndexReady = false;
        QVAssertMsg(!m_defaultCurrency.isNull(), QStringLiteral("!!(self.defaultCurrency)"));

        // Currencies.
        QVReceiptParserCurrency currencyFinder;
        currencyFinder.findInText(pageText, m_ocr, m_defaultCurrency,
                                  [&](const QString &, const TextRange &range, const QString &code) {
                                      auto element = std::make_shared<QVFoundElement>();
                                      fill(*element, range, page);
                                      element->key = code;
                                      m_currencyFindings.append(element);
                                  });
        // Overwritten for each page with text, so the last such page's currency stands until
        // analyzeValues decides.
        m_currency = currencyFinder.currencyCode();

        // Gross and tax terms.
        const auto termCollector = [&](QList<std::shared_ptr<QVFoundTerm>> &into) {
            // Each collector appends to the list it was made for; the key comes from the term's
            // info map.
            return [&, target = &into](const QString &, const TextRange &range, const QVariantMap &info) {
                auto term = std::make_shared<QVFoundTerm>();
                fill(*term, range, page);
                term->key = info.value(QStringLiteral("key")).toString();
                term->termInfo = info;
                target->append(term);
            };
        };
        QVReceiptParserTerm().findInText(pageText, m_ocr, termCollector(m_termFindings));
        QVReceiptParserTerm().findTaxTermsInText(pageText, m_ocr, termCollector(m_termTaxFindings));

        // Dates.
        QString dateText = pageText;
        // For OCR text a copy is normalized with normalizeLike toward the apostrophe, hyphen and
        // period; the copy is used only for finding dates.
        if (m_ocr) {
            qv::normalizeLike(dateText, QStringLiteral("'"));
            qv::normalizeLike(dateText, QStringLiteral("-"));
            qv::normalizeLike(dateText, QStringLiteral("."));
        }
        // An injected m_dateFormatMDY wins over the user default, so the day-month order can be
        // set without touching user defaults.
        const bool modeUSA = m_dateFormatMDY
                                 ? m_dateFormatMDY()
                                 : QVUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("DateFormatMDY"));
        QVReceiptParserDate().findDatesInText(dateText, modeUSA,
                                              [&](const QString &text, const TextRange &range, const QDateTime &date) {
                                                  auto found = std::make_shared<QVFoundDate>();
                                                  fill(*found, range, page);
                                                  found->date = date;
                                                  found->dateString = text.mid(range.location, range.length);
                                                  dates.append(found);
                                                  // Consuming the date's range keeps its day and month
                                                  // digits from also becoming an amount on this page.
                                                  consumeRange(range);
                                              });

        // IBANs.
        const QVariantList pageBanks = QVReceiptParserBank().findBankInfoInText(pageText);
        for (const QVariant &bank : pageBanks) {
            banks.append(bank);
            // An IBAN's range travels as a string in its map and is parsed back to be consumed.
            consumeRange(TextRange::fromString(bank.toMap().value(QStringLiteral("range")).toString()));
        }

        // Link annotations.
        for (const QString &url : m_doc->linkURLsForPage(i)) {
            const QString lower = url.toLower();
            if (startsWithLink(lower))
                links.append(lower);
        }

        // Detected dates, links and addresses.
        const bool noDatesYet = dates.isEmpty();
        const QList<QVDataDetector::Match> detected = QVDataDetector().matchesInString(pageText);
        for (const QVDataDetector::Match &match : detected) {
            switch (match.kind) {
            case QVDataDetector::Kind::Date:
                if (noDatesYet) {
                    auto found = std::make_shared<QVFoundDate>();
                    fill(*found, match.range, page);
                    found->date = match.date;
                    found->dateString = pageText.mid(match.range.location, match.range.length);
                    dates.append(found);
                    consumeRange(match.range);
                }
                break;
            case QVDataDetector::Kind::Link: {
                const QString lower = match.link.toLower();
                if (startsWithLink(lower)) {
                    links.append(lower);
                    consumeRange(match.range);
                }
                break;
            }
            case QVDataDetector::Kind::Address: {
                const QString text = QVDataDetector::addressDescription(match.addressComponents);
                addresses.append(text);
                // Only the first address while none is set becomes m_address; later ones are only
                // listed.
                if (m_address.isNull())
                    m_address = text;
                break;
            }
            }
        }

        // Amounts.
        QString amountText = pageText;
        // Only apostrophe and hyphen look-alikes are normalized for amounts; the period is left as
        // it is.
        if (m_ocr) {
            qv::normalizeLike(amountText, QStringLiteral("'"));
            qv::normalizeLike(amountText, QStringLiteral("-"));
        }
        // Amounts are searched after every consuming step on the page, so the range index built on
        // the first query sees all of this page's consumed ranges.
        QVReceiptParserAmount().findAmountInText(amountText, [&](const QString &text, const TextRange &range,
                                                                 qint64 hundredths, int places,
                                                                 const QVariantMap &features) {
            // Those the analysis drops are not made at all.
            if (!passesNumberRule(places, hundredths, features) || isConsumedRange(range))
                return;
            auto number = std::make_shared<QVFoundNumber>(hundredths, places);
            fill(*number, range, page);
            number->numberString = text.mid(range.location, range.length);
            number->features = features;
            number->hasFeatures = true;
            numbers.append(number);
        });
    }

    // The members are replaced only here; findings of earlier pages reach them through the locals.
    m_banks = banks;
    m_numbers = numbers;
    m_dates = dates;
    m_addresses = addresses;
    m_links = links;
}

QVariantMap QVReceiptParser::result() const
{
    // Absent values are stored as the null object rather than left out, so the map holds every key
    // of resultKeys.
    const QVariant null = qv::nullObject();
    const auto elements = [](const auto &list) {
        QVariantList out;
        out.reserve(list.size());
        for (const auto &element : list)
            out.append(qv::variantWithFoundElement(element));
        return out;
    };
    const auto decimal = [&](const std::optional<QVDecimal> &value) {
        return value && !value->isNaN() ? QVariant::fromValue(*value) : null;
    };
    // Lists appear only when there was text and findings were collected, by parseElements or
    // setCollectedElements; otherwise each is null.
    const bool collected = m_hasText && m_collected;

    QVariantMap result;
    result.insert(QStringLiteral("ocr"), m_ocr);
    result.insert(QStringLiteral("letter"), m_letter);
    result.insert(QStringLiteral("landscape"), m_landscape);
    result.insert(QStringLiteral("date"), m_date.isValid() ? QVariant(m_date) : null);
    result.insert(QStringLiteral("dates"), collected ? QVariant(elements(m_dates)) : null);
    result.insert(QStringLiteral("terms"), collected ? QVariant(elements(m_termFindings)) : null);
    result.insert(QStringLiteral("taxTerms"), collected ? QVariant(elements(m_termTaxFindings)) : null);
    // net is always null.
    result.insert(QStringLiteral("net"), null);
    result.insert(QStringLiteral("gross"), decimal(m_gross));
    result.insert(QStringLiteral("numbers"), collected ? QVariant(elements(m_numbers)) : null);
    result.insert(QStringLiteral("currency"), m_currency.isEmpty() ? null : QVariant(m_currency));
    result.insert(QStringLiteral("currencies"), collected ? QVariant(elements(m_currencyFindings)) : null);
    // taxValues is set once analyzeValues ran, even as an empty list.
    result.insert(QStringLiteral("taxValues"), m_hasTaxValues ? QVariant(m_taxValues) : null);
    result.insert(QStringLiteral("tax"), decimal(m_tax));
    result.insert(QStringLiteral("links"), collected ? QVariant(m_links) : null);
    result.insert(QStringLiteral("addresses"), collected ? QVariant(m_addresses) : null);
    result.insert(QStringLiteral("banks"), collected ? QVariant(m_banks) : null);
    // Example: pages "Total" and "9.99" give "Total9.99" here, while m_text holds them with a line
    // feed between.
    result.insert(QStringLiteral("text"), !m_content.isEmpty() ? QVariant(m_content)
                                          : !m_text.isNull()   ? QVariant(m_text)
                                                               : null);
    result.insert(QStringLiteral("factors"), m_factors);
    return result;
}

QString QVReceiptParser::description() const
{
    QStringList lines;
    const QVariantMap map = result();
    // One line per key, in resultKeys order, each value shown through QVariant::toString.
    for (const QString &key : resultKeys())
        lines.append(QStringLiteral("    %1 = %2;").arg(key, map.value(key).toString()));
    return QStringLiteral("<%1:\n%2>").arg(QStringLiteral("QVReceiptParser"), lines.join(QLatin1Char('\n')));
}

void QVReceiptParser::setCollectedElements(QList<std::shared_ptr<QVFoundNumber>> numbers,
                                           QList<std::shared_ptr<QVFoundDate>> dates,
                                           QList<QVFoundElementPtr> currencyFindings,
                                           QList<std::shared_ptr<QVFoundTerm>> termFindings,
                                           const QString &pageCurrency)
{
    // Findings made elsewhere replace the parsed ones, and links, addresses, banks and tax terms
    // are left as they are. Setting text and collection true makes result() list them.
    m_numbers = std::move(numbers);
    m_dates = std::move(dates);
    m_currencyFindings = std::move(currencyFindings);
    m_termFindings = std::move(termFindings);
    m_currency = pageCurrency;
    m_hasText = true;
    m_collected = true;
}

// ---------------------------------------------------------------- value analysis

namespace {

// Distances measured between amounts and currency or term findings for one document; beyond it the remaining
// amounts keep no currency or term of their own. A real receipt needs a few thousand.
constexpr qint64 kMaximumDistanceChecks = 20'000'000;

bool passesNumberRule(const QVFoundNumber &number)
{
    return passesNumberRule(number.decimalPlaces, number.integerValue(), number.features);
}

// Stricter than the number rule: exactly two places and above zero. So 0.00 and 12.500 are no
// candidates, though both stay among the numbers.
bool passesCandidateRule(const QVFoundNumber &number)
{
    const QString after = qv::strip(number.features.value(QStringLiteral("0-stringAfter")).toString());
    return number.decimalPlaces == 2 && number.integerValue() > 0 && !after.startsWith(QLatin1Char('%'));
}

} // namespace

void QVReceiptParser::analyzeValues()
{
    // Numbers supplied through setCollectedElements arrive unfiltered, so the number rule is
    // applied again here.
    QList<std::shared_ptr<QVFoundNumber>> kept;
    for (const auto &number : std::as_const(m_numbers))
        if (passesNumberRule(*number))
            kept.append(number);
    m_numbers = kept;

    QList<QVDecimal> rates;
    for (const QVariant &tax : std::as_const(m_taxes))
        rates.append(TaxLine::decimalNumber(tax));
    QList<QVDecimal> values;
    for (const auto &number : std::as_const(m_numbers))
        values.append(number->decimalNumber());

    // Each amount is tried with every rate, and TaxLine tests the line against the set of all
    // amounts; the work grows with amounts times rates.
    const QSet<QVDecimal> valueSet(values.begin(), values.end());
    QList<TaxLine> lines;
    QSet<QString> lineKeys; // net, gross and tax of the kept lines: the test for an equal line
    for (const QVDecimal &value : std::as_const(values)) {
        for (const QVDecimal &rate : std::as_const(rates)) {
            TaxLine line;
            line.value = value;
            if (!line.testAgainstValueSet(valueSet, rate))
                continue;
            // Lines equal in net, gross and tax are kept once: the first one tried.
            const QString key = line.net->toString() + QLatin1Char('/') + line.gross->toString() + QLatin1Char('/') +
                                line.amount->toString();
            if (!lineKeys.contains(key)) {
                lineKeys.insert(key);
                lines.append(line);
            }
        }
    }

    // Every line of the highest weight counts. With weights 2, 2 and 1, the two lines of weight 2
    // sum their tax and gross.
    int highestWeight = 0;
    for (const TaxLine &line : std::as_const(lines))
        highestWeight = std::max(highestWeight, line.weight);
    QList<TaxLine> best;
    QVDecimal taxSum, grossSum;
    for (const TaxLine &line : std::as_const(lines)) {
        if (line.weight >= highestWeight) {
            best.append(line);
            taxSum += *line.amount;
            grossSum += *line.gross;
        }
    }
    m_tax = taxSum;
    m_gross = grossSum;

    // The top-ranked candidate amount, or null when no number passes the candidate rule.
    const std::shared_ptr<QVFoundNumber> bestAmount = analyzeAmountElements();

    // Currency order: the best amount's nearest currency, then the last page's finding, then the
    // default.
    if (bestAmount && !bestAmount->currencyCode.isEmpty())
        m_currency = bestAmount->currencyCode;
    else if (m_currency.isEmpty())
        m_currency = m_defaultCurrency;

    if (bestAmount) {
        // The summed gross stands when the best amount equals it or some line weighs more than 1.
        // It also needs lines to exist, a sum that is not zero, and a sum that is itself one of
        // the amounts found; a sum of two lines that no single amount shows is replaced.
        const bool grossStands = (bestAmount->decimalNumber() == *m_gross || highestWeight > 1) && !lines.isEmpty() &&
                                 !m_gross->isZero() && valueSet.contains(*m_gross);
        if (!grossStands) {
            // Example: lines summed to a gross of 200.00, but the best amount is 119.00. Since 200
            // > 119, the tax is dropped, and a line whose gross is 119.00 supplies its tax and
            // becomes the only best line. With a best amount above the old gross and no matching
            // line, the summed tax stays.
            const QVDecimal newGross = bestAmount->decimalNumber();
            // Compared in single precision: sums that differ below its resolution count as equal here.
            if (m_gross->toString().toFloat() > newGross.toString().toFloat())
                m_tax.reset();
            m_gross = newGross;
            if (!bestAmount->currencyCode.isEmpty())
                m_currency = bestAmount->currencyCode;
            for (const TaxLine &line : std::as_const(lines)) {
                if (line.gross && *line.gross == newGross) {
                    m_tax = line.amount;
                    best = {line};
                    break;
                }
            }
        }
    }

    m_taxValues.clear();
    // Per rate, the tax of the best lines with that percentage is summed. A zero or NaN sum adds
    // no pair, and a rate listed twice in m_taxes gives its pair twice.
    for (const QVDecimal &rate : std::as_const(rates)) {
        QVDecimal sum;
        for (const TaxLine &line : std::as_const(best))
            if (line.percentage && *line.percentage == rate)
                sum += *line.amount;
        if (!sum.isZero() && !sum.isNaN())
            m_taxValues.append(QVariant(QVariantList{QVariant::fromValue(rate), QVariant::fromValue(sum)}));
    }
    m_hasTaxValues = true;
}

std::shared_ptr<QVFoundNumber> QVReceiptParser::analyzeAmountElements()
{
    // Measured over all kept numbers, not only candidates, so rightness is relative to the
    // furthest amount on any page.
    double largestRight = 0;
    for (const auto &number : std::as_const(m_numbers)) {
        largestRight = std::max(largestRight, number->bbox.x() + number->bbox.width());
        number->hasFeatures = true;
    }

    QList<std::shared_ptr<QVFoundNumber>> candidates;
    for (const auto &number : std::as_const(m_numbers))
        if (passesCandidateRule(*number))
            candidates.append(number);

    // Only findings on a candidate's line or in its column have a distance to it. The line is looked through
    // first; the column then only as far as could still beat the best so far. The budget bounds what a page
    // crowded with amounts and mentions can cost. Ties go as in a walk through the findings in their order:
    // the first currency, and the last term of the longest key.
    const auto indexOf = [](const auto &findings) {
        QList<QRectF> boxes;
        QList<int> pages;
        boxes.reserve(findings.size());
        pages.reserve(findings.size());
        for (const auto &finding : findings) {
            boxes.append(finding->bbox);
            pages.append(finding->page);
        }
        return FindingIndex(boxes, pages);
    };
    const FindingIndex currencyIndex = indexOf(m_currencyFindings);
    const FindingIndex termIndex = indexOf(m_termFindings);
    qint64 budget = kMaximumDistanceChecks;
    bool overBudget = false;
    // Points of page height within which a finding may still have a distance of `distance` or less.
    const auto reachOf = [](double distance, const QRectF &pageBox) {
        // A distance of 1 or more, a NaN distance or a page without height gives no bound.
        // Example: 0.05 on a page 842 points high allows about 42.1 points.
        if (!(distance < 1) || !(pageBox.height() > 0))
            return FindingIndex::kAnyReach;
        // The slight widening keeps a finding lying exactly at the bound from being lost to
        // rounding.
        return std::max(0.0, distance) * pageBox.height() * (1 + 1e-9) + 1e-6;
    };

    // Looks through the column in windows growing from the candidate until the best so far could not be beaten
    // from further away (`needed`: the reach that could still beat it), or the column is done.
    const auto searchColumn = [](const FindingIndex &index, const QVFoundNumber &candidate, const auto &consider,
                                 const auto &needed) {
        // The first window is four box heights, at least one point: a box 10 high looks 40, then
        // 160, 640 and so on. Once needed() gives a bound, one window of exactly that reach ends
        // the search, since the bound only shrinks as the best improves.
        double reach = std::max(4.0 * candidate.bbox.height(), 1.0);
        for (;;) {
            const double want = needed();
            if (want < FindingIndex::kAnyReach)
                reach = want;
            const bool complete = index.forEachInColumn(candidate.page, candidate.bbox, reach, consider);
            if (complete || needed() <= reach)
                return;
            reach *= 4;
        }
    };

    for (const auto &candidate : std::as_const(candidates)) {
        // Checked once per candidate: the candidate that crosses the budget still finishes. Every
        // later one gets no currency or term from the search and is ranked on font and position
        // alone.
        if (!overBudget && budget < 0) {
            overBudget = true;
            QVLogWarn(QStringLiteral("Recognition: too many amounts and mentions to relate; the rest stand alone"));
        }

        // Nearest currency mention on the candidate's line or in its column.
        double bestDistance = 0;
        int nearest = -1;
        const auto considerCurrency = [&](int index) {
            --budget;
            const QVFoundElementPtr &finding = m_currencyFindings.at(index);
            if (finding->page != candidate->page)
                return;
            const double distance = finding->normalizedDistanceToRect(candidate->bbox);
            // Negative distances are skipped.
            if (distance < 0)
                return;
            // Ties go to the lower index, so a finding met again in a wider window leaves the
            // choice unchanged.
            if (nearest < 0 || distance < bestDistance || (distance == bestDistance && index < nearest)) {
                nearest = index;
                bestDistance = distance;
            }
        };
        if (!overBudget) {
            currencyIndex.forEachOnLine(candidate->page, candidate->bbox, considerCurrency);
            searchColumn(currencyIndex, *candidate, considerCurrency, [&] {
                return nearest < 0 ? FindingIndex::kAnyReach : reachOf(bestDistance, candidate->pageBox);
            });
        }
        // When no currency is found, currencyCode keeps whatever it held.
        if (nearest >= 0)
            candidate->currencyCode = m_currencyFindings.at(nearest)->key;

        // Nearest gross term: recorded only, it does not change the ranking.
        std::shared_ptr<QVFoundTerm> term;
        int termIndexFound = -1;
        double termSum = 0;
        const auto considerTerm = [&](int index) {
            --budget;
            const auto &finding = m_termFindings.at(index);
            if (finding->page != candidate->page)
                return;
            // The 0.1 added lets a distance of 0 still give a positive sum; a distance of -0.1 or
            // below, or NaN, is skipped.
            const double sum = finding->normalizedDistanceToRect(candidate->bbox) + 0.1;
            if (!(sum > 0))
                return;
            // Ties prefer the longer key, then the later index; a finding met again leaves the
            // choice as it was.
            if (!term || sum < termSum ||
                (sum == termSum && (finding->key.size() > term->key.size() ||
                                    (finding->key.size() == term->key.size() && index > termIndexFound)))) {
                term = finding;
                termIndexFound = index;
                termSum = sum;
            }
        };
        if (!overBudget) {
            termIndex.forEachOnLine(candidate->page, candidate->bbox, considerTerm);
            // termSum less 0.1 turns the held sum back into a distance for the reach.
            searchColumn(termIndex, *candidate, considerTerm,
                         [&] { return term ? reachOf(termSum - 0.1, candidate->pageBox) : FindingIndex::kAnyReach; });
        }
        if (term) {
            const double weight = qv::toDouble(term->termInfo.value(QStringLiteral("weight")));
            // Example: a sum of 0.3 with a term weight of 2 gives a grossFactor of 0.15; a weight
            // of 0 gives 0.
            const double factor = weight != 0 ? termSum / weight : 0;
            candidate->grossFactor = std::isfinite(factor) ? factor : 0;
            candidate->features.insert(QStringLiteral("1-term"), QString(term->string));
        }

        // Sort weight: font size, boldness (not for OCR text) and how far right the amount ends.
        double weight = 0;
        if (!candidate->isOcr()) {
            weight += candidate->validateFeature(QStringLiteral("fontSize"), candidate->fontSize, 1.0);
            weight += candidate->validateFeature(QStringLiteral("fontBold"), candidate->bold ? 1 : 0, 1.1);
        }
        // Without any box there is no position to weigh; the amounts alone then decide (a weight of 0 for
        // all keeps NaN out of the ranking).
        if (largestRight > 0) {
            const double right = candidate->bbox.x() + candidate->bbox.width();
            // Rounded up to thirds: an amount ending at 300 points when the furthest ends at 600
            // gives ceil(1.5) / 3 = 0.667, and one at the far edge gives 1.
            const double rightness = std::ceil(right / largestRight * 3) / 3;
            weight += candidate->validateFeature(QStringLiteral("rightness"), rightness, 0.1);
        } else {
            // Recorded as a feature of 0. The reset drops the font parts too, so every candidate
            // weighs 0 and the sort falls to the amounts.
            candidate->validateFeature(QStringLiteral("rightness"), 0, 0.1);
            weight = 0;
        }
        // A non-finite weight is stored as 0, so the sort's comparisons stay ordered.
        candidate->sortWeight = std::isfinite(weight) ? weight : 0;
        candidate->features.insert(QStringLiteral("0-sortWeight"), candidate->sortWeight);
        candidate->features.insert(QStringLiteral("0-decimalPlaces"), candidate->decimalPlaces);
        candidate->features.insert(QStringLiteral("0-number"), candidate->decimalNumber().toString());
        candidate->features.insert(QStringLiteral("0-currencyCode"), candidate->currencyCode);
    }

    // Descending weight, then the larger amount; equal ones keep the order of m_numbers. Example:
    // two weights of 2.1 with 9.99 and 19.99 rank 19.99 first.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto &a, const auto &b) {
        if (a->sortWeight != b->sortWeight)
            return a->sortWeight > b->sortWeight;
        return a->integerValue() > b->integerValue();
    });
    return candidates.isEmpty() ? nullptr : candidates.first();
}

void QVReceiptParser::analyzeDateElements(const QDateTime &now)
{
    // Highest sortWeight first; equal weights keep the order the dates were found in.
    std::stable_sort(m_dates.begin(), m_dates.end(),
                     [](const auto &a, const auto &b) { return a->sortWeight() > b->sortWeight(); });
    m_date = QDateTime();
    for (const auto &found : std::as_const(m_dates)) {
        const int days = qv::daysSince(found->date, now);
        // The first date whose daysSince value lies from -7299 to 0 is taken. With none, m_date
        // stays invalid and result() gives null.
        if (days <= 0 && days >= -7299) {
            m_date = found->date;
            break;
        }
    }
}
