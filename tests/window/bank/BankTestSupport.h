/*
 * Gives the bank tests a fixture that starts each test with the payment-way and tax-disclaimer
 * defaults cleared and a freshly created library open. Each URL handed to the window hooks' open
 * call is recorded in openedPages instead of being opened. Tests add expense documents through
 * expense(), which saves the context at once; TearDown removes the URL hook before the base
 * fixture tears down.
 */
#pragma once
// For the bank tests: the stand-in applications, and a library opened headless with documents.

#include "tests/support/LibraryTestSupport.h"

#include "model/DocumentEntity.h"
#include "model/LibraryWindowHooks.h"
#include "model/ManagedObjectKit.h"
#include "model/SenderEntity.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/store/QVManagedObjectContext.h"

#include "tests/support/StandInApplications.h"

namespace banktest {

using StandInApps = testsupport::StandInApplications;

class BankLibraryTest : public librarytest::LibraryTest {
protected:
    void SetUp() override
    {
        // Removing these keys keeps a payment way or disclaimer answer stored by an earlier test
        // from deciding what this one sees.
        for (const char *key : {"QVPrefPayAppID", "SteuerAppDisclaimerAccepted", "SteuerAppDisclaimerAcceptedDate",
                                "SteuerAppDisclaimerAcceptedTerm", "LastSetting"})
            QVUserDefaults::standardUserDefaults().removeObjectForKey(QString::fromLatin1(key));
        LibraryWindowHooks::setOpenURL([this](const QUrl &url) {
            openedPages.append(url);
            return true;
        });
        m_library = open(create());
        ASSERT_TRUE(m_library);
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it is cleared before the fixture is gone.
        LibraryWindowHooks::setOpenURL({});
        librarytest::LibraryTest::TearDown();
    }

    QVManagedObjectContext &moc() { return *m_library->moc(); }

    DocumentEntity *expense(const char *gross, const QString &senderTitle = QStringLiteral("Stadtwerke"))
    {
        auto *document = qv::makeWithMOC<DocumentEntity>(moc());
        document->setCredit(false);
        document->setGross(QVDecimal::fromString(QString::fromLatin1(gross)));
        document->setDate(QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
        // Passing a null QString leaves the expense without a sender.
        if (!senderTitle.isNull()) {
            auto *sender = qv::makeWithMOC<SenderEntity>(moc());
            sender->setTitle(senderTitle);
            document->setSender(sender);
        }
        EXPECT_TRUE(moc().save());
        return document;
    }

    QVOrdaloLibrary *m_library = nullptr;
    QList<QUrl> openedPages;
};

} // namespace banktest
