#pragma once
// One receipt or invoice of a library: its money values in its own currency with the tax lines by rate, the
// amounts converted into the library currency, the signed amounts (an expense is negative), the texts the
// window shows, and the document's dates, marks, tags, IBAN and reference number.

#include "model/DocumentFigures.h"
#include "model/WorkspaceRelatedEntity.h"

#include "platform/store/QVSortDescriptor.h"

#include <QColor>
#include <QSet>

class BankEntity;
class CategoryEntity;
class FileEntity;
class SenderEntity;
class SourceEntity;
class TagEntity;
class TaxValueEntity;

class DocumentEntity : public WorkspaceRelatedEntity {
public:
    static QString entityName() { return QStringLiteral("DocumentEntity"); }
    static QVFetchRequest fetchRequest() { return QVFetchRequest(entityName()); }

    // Stored amounts; nil is nullopt. Setting gross or the currency of a saved document asks for a fresh
    // exchange rate.
    std::optional<QVDecimal> gross() const { return decimalValue(QStringLiteral("gross")); }
    void setGross(const std::optional<QVDecimal> &gross);
    std::optional<QVDecimal> tax() const { return decimalValue(QStringLiteral("tax")); }
    // Zero is stored as nil; no exchange rate is asked for.
    void setTax(const std::optional<QVDecimal> &tax);
    std::optional<QVDecimal> amount() const { return decimalValue(QStringLiteral("amount")); }
    void setAmount(const std::optional<QVDecimal> &amount) { setDecimalValue(QStringLiteral("amount"), amount); }
    std::optional<QVDecimal> exchangeRate() const { return decimalValue(QStringLiteral("exchangeRate")); }
    void setExchangeRate(const std::optional<QVDecimal> &rate)
    {
        setDecimalValue(QStringLiteral("exchangeRate"), rate);
    }
    QDateTime exchangeRateDate() const { return dateValue(QStringLiteral("exchangeRateDate")); }
    void setExchangeRateDate(const QDateTime &date) { setValue(QStringLiteral("exchangeRateDate"), date); }
    // The stored net is written by import only; reads give the derived net().
    void setStoredNet(const std::optional<QVDecimal> &net) { setDecimalValue(QStringLiteral("net"), net); }

    QString currencyCode() const { return stringValue(QStringLiteral("currencyCode")); }
    // Maps aliases ("euro", "$", "sfr"…), upper-cases and checks against the ISO 4217 codes; nil or an unknown
    // code stores the library currency (nil when there is no library).
    void setCurrencyCode(const QString &code);
    bool credit() const { return flag(QStringLiteral("credit")); }
    void setCredit(bool credit) { setValue(QStringLiteral("credit"), credit); }
    bool isBusy() const { return flag(QStringLiteral("busy")); }
    void setBusy(bool busy) { setValue(QStringLiteral("busy"), busy); }

    // Currency.
    bool isDefaultCurrency() const;
    // The code, or "???" when there is none.
    QString currencyString() const;
    void updateExchangeRate();
    // Stores through setKVOPrimitiveValue, then asks for an exchange rate when the document was saved before,
    // has unsaved changes and is not busy.
    void setExchangeRateRelatedPrimitiveValue(const QVariant &value, const QString &key);
    // Gross for fields that may carry a currency: a decimal, or {"value", "currencyCode"}; anything else
    // clears the gross.
    QVariant grossMagic() const { return value(QStringLiteral("gross")); }
    void setGrossMagic(const QVariant &value);

    // Derived amounts.
    std::optional<QVDecimal> net() const;
    // 1 in the library's currency, else the exchange rate; nil for another currency without one.
    std::optional<QVDecimal> exchangeRateNormalized() const;
    std::optional<QVDecimal> amountNormalized() const;
    std::optional<QVDecimal> netNormalized() const;
    std::optional<QVDecimal> taxNormalized() const;
    std::optional<QVDecimal> signedNumber(const std::optional<QVDecimal> &number) const;
    std::optional<QVDecimal> signedGross() const { return signedNumber(gross()); }
    std::optional<QVDecimal> signedNet() const { return signedNumber(net()); }
    std::optional<QVDecimal> signedTax() const { return signedNumber(tax()); }
    std::optional<QVDecimal> signedAmount() const { return signedNumber(amount()); }
    std::optional<QVDecimal> signedAmountNormalized() const { return signedNumber(amountNormalized()); }
    std::optional<QVDecimal> signedNetNormalized() const { return signedNumber(netNormalized()); }
    std::optional<QVDecimal> signedTaxNormalized() const { return signedNumber(taxNormalized()); }
    bool hasBankPaymentData() const;

