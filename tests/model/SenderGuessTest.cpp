// The classifier on stored documents: three documents filed under one sender teach the library its mark, and a
// fourth document, made on an import thread in its own child context, gets that sender guessed.
#include "model/DocumentAssignment.h"
#include "model/DocumentEntity.h"
#include "model/DocumentInfo.h"
#include "model/ManagedObjectContextKit.h"
#include "model/ManagedObjectKit.h"
#include "model/SampleDocuments.h"
#include "model/SenderEntity.h"

#include "tests/support/TestSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

struct Letter {
    QString content;
    QVariantMap recognition; // the recognition result kept under "info"
};

Letter letter(const QString &head, int number, const QString &iban = QString())
{
    Letter made;
    made.content = head + QStringLiteral("\nInvoice %1\n%2.50 EUR\nThank you for your order\n").arg(number).arg(number);
    if (!iban.isEmpty())
        made.recognition.insert(QStringLiteral("banks"), QVariantList{QVariantMap{{QStringLiteral("iban"), iban}}});
    return made;
}

void fill(DocumentEntity &document, const Letter &letter)
{
    document.setValue(QStringLiteral("content"), letter.content);
    // Writing the info stores the classifier token string as the document's metaData.
    DocumentInfo::setInfoObject(document, QVariantMap{{QStringLiteral("info"), letter.recognition}});
}

class SenderGuess : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_store.isValid()) << m_store.error().toStdString(); }
    void TearDown() override { DocumentInfo::clearCache(); }

    void train(const QString &senderTitle, const QList<Letter> &letters)
    {
        for (const Letter &each : letters) {
            auto *document = qv::makeWithMOC<DocumentEntity>(m_store.context());
            fill(*document, each);
            DocumentAssignment::setSenderWithTitle(*document, senderTitle);
        }
        ASSERT_TRUE(m_store.save()) << m_store.error().toStdString();
    }

    // What an import thread guesses for a new document in its own child context: the sender's title, or "".
    QString guessOnImportThread(const Letter &incoming)
    {
        QString guessed;
        std::atomic<bool> finished{false};
        std::thread worker([&] {
            auto child = qv::privateMOC(m_store.context());
            auto *document = qv::makeWithMOC<DocumentEntity>(*child);
            fill(*document, incoming);
            if (SenderEntity *sender = DocumentAssignment::guessSender(*document)) {
                guessed = sender->title();
                document->setSender(sender);
            }
            child->saveToParent();
            finished = true;
        });
        const bool done = testsupport::waitUntil([&] { return finished.load(); });
        worker.join();
        EXPECT_TRUE(done);
        return guessed;
    }

    SampleDocuments m_store;
};

TEST_F(SenderGuess, AFourthDocumentGetsTheSenderOfThreeEarlierOnes)
{
    const QString head = QStringLiteral("Nordwind Logistik GmbH\nHafenstrasse 12, 20457 Hamburg");
    train(QStringLiteral("Nordwind Logistik"), {letter(head, 101), letter(head, 102), letter(head, 103)});
    train(QStringLiteral("Other Shop"), {letter(QStringLiteral("Other Shop Limited\nHigh Street 1"), 7)});

    EXPECT_EQ(guessOnImportThread(letter(head, 104)), QStringLiteral("Nordwind Logistik"));
    // The guess was stored with the document through the child context's save.
    const auto filed = qv::fetchWithMOC<DocumentEntity>(
        m_store.context(), QVPredicate::parse(QStringLiteral("content CONTAINS %@"), {QStringLiteral("Invoice 104")}));
    ASSERT_TRUE(filed && filed->size() == 1);
    ASSERT_TRUE(filed->first()->sender());
    EXPECT_EQ(filed->first()->sender()->title(), QStringLiteral("Nordwind Logistik"));

    EXPECT_EQ(guessOnImportThread(letter(QStringLiteral("Someone New AG\nBahnhofstrasse 3"), 1)), QString());
}

TEST_F(SenderGuess, TheIbanOutweighsTheLetterhead)
{
    const QString iban = QStringLiteral("DE89370400440532013000");
    train(QStringLiteral("Stadtwerke"), {letter(QStringLiteral("Stadtwerke Nord\nKundenservice"), 1, iban),
                                         letter(QStringLiteral("Stadtwerke Nord Energie\nAbrechnung"), 2, iban),
                                         letter(QStringLiteral("SWN Energie\nJahresabrechnung"), 3, iban)});
    // A new letterhead, the same account.
    EXPECT_EQ(guessOnImportThread(letter(QStringLiteral("SWN Netz GmbH\nZaehlerstand"), 4, iban)),
              QStringLiteral("Stadtwerke"));
    // The same letterhead with another account is another sender's mark.
    EXPECT_EQ(guessOnImportThread(letter(QStringLiteral("Stadtwerke Nord\nKundenservice"), 5,
                                         QStringLiteral("DE02120300000000202051"))),
              QString());
}

} // namespace
