#pragma once
// Reads the text of one document and recognises what bookkeeping needs: the gross amount, the tax by rate,
// the currency, the document date, the IBANs, the links and the addresses. A collection pass runs the finders
// on every page and turns each hit into a found element with its page and box; the value analysis then picks
// gross, tax, currency and date from those elements. One parser serves one document on one thread.

#include "kit/QVDecimal.h"
#include "recognition/QVFoundDate.h"
#include "recognition/QVFoundNumber.h"
#include "recognition/QVFoundTerm.h"
#include "recognition/QVReceiptDocument.h"

#include <QDateTime>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QVReceiptParser {
public:
    // Registers the found elements with the keyed archiver (once per process), as results get archived.
    QVReceiptParser();

    // Inputs, set before work().
    void setDoc(std::shared_ptr<QVReceiptDocument> doc) { m_doc = std::move(doc); }
    void setDefaultCurrency(const QString &code) { m_defaultCurrency = code; }
    // The VAT rates in percent to try, in order: integers, doubles, decimals or number texts.
    void setTaxes(const QVariantList &taxes) { m_taxes = taxes; }
    // Answers whether slashed dates are read month first; asked once per page. Without it the parser reads
    // the user default "DateFormatMDY".
    void setDateFormatMDYReader(std::function<bool()> reader) { m_dateFormatMDY = std::move(reader); }

    // Runs both passes once and answers whether a document was parsed: true whenever a document was set, also
    // one without text (its result holds only the flags); false when none was (the assertion "!!(_doc)" is
    // logged and the result is that of a document without text).
    bool work();

    // The recognition result: exactly its 19 keys, every missing value as the null object.
    QVariantMap result() const;
    QString description() const;

    // The keys of the recognition result, in a fixed order.
    static const QStringList &resultKeys();

    // Outputs.
    bool isOcr() const { return m_ocr; }
    const QString &text() const { return m_text; }
    const std::optional<QVDecimal> &gross() const { return m_gross; }
    const std::optional<QVDecimal> &tax() const { return m_tax; }
    const QVariantList &taxValues() const { return m_taxValues; }
    const QString &currency() const { return m_currency; }
    const QDateTime &date() const { return m_date; }
    const QList<std::shared_ptr<QVFoundDate>> &dates() const { return m_dates; }
    const QList<std::shared_ptr<QVFoundNumber>> &numbers() const { return m_numbers; }
    const QStringList &addresses() const { return m_addresses; }
    const QString &address() const { return m_address; }
    const QStringList &links() const { return m_links; }
    const QVariantList &banks() const { return m_banks; }
    const QList<QVFoundElementPtr> &currencyFindings() const { return m_currencyFindings; }
    const QList<std::shared_ptr<QVFoundTerm>> &termFindings() const { return m_termFindings; }
    const QList<std::shared_ptr<QVFoundTerm>> &termTaxFindings() const { return m_termTaxFindings; }

    // The value analysis (run by work()).
    void analyzeValues();
    std::shared_ptr<QVFoundNumber> analyzeAmountElements();
    void analyzeDateElements(const QDateTime &now = QDateTime::currentDateTime());

    // For tests of the analysis: the collections the collection pass would leave.
    void setCollectedElements(QList<std::shared_ptr<QVFoundNumber>> numbers, QList<std::shared_ptr<QVFoundDate>> dates,
                              QList<QVFoundElementPtr> currencyFindings = {},
                              QList<std::shared_ptr<QVFoundTerm>> termFindings = {}, const QString &pageCurrency = {});

    // A font's weight on the scale 0 to 15 (more than 7 is bold), read from its name.
    static int weightOfFontNamed(const QString &fontName);

private:
    struct PageState;
    void parseElements();
    void fill(QVFoundElement &element, const TextRange &range, const PageState &page) const;
    void consumeRange(const TextRange &range)
    {
        m_ranges.append(range);
        m_rangeIndexReady = false;
    }
    bool isConsumedRange(const TextRange &range) const;

    std::shared_ptr<QVReceiptDocument> m_doc;
    QString m_defaultCurrency;
    QVariantList m_taxes;
    std::function<bool()> m_dateFormatMDY;

    bool m_ocr = false;
    QString m_text;
    bool m_hasText = false;
    std::optional<QVDecimal> m_gross;
    std::optional<QVDecimal> m_tax;
    QVariantList m_taxValues;
    bool m_hasTaxValues = false;
    QString m_currency;
    QDateTime m_date;
    QList<std::shared_ptr<QVFoundDate>> m_dates;
    QList<std::shared_ptr<QVFoundNumber>> m_numbers;
    QStringList m_addresses;
    QString m_address;
    QStringList m_links;
    QVariantList m_banks;
    bool m_collected = false;

    QString m_content;
    QList<TextRange> m_ranges;
    // m_ranges of some length by location, with the largest end so far: built on the first question after a
    // change, so a page's many amounts are each checked in logarithmic time.
    mutable QList<std::pair<TextRange, qsizetype>> m_rangeIndex;
    mutable bool m_rangeIndexReady = false;
    QList<QVFoundElementPtr> m_currencyFindings;
    QList<std::shared_ptr<QVFoundTerm>> m_termFindings;
    QList<std::shared_ptr<QVFoundTerm>> m_termTaxFindings;
    QVariantMap m_factors;
    bool m_letter = false;
    bool m_landscape = false;
};