    // Tax lines by rate; in the library's currency the tax of the rate converted as the net is.
    std::optional<QVDecimal> taxForRateNormalized(const std::optional<QVDecimal> &rate, bool isSigned = false) const;
    std::optional<QVDecimal> taxForRate(const std::optional<QVDecimal> &rate, bool isSigned = false) const;
    // Changes the lines of the rate without touching the total.
    void setPlainTaxForRate(const std::optional<QVDecimal> &amount, const std::optional<QVDecimal> &rate);
    // Changes the lines of the rate and stores the sum of all lines as the total.
    void setTaxForRate(const std::optional<QVDecimal> &amount, const std::optional<QVDecimal> &rate);
    void removeAllTaxValues();
    QList<TaxValueEntity *> taxValues() const;

    // Texts of the amount transformer in the minor units of the amount's currency (the document's own, the
    // library's for the converted amount); "" for a missing value.
    QString grossString() const { return formatted(gross(), currencyCode()); }
    QString netString() const { return formatted(net(), currencyCode()); }
    QString taxString() const { return formatted(tax(), currencyCode()); }
    QString amountString() const { return formatted(amountNormalized(), defaultCurrencyCode()); }
    QString grossWithCurrencyString() const { return withCurrency(currencyString(), grossString()); }
    QString netWithCurrencyString() const { return withCurrency(currencyString(), netString()); }
    QString taxWithCurrencyString() const { return withCurrency(currencyString(), taxString()); }
    QString amountWithCurrencyString() const;
    QString grossWithAllCurrenciesString() const;
    // The decimal at the key path, signed and formatted as asked; nil for anything but a decimal.
    QVariant numberForKeyPath(const QString &keyPath, bool isSigned, bool withCurrency, bool toString) const;

    // Dates.
    QDateTime date() const { return dateValue(QStringLiteral("date")); }
    void setDate(const QDateTime &date) { setValue(QStringLiteral("date"), date); }
    QDateTime dayDate() const { return date(); }
    // Stores the start of the given day.
    void setDayDate(const QDateTime &date);
    QDateTime paymentDate() const { return dateValue(QStringLiteral("paymentDate")); }
    void setPaymentDate(const QDateTime &date) { setValue(QStringLiteral("paymentDate"), date); }
    // The payment date when the user default "PaymentDateSignificant" is on and the document is paid, else date.
    QDateTime significantDate() const;
    int year() const;
    QString dateString() const;
    QString cellShortDateString() const;

    // Links.
    SenderEntity *sender() const;
    void setSender(SenderEntity *sender);
    CategoryEntity *category() const;
    void setCategory(CategoryEntity *category);
    QList<TagEntity *> tags() const;
    void addTag(TagEntity *tag);
    QList<BankEntity *> banks() const;
    // Any one of the banks, or null.
    BankEntity *bank() const;
    SourceEntity *source() const;
    FileEntity *documentFile() const;
    FileEntity *originalFile() const;

    // Tag titles in the user's order without regard to case, joined by ", ".
    QString tagsString() const;
    QString iban() const { return stringValue(QStringLiteral("countryString")); }
    void setIban(const QString &iban) { setValue(QStringLiteral("countryString"), iban); }
    // The number at the end of the reference ("RE-00042" gives 42, "2018-007b" 7); 0 when there is none.
    qint64 referenceNumber() const;

    // Names of the images the list shows; empty for none.
    QString flagImage() const;
    QString confirmedImage() const;
    QString creditImage() const;

    // The list title: badges ("TAX", "OCR") and then the sender's title or the document's own.
    struct TitleRun {
        QString text;
        QColor foreground; // invalid for plain text
        QColor background;
    };
    QList<TitleRun> attributedTitle() const;

    // The stored amounts and the figures they give (model/DocumentFigures), with the tax lines when asked for.
    DocumentFigures figures(bool withTaxLines = false) const;
    // amountNormalized as the store reads it in a library of that currency: the gross of a document in it, the
    // stored amount of any other (one without a currency among them).
    static QVSortDescriptor::StoredChoice amountNormalizedInStore(const QString &libraryCode);
    static QString dateStringOf(const QDateTime &date);
    static QString tagsStringOf(QStringList titles);

    // The alias table of currency inputs (lower case) to ISO 4217 codes.
    static const QHash<QString, QString> &currencyAliases();

    static constexpr int kDuplicateStatusCode = 333;

    // The document object (DocumentObject), so that toPlistObject and toJSONObject serve documents too.
    QVariantMap toObjectWithTransformer(const ValueConverter &convert) const override;

protected:
    void awakeFromInsert() override;
    std::optional<QVariant> derivedValue(const QString &key) const override;
    const QHash<QString, QStringList> &keyDependencies() const override;

private:
    static QString formatted(const std::optional<QVDecimal> &value);
    static QString formatted(const std::optional<QVDecimal> &value, const QString &currencyCode);
    static QString withCurrency(const QString &code, const QString &amountText);
};
