// Transfers: the reason texts, the addresses handed to banking applications, the banking script and the SEPA
// file, with hostile names and IBANs. The files are checked against the pain.001.001.09 schema of the fixtures.

#include "EntityTestStore.h"

#include "model/DocumentEntity.h"
#include "model/PaymentReason.h"
#include "model/PaymentRequest.h"
#include "model/SenderEntity.h"
#include "model/SepaCreditTransfer.h"

#include "kit/String.h"

#include "tests/support/TestSupport.h"

#include <QStandardPaths>
#include <QTemporaryDir>

using namespace entitytest;

namespace {
// Creditor IBAN of the fixtures and of the test documents; the refusal cases alter one of its
// check digits, so it must stay a valid IBAN for the accepted cases to pass.
const QString kIBAN = QStringLiteral("DE89370400440532013000");
// Debtor IBAN of the transfer and the sender's IBAN in the payable test, kept distinct from kIBAN
// so that a test can tell which of the two was chosen.
const QString kOtherIBAN = QStringLiteral("GB82WEST12345698765432");

// The query of an address as pairs, each part percent-decoded.
QList<QPair<QString, QString>> decodedQuery(const QUrl &url)
{
    // Pairs keep the order of the address, so tests can check each key by its position.
    QList<QPair<QString, QString>> pairs;
    // Splitting the fully encoded text at '?' and '&' only works if every '?', '&' and '=' inside
    // a value is percent-encoded; that is exactly what the address tests rely on.
    const QByteArray query = url.toEncoded(QUrl::FullyEncoded).split('?').value(1);
    for (const QByteArray &part : query.split('&')) {
        const qsizetype equals = part.indexOf('=');
        pairs.append({QUrl::fromPercentEncoding(part.left(equals)), QUrl::fromPercentEncoding(part.mid(equals + 1))});
    }
    return pairs;
}

// xmllint's verdict on the text against the fixture schema; empty when valid.
QString schemaProblems(const QString &xml)
{
    // The directory and the written file are removed when the function returns, so the file exists
    // only while xmllint runs.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("transfer.xml"));
    QVError error;
    // A failed write returns the error text, which is never empty here, so the caller's
    // expectation of an empty result fails.
    if (!SepaCreditTransfer::write(xml, path, &error))
        return error.toString();
    int status = -1;
    // The paths reach the shell as the positional parameters $1 and $2, with "sh" as $0, so blanks
    // or quotes in a path are never read as shell syntax; 2>&1 brings xmllint's messages back in
    // the output.
    const QByteArray out = testsupport::runCommand(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("xmllint --noout --schema \"$1\" \"$2\" 2>&1"), QStringLiteral("sh"),
         testsupport::fixturePath(QStringLiteral("banking/pain.001.001.09.xsd")), path},
        &status);
    // Exit status 0 means the file matched the schema.
    return status == 0 ? QString() : QString::fromUtf8(out);
}

// A transfer that is accepted as it is; each case changes one or two fields, and the fixed time
// and the amount 12.3 make the date and the written amount 12.30 checkable as text.
SepaCreditTransfer::Transfer transfer()
{
    SepaCreditTransfer::Transfer t;
    t.creditorName = QStringLiteral("Stadtwerke");
    t.creditorIBAN = kIBAN;
    t.debtorName = QStringLiteral("Jane Doe");
    t.debtorIBAN = kOtherIBAN;
    t.amount = QVDecimal::fromString(u"12.3");
    t.currency = QStringLiteral("EUR");
    t.reason = QStringLiteral("Invoice 42");
    // An EUR library currency selects the EU template; CHF selects the Swiss one, as the refusal
    // cases show.
    t.libraryCurrency = QStringLiteral("EUR");
    t.now = QDateTime(QDate(2024, 3, 5), QTime(10, 11, 12));
    return t;
}
} // namespace

