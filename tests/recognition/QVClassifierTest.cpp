// The sender classifier's tokens and token string on document snapshots.

#include "recognition/QVClassifier.h"

#include <gtest/gtest.h>

namespace {

// Builds a classifier snapshot. Each IBAN becomes a map {"iban": …} in recognition's "banks" list,
// and the links go under "links" as a string list. Both keys are set even when their lists are
// empty.
ClassifierDocument document(const QString &content, bool ocr = false, const QStringList &ibans = {},
                            const QStringList &links = {})
{
    ClassifierDocument doc;
    doc.content = content;
    doc.ocr = ocr;
    QVariantList banks;
    for (const QString &iban : ibans)
        banks.append(QVariantMap{{QStringLiteral("iban"), iban}});
    doc.recognition.insert(QStringLiteral("banks"), banks);
    doc.recognition.insert(QStringLiteral("links"), QVariant(links));
    return doc;
}

} // namespace

TEST(QVClassifierTest, TokenStrings)
{
    struct Case {
        const char *name;
        ClassifierDocument doc;
        QString expected;
    };
    // The letterhead mixes \n and \r\n line ends, so both must split lines.
    const QString letterhead = QStringLiteral("Müller GmbH\nRechnung Nr. 123\r\nHauptstraße 5\nMore text");
    // From the cases: a bank entry yields "$" plus the lower-cased IBAN and replaces every other
    // token. Non-ASCII letters are dropped from words. Lines holding only dates or amounts add
    // nothing. An OCR document's links are not used. Links give "<host>" tokens, one per host once
    // case is ignored, and mailto, ftp, excluded hosts and text that is not an address give none.
    // A result too short counts as empty.
    const QList<Case> cases = {
        {"bank entry wins over links and text",
         document(letterhead, false, {QStringLiteral("DE89370400440532013000")},
                  {QStringLiteral("https://shop.example.com/x")}),
         QStringLiteral("$de89370400440532013000")},
        {"umlauts and sharp s go, heading line skipped", document(letterhead), QStringLiteral("mller gmbh hauptstrae")},
        {"dates and amounts never qualify",
         document(QStringLiteral("12.03.2018\n1.234,56 €\nHardware Store\nInvoice 4711\nBerlin Mitte")),
         QStringLiteral("hardware store berlin mitte")},
        {"OCR document ignores its links",
         document(QStringLiteral("Hardware Store\nBerlin"), true, {}, {QStringLiteral("https://shop.example.com")}),
         QStringLiteral("hardware store berlin")},
        {"links give host tokens, excluded ones and mail addresses do not",
         document(QStringLiteral("Hardware Store\nBerlin"), false, {},
                  {QStringLiteral("https://Shop.Example.com/a"), QStringLiteral("http://shop.example.com/b"),
                   QStringLiteral("mailto:info@example.com"), QStringLiteral("http://www.ombudscom.ch/de"),
                   QStringLiteral("https://WWW.TCPDF.ORG"), QStringLiteral("ftp://files.example.com/x"),
                   QStringLiteral("no address")}),
         QStringLiteral("<shop.example.com>\nhardware store berlin")},
        {"a short token string is empty", document(QStringLiteral("abc\ndef")), QString()},
        {"no text, no tokens", document(QString()), QString()},
    };
    // SCOPED_TRACE adds the case name to any failure inside the loop.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QVClassifier::tokenStringForPosition(c.doc), c.expected);
    }
}

TEST(QVClassifierTest, TokensKeepHostCaseAndOrder)
{
    const auto doc =
        document(QStringLiteral("Only line"), false, {},
                 {QStringLiteral("https://Shop.Example.com/a"), QStringLiteral("http://shop.example.com/b")});
    // Unlike the token string, the token list keeps host case and both spellings in link order,
    // and a text token ends with a space.
    EXPECT_EQ(QVClassifier::tokensForPosition(doc),
              QStringList({QStringLiteral("<Shop.Example.com>"), QStringLiteral("<shop.example.com>"),
                           QStringLiteral("only line ")}));
    // With no text, each bank entry still gives a "$" token, in its original case and order.
    EXPECT_EQ(QVClassifier::tokensForPosition(document(QString(), false, {QStringLiteral("A"), QStringLiteral("B")})),
              QStringList({QStringLiteral("$A"), QStringLiteral("$B")}));
}