// Each character outside the set becomes one blank, so "§§" gives two blanks, while some letters
// are spelled out (Æ to AE, ẞ to SS) and others, like ź, are blanked; CR LF and a lone CR both
// become LF.
TEST(PaymentReasonTest, NormalizeReplacesCharactersOutsideTheSet)
{
    struct Case {
        const char *name;
        QString input;
        // nullopt when nothing but blanks would remain.
        std::optional<QString> output;
    };
    const QList<Case> cases{
        {"allowed as they are", QStringLiteral("RE-42/2024: 12,30 (ok?) & <a>"),
         QStringLiteral("RE-42/2024: 12,30 (ok?) & <a>")},
        {"accents in either case", QStringLiteral("Café ÉTÉ Straße"), QStringLiteral("Café ÉTÉ Straße")},
        {"others blanked, not collapsed", QStringLiteral("a€b§§c"), QStringLiteral("a b  c")},
        {"letters without an accent spelled out", QStringLiteral("Ærø Łódź GROẞ"), QStringLiteral("AEro Lód  GROSS")},
        {"line ends kept", QStringLiteral("one\r\ntwo\rthree"), QStringLiteral("one\ntwo\nthree")},
        {"nothing allowed", QStringLiteral("€§©"), std::nullopt},
        {"only blanks", QStringLiteral("  \n "), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PaymentReason::normalizeReason(c.input), c.output) << c.name;
}

// Lines are cut into pieces of 35 characters and the result is padded to four entries; a piece of
// one character is dropped, both at the end of a cut line and as a line of its own.
TEST(PaymentReasonTest, SplitIntoLinesOf35)
{
    // Fifty characters give a piece of 35 and one of 15, so the first line fills two of the four
    // entries.
    const QString fifty(50, QLatin1Char('a')), ten(10, QLatin1Char('b'));
    struct Case {
        const char *name;
        QString input;
        QStringList lines;
    };
    // The empty input still gives four empty entries, and five short lines give five, so the
    // result is not always four long.
    const QList<Case> cases{
        {"empty", QString(), QStringList(4)},
        {"50, 10 and 1 characters",
         fifty + QLatin1Char('\n') + ten + QStringLiteral("\nc"),
         {fifty.left(35), fifty.mid(35), ten, QString()}},
        {"a rest of one character is dropped",
         QString(36, QLatin1Char('x')),
         {QString(35, QLatin1Char('x')), QString(), QString(), QString()}},
        {"more than four pieces, cut at 140",
         QString(200, QLatin1Char('y')),
         {QString(35, QLatin1Char('y')), QString(35, QLatin1Char('y')), QString(35, QLatin1Char('y')),
          QString(35, QLatin1Char('y'))}},
        {"five lines give five entries",
         QStringLiteral("l1\nl2\nl3\nl4\nl5"),
         {QStringLiteral("l1"), QStringLiteral("l2"), QStringLiteral("l3"), QStringLiteral("l4"),
          QStringLiteral("l5")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PaymentReason::splitReasonInto4Lines(c.input), c.lines) << c.name;
}

// Unlike normalizeReason, characters dropped here collapse with the blanks around them ("10 € §
// ok" becomes "10 ok"), the result is trimmed, and it is cut to the given length.
TEST(PaymentReasonTest, SepaTextTransliteratesBlanksAndCuts)
{
    struct Case {
        const char *name;
        QString input;
        qsizetype length;
        QString output;
    };
    const QList<Case> cases{
        {"other script", QStringLiteral("Москва Bank"), 70, QStringLiteral("Moskva Bank")},
        {"markup characters stay for escaping", QStringLiteral("A & B <C>"), 70, QStringLiteral("A & B <C>")},
        {"symbols outside the set", QStringLiteral("10 € § ok"), 70, QStringLiteral("10 ok")},
        {"line ends and tabs", QStringLiteral("a\n\tb"), 70, QStringLiteral("a b")},
        {"cut to the field", QString(200, QLatin1Char('n')), 70, QString(70, QLatin1Char('n'))},
        {"control characters", QStringLiteral("a\u0001b"), 70, QStringLiteral("a b")},
        // Letters without an accent to lose were blanked: "r sk bing ódz", and a name of Ø alone was NOTPROVIDED.
        {"letters spelled out as banks spell them", QStringLiteral("Ærøskøbing Łódź"), 70,
         QStringLiteral("AEroskobing Lódz")},
        {"one such letter alone", QStringLiteral("Ø"), 70, QStringLiteral("O")},
        {"thorn, eth, stroke, ligature and capital sharp s", QStringLiteral("Þórr Ðór Đorđe Œuvre æ GROẞ Straße"), 70,
         QStringLiteral("THórr Dór Dorde OEuvre ae GROSS Straße")},
        {"direction marks", QStringLiteral("ACME\u202e GmbH\u200f"), 70, QStringLiteral("ACME GmbH")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PaymentReason::sepaText(c.input, c.length), c.output) << c.name;
}

// expense builds a debit document of 1234.5 with kIBAN in the test store's context; a null title
// leaves it without a sender, while an empty but non-null title would still create one.
class PaymentRequestTest : public ::testing::Test {
protected:
    DocumentEntity *expense(const QString &senderTitle)
    {
        auto *document = qv::makeWithMOC<DocumentEntity>(*store.moc);
        document->setCredit(false);
        document->setGross(QVDecimal::fromString(u"1234.5"));
        document->setIban(kIBAN);
        if (!senderTitle.isNull()) {
            auto *sender = qv::makeWithMOC<SenderEntity>(*store.moc);
            sender->setTitle(senderTitle);
            document->setSender(sender);
        }
        return document;
    }
    // The store lives as long as the fixture, so documents returned by expense stay valid for the
    // whole test.
    TestStore store;
};

TEST_F(PaymentRequestTest, AddressesEncodeEveryReservedCharacterAndDecodeBack)
{
    // Every reserved character of a query, a percent sequence and an umlaut, so a missing encoding
    // would either cut the pairs apart or change the decoded name.
    const QString hostile = QStringLiteral("A & B=C+D %20 ?#/ Müller");
    DocumentEntity *document = expense(hostile);
    const QUrl banking = PaymentRequest::bankingURL(*document, QStringLiteral("x & y\nsecond=line"));
    // Blanks must come out as %20 and '+' as %2B; a '+' left as it is would read back as a blank
    // in many decoders.
    EXPECT_TRUE(banking.toString(QUrl::FullyEncoded)
                    .startsWith(QStringLiteral("bank://singlepayment?name=A%20%26%20B%3DC%2BD")));
    const auto pairs = decodedQuery(banking);
    // The pairs are name, iban, amount and reason1 to reason4; the reason is split at its line
    // ends.
    ASSERT_EQ(pairs.size(), 7);
    EXPECT_EQ(pairs[0], qMakePair(QStringLiteral("name"), hostile));
    EXPECT_EQ(pairs[1], qMakePair(QStringLiteral("iban"), kIBAN));
    EXPECT_EQ(pairs[2].first, QStringLiteral("amount"));
    EXPECT_EQ(pairs[2].second, document->grossString());
    EXPECT_EQ(pairs[3], qMakePair(QStringLiteral("reason1"), QStringLiteral("x & y")));
    EXPECT_EQ(pairs[4], qMakePair(QStringLiteral("reason2"), QStringLiteral("second=line")));
    EXPECT_EQ(pairs[6], qMakePair(QStringLiteral("reason4"), QString()));

    const auto finance =
        decodedQuery(PaymentRequest::urlForApplication(PaymentRequest::kIFinanceId, *document, QStringLiteral("a\nb")));
    const QList<QPair<QString, QString>> expected{{QStringLiteral("creditorname"), hostile},
                                                  {QStringLiteral("iban"), kIBAN},
                                                  {QStringLiteral("amount"), QStringLiteral("1234.5")},
                                                  {QStringLiteral("remittancetext"), QStringLiteral("a b")}};
    EXPECT_EQ(finance, expected);
    // No reason, no remittance text; no sender, an empty name.
    const auto bare = decodedQuery(PaymentRequest::iFinanceURL(*expense(QString()), QString()));
    ASSERT_EQ(bare.size(), 3);
    EXPECT_EQ(bare[0], qMakePair(QStringLiteral("creditorname"), QString()));
}

// The banking applications were handed the sender's title with its control and direction characters and the IBAN
// as stored (lower case, blanks): the name is cleaned as the SEPA file's, the IBAN written as banks write it.
TEST_F(PaymentRequestTest, BankingApplicationsGetACleanNameAndIban)
{
    // Right-to-left override, bell and right-to-left mark are dropped and Æ and ø are spelled out,
    // leaving "AEro Bank AS".
    DocumentEntity *document = expense(QStringLiteral("Ærø\u202e Bank\u0007 AS\u200f"));
    // Lower case and blanks are expected to come out as the compact upper-case kIBAN.
    document->setIban(QStringLiteral(" de89 3704 0044 0532 0130 00 "));
    const auto banking = decodedQuery(PaymentRequest::bankingURL(*document, QStringLiteral("Invoice 1")));
    ASSERT_GE(banking.size(), 2);
    EXPECT_EQ(banking[0], qMakePair(QStringLiteral("name"), QStringLiteral("AEro Bank AS")));
    EXPECT_EQ(banking[1], qMakePair(QStringLiteral("iban"), kIBAN));
    const auto finance = decodedQuery(PaymentRequest::iFinanceURL(*document, QString()));
    ASSERT_GE(finance.size(), 2);
    EXPECT_EQ(finance[0], qMakePair(QStringLiteral("creditorname"), QStringLiteral("AEro Bank AS")));
    EXPECT_EQ(finance[1], qMakePair(QStringLiteral("iban"), kIBAN));
}

TEST_F(PaymentRequestTest, PayableIbansAndScript)
{
    // The title spells a placeholder and holds quotes, to show that the script fills placeholders
    // once and escapes quotes.
    DocumentEntity *document = expense(QStringLiteral("__IBAN__ \"quoted\""));
    EXPECT_TRUE(PaymentRequest::isPayable(*document));
    document->sender()->setIban(kOtherIBAN);
    // The document's own IBAN wins over the sender's; once it is cleared, payIBAN falls back to
    // the sender's.
    EXPECT_EQ(PaymentRequest::payIBAN(*document), kIBAN);
    EXPECT_EQ(PaymentRequest::defaultIBAN(*document), kOtherIBAN);
    // Only the sender's IBAN is offered as a choice, not the document's.
    EXPECT_EQ(PaymentRequest::ibans(*document), QStringList{kOtherIBAN});
    document->setIban(QString());
    EXPECT_EQ(PaymentRequest::payIBAN(*document), kOtherIBAN);

    const QString script = PaymentRequest::bankXScript(
        QStringLiteral("c=__CLIENT__ i=__IBAN__ cents=__CENT__ l1=__LINE1__ l2=__LINE2__ keep=__OTHER__"), *document,
        QStringLiteral("first"));
    // Text values are quoted with inner quotes escaped by a backslash, the cents are unquoted
    // (1234.5 times 100 gives 123450), an empty second line is written as "" and an unknown
    // placeholder stays untouched.
    EXPECT_EQ(script, QStringLiteral("c=\"__IBAN__ \\\"quoted\\\"\" i=\"GB82WEST12345698765432\" cents=123450 "
                                     "l1=\"first\" l2=\"\" keep=__OTHER__"));

    // A credit, a zero gross and a missing gross each make the document unpayable.
    document->setCredit(true);
    EXPECT_FALSE(PaymentRequest::isPayable(*document));
    document->setCredit(false);
    document->setGross(QVDecimal::zero());
    EXPECT_FALSE(PaymentRequest::isPayable(*document));
    document->setGross(std::nullopt);
    EXPECT_FALSE(PaymentRequest::isPayable(*document));
}

TEST(SepaCreditTransferTest, HostileTextsStillGiveAValidFile)
{
    // The schema check needs xmllint, so without it the whole test is skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    struct Case {
        const char *name;
        QString creditor;
        QString reason;
    };
    // Markup, overlong texts, other scripts, placeholder names and texts with nothing left must
    // all still give a file the schema accepts.
    const QList<Case> cases{
        {"plain", QStringLiteral("Stadtwerke"), QStringLiteral("Invoice 42")},
        {"markup", QStringLiteral("<b>A & B</b> \"C\""), QStringLiteral("<x>&amp;</x>")},
        {"200 characters", QString(200, QLatin1Char('m')), QString(300, QLatin1Char('r'))},
        {"other scripts", QStringLiteral("東京 Москва عمان"), QStringLiteral("Счёт № 5")},
        {"a placeholder's name", QStringLiteral("__REASON__"), QStringLiteral("__CREDITOR_NAME__")},
        {"nothing left", QStringLiteral("€€"), QStringLiteral("§")},
    };
    for (const Case &c : cases) {
        SepaCreditTransfer::Transfer t = transfer();
        t.creditorName = c.creditor;
        t.reason = c.reason;
        QVError error;
        const QString xml = SepaCreditTransfer::xml(t, &error);
        // An empty text means the transfer was refused; the error says why.
        ASSERT_FALSE(xml.isEmpty()) << c.name << error.toString().toStdString();
        EXPECT_EQ(schemaProblems(xml), QString()) << c.name;
    }
    // The placeholders are filled once: a value that spells one stays as it is.
    SepaCreditTransfer::Transfer t = transfer();
    t.creditorName = QStringLiteral("__REASON__");
    const QString xml = SepaCreditTransfer::xml(t);
    EXPECT_TRUE(xml.contains(QStringLiteral("<Nm>__REASON__</Nm>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<Ustrd>Invoice 42</Ustrd>")));
    // The time is written without zone or fraction, and the amount always with two decimals.
    EXPECT_TRUE(xml.contains(QStringLiteral("<CreDtTm>2024-03-05T10:11:12</CreDtTm>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<InstdAmt Ccy=\"EUR\">12.30</InstdAmt>")));
    // Nothing left after the character set: the file says so.
    t.creditorName = QStringLiteral("€");
    t.reason = QString();
    const QString empty = SepaCreditTransfer::xml(t);
    // This match depends on the template's line break and ten-blank indentation between Cdtr and
    // Nm; changing the template's layout breaks it.
    EXPECT_TRUE(empty.contains(QStringLiteral("<Cdtr>\n          <Nm>NOTPROVIDED</Nm>")));
    EXPECT_TRUE(empty.contains(QStringLiteral("<Ustrd>NOTPROVIDED</Ustrd>")));
}

TEST(SepaCreditTransferTest, RefusesWhatCannotBeTransferred)
{
    struct Case {
        const char *name;
        std::function<void(SepaCreditTransfer::Transfer &)> change;
        // Zero means the transfer is accepted; any other value is the error code expected.
        int error; // 0: accepted
    };
    const QList<Case> cases{
        {"IBAN with blanks and lower case",
         [](auto &t) { t.creditorIBAN = QStringLiteral("de89 3704 0044 0532 0130 00"); }, 0},
        {"IBAN with a wrong check digit", [](auto &t) { t.creditorIBAN = QStringLiteral("DE88370400440532013000"); },
         SepaCreditTransfer::InvalidCreditorIBAN},
        {"IBAN with markup", [](auto &t) { t.creditorIBAN = QStringLiteral("DE89<b>370400440532013000"); },
         SepaCreditTransfer::InvalidCreditorIBAN},
        {"empty IBAN", [](auto &t) { t.creditorIBAN.clear(); }, SepaCreditTransfer::InvalidCreditorIBAN},
        {"payer IBAN", [](auto &t) { t.debtorIBAN = QStringLiteral("GB82WEST12345698765431"); },
         SepaCreditTransfer::InvalidDebtorIBAN},
        {"zero", [](auto &t) { t.amount = QVDecimal::zero(); }, SepaCreditTransfer::InvalidAmount},
        {"negative", [](auto &t) { t.amount = QVDecimal(-5); }, SepaCreditTransfer::InvalidAmount},
        {"no amount", [](auto &t) { t.amount = QVDecimal::notANumber(); }, SepaCreditTransfer::InvalidAmount},
        {"a billion", [](auto &t) { t.amount = QVDecimal(1000000000); }, SepaCreditTransfer::InvalidAmount},
        {"dollars", [](auto &t) { t.currency = QStringLiteral("USD"); }, SepaCreditTransfer::UnsupportedCurrency},
        {"francs in the EU template", [](auto &t) { t.currency = QStringLiteral("CHF"); },
         SepaCreditTransfer::UnsupportedCurrency},
        {"francs in the Swiss template",
         [](auto &t) {
             t.currency = QStringLiteral("CHF");
             t.libraryCurrency = QStringLiteral("CHF");
         },
         0},
        {"euros in the Swiss template", [](auto &t) { t.libraryCurrency = QStringLiteral("CHF"); }, 0},
    };
    for (const Case &c : cases) {
        SepaCreditTransfer::Transfer t = transfer();
        c.change(t);
        QVError error;
        const QString xml = SepaCreditTransfer::xml(t, &error);
        // The text is empty exactly when an error is reported.
        EXPECT_EQ(xml.isEmpty(), c.error != 0) << c.name;
        EXPECT_EQ(error.code(), c.error) << c.name;
        // Refusals are checked even without xmllint; only the schema check of accepted files needs
        // it.
        if (c.error == 0 && !QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty()) {
            EXPECT_EQ(schemaProblems(xml), QString()) << c.name;
        }
    }
    // The Swiss template pays francs the domestic way and leaves the charges to the bank.
    SepaCreditTransfer::Transfer swiss = transfer();
    // Francs with the Swiss template must give the domestic code NURG, no charge bearer and the
    // IBAN as it is written.
    swiss.currency = swiss.libraryCurrency = QStringLiteral("CHF");
    const QString xml = SepaCreditTransfer::xml(swiss);
    EXPECT_TRUE(xml.contains(QStringLiteral("<Cd>NURG</Cd>")));
    EXPECT_FALSE(xml.contains(QStringLiteral("ChrgBr")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<IBAN>DE89370400440532013000</IBAN>")));
}

TEST(SepaCreditTransferTest, AFailedWriteLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sepa.xml"));
    // A first write puts known content in place, so a later failed write can be seen to leave it
    // untouched.
    ASSERT_TRUE(SepaCreditTransfer::write(QStringLiteral("old"), path));
    QVError error;
    // A directory that does not exist makes the write fail with WriteFailed.
    EXPECT_FALSE(
        SepaCreditTransfer::write(QStringLiteral("new"), dir.filePath(QStringLiteral("missing/sepa.xml")), &error));
    EXPECT_EQ(error.code(), SepaCreditTransfer::WriteFailed);
    // An empty text is refused instead of emptying the existing file.
    EXPECT_FALSE(SepaCreditTransfer::write(QString(), path));
    EXPECT_EQ(qv::loadFile(path), QStringLiteral("old"));
}
