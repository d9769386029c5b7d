// The bank pane on a library opened headless, with stand-in banking and tax applications: the chooser, the
// hand-off by address (what the application receives), the SEPA file with its alerts, its question for what the
// document does not say and its save panel, the payment notification of the PDF view, the IBAN field, and the VAT
// hand-off with its disclaimer.
#include "BankTestSupport.h"

#include "window/bank/QVIBANComboBox.h"
#include "window/bank/QVInfoBank.h"
#include "window/bank/VatHandOff.h"
#include "window/inspector/InspectedDocuments.h"

#include "values/templates/QVSettingsExport.h"

#include "model/FileEntity.h"
#include "model/FileReferenceEntity.h"
#include "model/PaymentRequest.h"
#include "model/QVOrdaloSettings.h"
#include "model/TaxValueEntity.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/plist/QVPropertyList.h"

#include "kit/String.h"

#include "tests/support/SaveDialogAnswer.h"

#include <QLineEdit>
#include <QMenu>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

using namespace banktest;

namespace {
const QString kIBAN = QStringLiteral("DE89370400440532013000");
// The application id the chooser offers next to "sepa". SetUpTestSuite installs an application
// under this id so that the pane lists it.
const QString kMoneyMoney = PaymentRequest::kMoneyMoneyId;

// A stand-in settings window that only counts being shown.
class SettingsWindowStandIn : public LibraryWindowController {
public:
    // Counts through a pointer to the fixture's settingsShown. The fixture owns the counter, and
    // TearDown clears the factory that makes these windows, so no window is made after the counter
    // is gone.
    explicit SettingsWindowStandIn(int *shown) : m_shown(shown) {}
    // Ignores what it is given, so the window needs no library to be shown.
    void setRepresentedObject(QObject *) override {}
    void showWindow() override { ++*m_shown; }

private:
    int *m_shown;
};

// Each test builds its pane through pane(). The installed applications and the pane's class
// registration are shared by the whole suite. The settings-window factory and the pane are per
// test.
class BankPaneTest : public BankLibraryTest {
protected:
    // The applications are installed before QVInfoBank registers its classes and forgets its
    // supported banking applications. The chooser then meets exactly these two applications, and
    // MoneyMoney is the first way offered.
    static void SetUpTestSuite()
    {
        s_apps = new StandInApps;
        s_apps->install(kMoneyMoney, QStringLiteral("MoneyMoney"));
        // The tax application is what VatHandOff::doTax launches. The last test expects its launch
        // to be recorded as the path of the written file.
        s_apps->install(VatHandOff::kApplicationId, QStringLiteral("Tax Return"), QStringLiteral("%f"));
        QVInfoBank::registerClasses();
        QVInfoBank::forgetSupportedBankingApps();
    }
    static void TearDownTestSuite()
    {
        delete s_apps;
        s_apps = nullptr;
    }

    void SetUp() override
    {
        BankLibraryTest::SetUp();
        // The lambda captures this, so every settings window the pane opens adds one to this
        // fixture's settingsShown. TearDown resets the factory so that no later test calls into a
        // destroyed fixture.
        LibraryWindowHooks::setSettingsWindowFactory(
            [this](QVLibrary *) { return std::make_unique<SettingsWindowStandIn>(&settingsShown); });
    }
    void TearDown() override
    {
        if (m_pane)
            m_pane->setRepresentedObject({});
        m_pane.reset();
        m_shown.reset();
        LibraryWindowHooks::setSettingsWindowFactory({});
        BankLibraryTest::TearDown();
    }

    // The pane as the inspector makes it, showing the documents.
    QVInfoBank *pane(const QList<DocumentEntity *> &documents)
    {
        if (m_pane)
            m_pane->setRepresentedObject({});
        // InspectedDocuments is built from object IDs rather than entity pointers, in the same
        // order as the documents passed in.
        QList<QVManagedObjectID> ids;
        for (const DocumentEntity *document : documents)
            ids.append(document->objectID());
        m_shown = std::make_unique<InspectedDocuments>(&moc(), ids);
        m_pane = qv::make<QVInfoBank>();
        // The view is shown before it gets its documents, and queued events are processed after.
        // The returned pane therefore has its chooser, pay button and IBAN field already updated.
        m_pane->view()->show();
        m_pane->setRepresentedObject(QVariant::fromValue<QObject *>(m_shown.get()));
        QApplication::processEvents();
        return m_pane.get();
    }
    QVInfoBank *pane(DocumentEntity *document) { return pane(QList<DocumentEntity *>{document}); }
    // Looks the pay button up by its object name "button" anywhere under the pane's view.
    QToolButton *payButton() const { return m_pane->view()->findChild<QToolButton *>(QStringLiteral("button")); }
    QVIBANComboBox *ibanField() const
    {
        return m_pane->view()->findChild<QVIBANComboBox *>(QStringLiteral("ibanField"));
    }
    void choose(const QString &way)
    {
        auto *chooser = m_pane->view()->findChild<QToolButton *>(QStringLiteral("menuButton"));
        for (QAction *item : chooser->menu()->actions())
            if (item->data().toString() == way)
                item->trigger();
    }
    void setPayer(const QString &name, const QString &iban)
    {
        m_library->settings()->setObjectForKey(name, QStringLiteral("SepaDebitorName"));
        m_library->settings()->setObjectForKey(iban, QStringLiteral("SepaDebitorIBAN"));
    }

    // Shared by the whole suite: created in SetUpTestSuite, deleted in TearDownTestSuite.
    static inline StandInApps *s_apps = nullptr;
    std::unique_ptr<InspectedDocuments> m_shown;
    std::unique_ptr<QVInfoBank> m_pane;
    // Raised once by each settings window the factory makes and the pane shows.
    int settingsShown = 0;
};
} // namespace

TEST_F(BankPaneTest, TheChooserOffersTheInstalledApplicationAndSepa)
{
    QVInfoBank *bank = pane(expense("12.30"));
    // The ways come in a fixed order: the installed application first, then "sepa". The first
    // entry is the default the next check reads back.
    EXPECT_EQ(bank->ways(), (QStringList{kMoneyMoney, QStringLiteral("sepa")}));
    EXPECT_TRUE(bank->hasMenu());
    EXPECT_FALSE(m_pane->view()->findChild<QWidget *>(QStringLiteral("dropdownView"))->isHidden());
    // Nothing chosen yet: the first way becomes the choice.
    EXPECT_EQ(QVUserDefaults::standardUserDefaults().stringForKey(QVInfoBank::kPayAppKey), kMoneyMoney);
    choose(QStringLiteral("sepa"));
    // Choosing through the menu writes the chosen way's data string to the user defaults.
    EXPECT_EQ(QVUserDefaults::standardUserDefaults().stringForKey(QVInfoBank::kPayAppKey), QStringLiteral("sepa"));
    // A choice of an application that is gone falls back to the first way.
    QVUserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("com.example.gone"), QVInfoBank::kPayAppKey);
    // updateButtons rereads the stored choice. An id that is no longer installed is replaced by
    // the first way, here kMoneyMoney.
    bank->updateButtons();
    EXPECT_EQ(QVUserDefaults::standardUserDefaults().stringForKey(QVInfoBank::kPayAppKey), kMoneyMoney);
}

TEST_F(BankPaneTest, PayHandsTheTransferToTheApplication)
{
    DocumentEntity *document = expense("1234.5", QStringLiteral("A & B=C+D"));
    document->setIban(kIBAN);
    // Without a reason template, the transfer's purpose cannot come from the library settings.
    m_library->settings()->setObjectForKey(QVariant(), QStringLiteral("reasonPattern"));
    pane(document);
    choose(kMoneyMoney);
    QTest::mouseClick(payButton(), Qt::LeftButton);
    const QStringList launched = s_apps->launched();
    ASSERT_EQ(launched.size(), 1);
    const QUrl url = QUrl::fromEncoded(launched.first().toUtf8(), QUrl::StrictMode);
    EXPECT_EQ(url.scheme(), QStringLiteral("bank"));
    const QVariantMap query = qv::parseQuery(url.query(QUrl::FullyEncoded));
    EXPECT_EQ(query.value(QStringLiteral("name")).toString(), QStringLiteral("A & B=C+D"));
    EXPECT_EQ(query.value(QStringLiteral("iban")).toString(), kIBAN);
    // The amount handed over must equal the document's own gross string, here for 1234.5.
    EXPECT_EQ(query.value(QStringLiteral("amount")).toString(), document->grossString());
    EXPECT_TRUE(m_presenter.alerts.isEmpty());
}

TEST_F(BankPaneTest, OnlyAnExpenseAboveZeroIsPaid)
{
    struct Case {
        const char *name;
        bool credit;
        const char *gross;
    };
    // Three cases no transfer may start from: an income (credit) of 10, an expense of 0 and an
    // expense of -3. Each must raise "No Payment Possible".
    for (const Case &c : {Case{"income", true, "10"}, Case{"zero", false, "0"}, Case{"negative", false, "-3"}}) {
        DocumentEntity *document = expense(c.gross);
        document->setCredit(c.credit);
        pane(document);
        choose(kMoneyMoney);
        // Cleared after pane() and choose() so that only the alert raised by the click is counted.
        m_presenter.alerts.clear();
        QTest::mouseClick(payButton(), Qt::LeftButton);
        EXPECT_EQ(m_presenter.messages(), QStringList{QStringLiteral("No Payment Possible")}) << c.name;
    }
    // Checked once after all three cases, so a launch from any of them fails the test.
    EXPECT_TRUE(s_apps->launched(300).isEmpty());
}

TEST_F(BankPaneTest, SepaAsksForThePayerAndTheIBANFirst)
{
    DocumentEntity *document = expense("12.30");
    pane(document);
    choose(QStringLiteral("sepa"));
    // Any request for a file fails the test. This shows that the questions about payer and IBAN
    // come before a save dialog.
    QVInfoBank::setSavePanel([](QWidget *, const QString &) -> QString {
        ADD_FAILURE() << "no file may be asked for";
        return {};
    });
    // The question speaks of the account paid from, and Cancel leaves the settings closed.
    m_presenter.answers = {QStringLiteral("Cancel")};
    QTest::mouseClick(payButton(), Qt::LeftButton);
    ASSERT_EQ(m_presenter.messages(), QStringList{QStringLiteral("SEPA Setup")});
    EXPECT_EQ(m_presenter.alerts.first().buttons,
              (QStringList{QStringLiteral("Open settings"), QStringLiteral("Cancel")}));
    EXPECT_FALSE(m_presenter.alerts.first().informativeText.contains(QStringLiteral("Debitor")));
    EXPECT_TRUE(m_presenter.alerts.first().informativeText.contains(QStringLiteral("account you pay from")));
    // Cancel must not open the settings window, so the counter is still 0.
    EXPECT_EQ(settingsShown, 0);
    m_presenter.alerts.clear();
    m_presenter.answers = {QStringLiteral("Open settings")};
    QTest::mouseClick(payButton(), Qt::LeftButton);
    EXPECT_EQ(m_presenter.messages(), QStringList{QStringLiteral("SEPA Setup")});
    // Answering "Open settings" also stores which settings pane to show, here the banking one, and
    // shows the window once.
    EXPECT_EQ(QVUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("LastSetting")),
              QStringLiteral("QVSettingsBanking"));
    EXPECT_EQ(settingsShown, 1);

    // With the payer set, the next thing missing is the document's own IBAN, which was never set.
    setPayer(QStringLiteral("Jane Doe"), QStringLiteral("GB82WEST12345698765432"));
    m_presenter.alerts.clear();
    QTest::mouseClick(payButton(), Qt::LeftButton);
    EXPECT_EQ(m_presenter.messages(), QStringList{QStringLiteral("IBAN is missing")});

    // A payer IBAN that fails the check is named, and nothing is written.
    document->setIban(kIBAN);
    setPayer(QStringLiteral("Jane Doe"), QStringLiteral("GB82WEST12345698765431"));
    m_presenter.alerts.clear();
    QTest::mouseClick(payButton(), Qt::LeftButton);
    EXPECT_EQ(m_presenter.messages(), QStringList{QStringLiteral("No SEPA Transfer")});
    // The save-panel hook is static, so every test that sets it clears it again. Otherwise it
    // would answer later tests' saves.
    QVInfoBank::setSavePanel({});
}

TEST_F(BankPaneTest, SepaFileFromTheButtonAndFromTheNotification)
{
    DocumentEntity *document =
        expense("99.99", QStringLiteral("<Müller & Söhne> Москва ") + QString(200, QLatin1Char('x')));
    document->setIban(QStringLiteral("de89 3704 0044 0532 0130 00"));
    document->setName(QStringLiteral("RE 41"));
    setPayer(QStringLiteral("Jane & John"), QStringLiteral("GB82 WEST 1234 5698 7654 32"));
    pane(document);
    choose(QStringLiteral("sepa"));
    QTemporaryDir dir;
    QString proposed;
    QStringList saved;
    // Each call records the proposed file name and returns sepa0.xml, then sepa1.xml. So saved[1]
    // is the file written for the notification, not for the button.
    QVInfoBank::setSavePanel([&](QWidget *, const QString &name) {
        proposed = name;
        saved.append(dir.filePath(QStringLiteral("sepa%1.xml").arg(saved.size())));
        return saved.constLast();
    });
    QTest::mouseClick(payButton(), Qt::LeftButton);
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldPerformPayment,
                                               QStringLiteral("RE 42 § from the PDF"));
    QVInfoBank::setSavePanel({});
    EXPECT_EQ(proposed, QStringLiteral("sepa.xml"));
    ASSERT_EQ(saved.size(), 2);
    // Each save says where the file went.
    ASSERT_EQ(m_presenter.messages(), QStringList(2, QStringLiteral("SEPA transfer saved")));
    // The second alert names the full path the hook returned and offers a button to show the
    // folder.
    EXPECT_EQ(m_presenter.alerts[1].informativeText, QStringLiteral("Saved as “%1”.").arg(saved[1]));
    EXPECT_EQ(m_presenter.alerts[1].buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Show in Folder")}));
    const QString fromNotification = qv::loadFile(saved[1]).value_or(QString());
    EXPECT_TRUE(fromNotification.contains(QStringLiteral("<Ustrd>RE 42 from the PDF</Ustrd>")));
    EXPECT_TRUE(fromNotification.contains(QStringLiteral("<IBAN>DE89370400440532013000</IBAN>")));
    EXPECT_TRUE(fromNotification.contains(QStringLiteral("<Nm>&lt;Müller &amp; Söhne&gt; Moskva xxx")));
    // Schema validation runs only where an xmllint executable is found. Without one, both files
    // are still checked by the string tests above.
    if (!QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        for (const QString &file : saved) {
            int status = -1;
            const QByteArray out =
                testsupport::runCommand(QStringLiteral("xmllint"),
                                        {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                         testsupport::fixturePath(QStringLiteral("banking/pain.001.001.09.xsd")), file},
                                        &status);
            EXPECT_EQ(status, 0) << out.toStdString();
        }

    // Without a document the pane no longer listens, so the PDF view no longer offers the payment.
    EXPECT_TRUE(QVInfoBank::isReceivingPayments());
    // Detaching the documents makes the static isReceivingPayments false. A notification posted
    // after that must not reach the save panel.
    m_pane->setRepresentedObject(QVariant());
    EXPECT_FALSE(QVInfoBank::isReceivingPayments());
    QVInfoBank::setSavePanel([](QWidget *, const QString &) -> QString {
        ADD_FAILURE() << "a pane without a document paid";
        return {};
    });
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldPerformPayment, QStringLiteral("late"));
    QVInfoBank::setSavePanel({});
}

// The transfer's save dialog opens in the documents folder, then in the folder the last transfer went to; it opened
// in the folder the program was started from.
TEST_F(BankPaneTest, TheTransfersSaveDialogOpensInTheDocumentsFolderThenInTheLastFolderUsed)
{
    DocumentEntity *document = expense("12.30");
    document->setIban(kIBAN);
    document->setName(QStringLiteral("RE 7"));
    setPayer(QStringLiteral("Jane Doe"), QStringLiteral("GB82WEST12345698765432"));
    pane(document);
    choose(QStringLiteral("sepa"));
    // Clearing the hook lets the real save dialog run, and SaveDialogAnswer answers it. Removing
    // SEPALastFolder makes the first save behave as in a new setup.
    QVInfoBank::setSavePanel({});
    QVUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("SEPALastFolder"));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents folder may not exist on a headless machine, so it is created before a folder
    // is made inside it.
    ASSERT_TRUE(QDir().mkpath(documents));
    const QTemporaryDir folder(documents + QStringLiteral("/Transfers-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    struct Case {
        QString typed, startsIn, savedAs;
    };
    // First save: the dialog starts in the documents folder, and the user types
    // "<folder>/first.xml" relative to it. Second save: only "second.xml" is typed, and the dialog
    // must start in that folder, which the first save remembered.
    for (const Case &c :
         {Case{QFileInfo(folder.path()).fileName() + QStringLiteral("/first.xml"), documents,
               folder.filePath(QStringLiteral("first.xml"))},
          Case{QStringLiteral("second.xml"), folder.path(), folder.filePath(QStringLiteral("second.xml"))}}) {
        SCOPED_TRACE(c.typed.toStdString());
        m_presenter.alerts.clear();
        const testsupport::SaveDialogAnswer dialog(c.typed);
        QTest::mouseClick(payButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.startedIn(), c.startsIn);
        // A non-empty file at the expected path shows where the typed name actually led.
        EXPECT_GT(QFileInfo(c.savedAs).size(), 0);
        EXPECT_EQ(m_presenter.messages(), QStringList{QStringLiteral("SEPA transfer saved")});
    }
}

// What a transfer says it pays: the library's reason template when the user set one; a new library has none (only
// the settings' reset writes it), and its SEPA files said "NOTPROVIDED": the document's reference, else its title.
TEST_F(BankPaneTest, ThePurposeIsTheReferenceWhereNoTemplateSaysOtherwise)
{
    setPayer(QStringLiteral("Jane Doe"), QStringLiteral("GB82WEST12345698765432"));
    QTemporaryDir dir;
    // Every case saves to the same path, so each case reads the file its own click just wrote.
    QVInfoBank::setSavePanel([&](QWidget *, const QString &) { return dir.filePath(QStringLiteral("sepa.xml")); });
    const struct {
        const char *name;
        bool titleTemplate;
        const char *reference;
        const char *title;
        const char *purpose;
    } cases[] = {
        {"no template, a reference", false, "RE-2024-117", "Water bill", "RE-2024-117"},
        {"no template, no reference", false, "", "Water bill", "Water bill"},
        {"the user's template", true, "RE-2024-117", "Water bill", "Water bill"},
        {"a template that gives nothing", true, "RE-2024-117", "", "RE-2024-117"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An invalid QVariant removes the template. Otherwise the library's default pattern is
        // stored, which the third case expects to give the title.
        m_library->settings()->setObjectForKey(
            c.titleTemplate ? QVariant(QVSettingsExport::defaultReasonPatternForLibrary()) : QVariant(),
            QStringLiteral("reasonPattern"));
        DocumentEntity *document = expense("119.00");
        document->setIban(kIBAN);
        document->setName(QString::fromUtf8(c.reference));
        document->setTitle(QString::fromUtf8(c.title));
        pane(document);
        choose(QStringLiteral("sepa"));
        m_presenter.alerts.clear();
        QTest::mouseClick(payButton(), Qt::LeftButton);
        EXPECT_EQ(m_presenter.messages(), QStringList{QStringLiteral("SEPA transfer saved")});
        const QString file = qv::loadFile(dir.filePath(QStringLiteral("sepa.xml"))).value_or(QString());
        EXPECT_TRUE(file.contains(QStringLiteral("<Ustrd>%1</Ustrd>").arg(QString::fromUtf8(c.purpose))))
            << file.toStdString();
    }
    QVInfoBank::setSavePanel({});
}

// A document without a contact and with nothing that says what is paid (its title is the name of the file it came
// from, no reference, no template): the file said "NOTPROVIDED" as the payee and the file's name as the purpose,
// and the save ended without a word. The transfer asks for both, showing what it has, and says where it saved.
TEST_F(BankPaneTest, SepaAsksForWhatTheDocumentDoesNotSayAndSaysWhereTheFileWent)
{
    setPayer(QStringLiteral("Jane Doe"), QStringLiteral("GB82WEST12345698765432"));
    m_library->settings()->setObjectForKey(QVariant(), QStringLiteral("reasonPattern"));
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("stadtwerke.pdf"));
    QFile sourceFile(source);
    // A real file on disk is needed for FileReferenceEntity::make. Its only content is a PDF
    // header line.
    ASSERT_TRUE(sourceFile.open(QIODevice::WriteOnly) && sourceFile.write("%PDF-1.4\n") > 0);
    sourceFile.close();
    DocumentEntity *document = expense("84.20", QString());
    document->setIban(kIBAN);
    document->setTitle(QStringLiteral("stadtwerke.pdf"));
    auto *file = qv::makeWithMOC<FileEntity>(moc());
    FileReferenceEntity *reference = FileReferenceEntity::make(moc(), source);
    ASSERT_TRUE(reference);
    file->addReference(reference);
    document->setToOne(QStringLiteral("documentFile"), file);
    ASSERT_TRUE(moc().save());
    EXPECT_EQ(PaymentRequest::reasonForDocument(*document), QString()) << "a file's name is no purpose";
    pane(document);
    choose(QStringLiteral("sepa"));
    const QString target = dir.filePath(QStringLiteral("transfer.xml"));
    int panels = 0;
    QVInfoBank::setSavePanel([&](QWidget *, const QString &) {
        ++panels;
        return target;
    });
    // What the question shows, and what the user types into it.
    QStringList shown;
    QString payee, purpose;
    // Only the question carries an accessory widget, so other alerts return early. For the
    // question, the hook records what the two fields show as "payee|purpose" and then types the
    // current payee and purpose into them.
    m_presenter.onAlert = [&](const LibraryPresenter::Alert &alert) {
        auto *details = qobject_cast<QWidget *>(alert.accessoryView);
        if (!details)
            return;
        auto *payeeField = details->findChild<QLineEdit *>(QStringLiteral("payeeField"));
        auto *purposeField = details->findChild<QLineEdit *>(QStringLiteral("purposeField"));
        ASSERT_TRUE(payeeField && purposeField);
        shown.append(payeeField->text() + u'|' + purposeField->text());
        QTest::keyClicks(payeeField, payee);
        QTest::keyClicks(purposeField, purpose);
    };
    // Each round starts with no alerts and nothing recorded, and gives the presenter one answer
    // per alert expected, in order.
    const auto pay = [&](const QStringList &answers) {
        m_presenter.alerts.clear();
        m_presenter.answers = answers;
        shown.clear();
        QTest::mouseClick(payButton(), Qt::LeftButton);
    };

    // Cancel: nothing saved. A name is needed: Continue without one says so, and nothing is saved.
    pay({QStringLiteral("Cancel")});
    EXPECT_EQ(m_presenter.messages(), QStringList{QStringLiteral("SEPA Transfer")});
    EXPECT_TRUE(m_presenter.alerts.first().informativeText.contains(QStringLiteral("payee's name")));
    EXPECT_TRUE(m_presenter.alerts.first().informativeText.contains(QStringLiteral("purpose")));
    // "|" means both fields started empty.
    EXPECT_EQ(shown, QStringList{QStringLiteral("|")}) << "neither NOTPROVIDED nor the file's name";
    pay({QStringLiteral("Continue")});
    EXPECT_EQ(m_presenter.messages(),
              (QStringList{QStringLiteral("SEPA Transfer"), QStringLiteral("No SEPA Transfer")}));
    EXPECT_EQ(panels, 0);

    // The user's payee and purpose (cleaned as every purpose is) go into the file.
    payee = QStringLiteral("Stadtwerke Nord");
    purpose = QStringLiteral("Kd 4711 § RE 2024-17");
    // "Continue" answers the question and "OK" the saved alert. The purpose typed, "Kd 4711 § RE
    // 2024-17", is expected as "Kd 4711 RE 2024-17".
    pay({QStringLiteral("Continue"), QStringLiteral("OK")});
    EXPECT_EQ(m_presenter.messages(),
              (QStringList{QStringLiteral("SEPA Transfer"), QStringLiteral("SEPA transfer saved")}));
    EXPECT_EQ(m_presenter.alerts.last().informativeText, QStringLiteral("Saved as “%1”.").arg(target));
    const QString written = qv::loadFile(target).value_or(QString());
    EXPECT_TRUE(written.contains(QStringLiteral("<Nm>Stadtwerke Nord</Nm>"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("<Ustrd>Kd 4711 RE 2024-17</Ustrd>"))) << written.toStdString();
    EXPECT_FALSE(written.contains(QStringLiteral("<Nm>NOTPROVIDED</Nm>")) ||
                 written.contains(QStringLiteral("<Ustrd>NOTPROVIDED</Ustrd>")));
    EXPECT_FALSE(written.contains(QStringLiteral("stadtwerke.pdf")));

    // A document that names its contact and its reference is not asked about.
    payee.clear();
    purpose.clear();
    auto *sender = qv::makeWithMOC<SenderEntity>(moc());
    sender->setTitle(QStringLiteral("Stadtwerke"));
    document->setSender(sender);
    document->setName(QStringLiteral("RE 2024-18"));
    ASSERT_TRUE(moc().save());
    pay({QStringLiteral("OK")});
    EXPECT_EQ(m_presenter.messages(), QStringList{QStringLiteral("SEPA transfer saved")});
    EXPECT_TRUE(qv::loadFile(target).value_or(QString()).contains(QStringLiteral("<Ustrd>RE 2024-18</Ustrd>")));
    m_presenter.onAlert = {};
    QVInfoBank::setSavePanel({});
}

TEST_F(BankPaneTest, TheIBANFieldCommitsOnlyACheckedIBAN)
{
    DocumentEntity *document = expense("5");
    // The document has no IBAN of its own, so the field shows the sender's IBAN as its placeholder
    // and lists it as its one item.
    document->sender()->setIban(QStringLiteral("GB82WEST12345698765432"));
    pane(document);
    QVIBANComboBox *field = ibanField();
    EXPECT_EQ(field->lineEdit()->placeholderText(), QStringLiteral("GB82WEST12345698765432"));
    EXPECT_EQ(field->count(), 1);

    field->setFocus();
    // This number differs from kIBAN only in its check digits. Return must leave the document's
    // IBAN empty and put the reason in the field's tooltip.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("DE88370400440532013000"));
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(document->iban(), QString()) << "a failing IBAN is not committed";
    EXPECT_FALSE(field->lineEdit()->toolTip().isEmpty()) << "and says why";

    field->lineEdit()->clear();
    // Entered in lower case with spaces, it is stored compact and upper case, and payIBAN then
    // returns it.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("de89 3704 0044 0532 0130 00"));
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(document->iban(), kIBAN);
    EXPECT_EQ(PaymentRequest::payIBAN(*document), kIBAN);

    field->lineEdit()->clear();
    // An empty field is committed as no IBAN, and the placeholder goes back to the sender's IBAN.
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(document->iban(), QString()) << "clearing is accepted";
    EXPECT_EQ(field->lineEdit()->placeholderText(), QStringLiteral("GB82WEST12345698765432"));
}

TEST_F(BankPaneTest, SeveralDocumentsShareOneIBANEditAndPayNothing)
{
    DocumentEntity *a = expense("10");
    DocumentEntity *b = expense("20");
    a->setIban(kIBAN);
    b->setIban(QStringLiteral("GB82WEST12345698765432"));
    ASSERT_TRUE(moc().save());
    m_library->undoManager()->removeAllActions();
    pane({a, b});
    QVIBANComboBox *field = ibanField();
    EXPECT_EQ(field->currentText(), QString());
    EXPECT_EQ(field->lineEdit()->placeholderText(), QStringLiteral("Multiple Values"));
    // With two documents, the pay button is disabled and the pane does not receive payment
    // notifications.
    EXPECT_FALSE(payButton()->isEnabled()) << "a transfer is for one document";
    EXPECT_FALSE(QVInfoBank::isReceivingPayments()) << "so is a payment with purpose";

    // Tabbing through leaves both; an IBAN typed goes to both as one step, which one undo takes back.
    field->setFocus();
    // Tabbing out of the empty field must write nothing, so both IBANs and the empty undo stack
    // are kept.
    QTest::keyClick(field->lineEdit(), Qt::Key_Tab);
    EXPECT_EQ(a->iban(), kIBAN);
    EXPECT_EQ(b->iban(), QStringLiteral("GB82WEST12345698765432"));
    EXPECT_FALSE(m_library->undoManager()->canUndo());
    field->setFocus();
    // The typed IBAN is normalised to DE02120300000000202051, written to both documents and
    // registered as one undo action. A single undo restores both earlier IBANs.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("DE02 1203 0000 0000 2020 51"));
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(a->iban(), QStringLiteral("DE02120300000000202051"));
    EXPECT_EQ(b->iban(), QStringLiteral("DE02120300000000202051"));
    m_library->undoManager()->undo();
    EXPECT_EQ(a->iban(), kIBAN);
    EXPECT_EQ(b->iban(), QStringLiteral("GB82WEST12345698765432"));
    // The undo shows in the field once the focus has left it.
    field->clearFocus();
    // valuesChanged is called by hand to make the field reread the documents now that it no longer
    // has focus.
    m_shown->valuesChanged();
    EXPECT_EQ(field->currentText(), QString());
    EXPECT_EQ(field->lineEdit()->placeholderText(), QStringLiteral("Multiple Values"));

    // One document again: it pays and listens.
    pane(a);
    EXPECT_EQ(ibanField()->currentText(), kIBAN);
    EXPECT_TRUE(payButton()->isEnabled());
    EXPECT_TRUE(QVInfoBank::isReceivingPayments());
}

TEST_F(BankPaneTest, VatHandOffAsksTheDisclaimerOnceAndHandsTheFileOver)
{
    DocumentEntity *income = expense("119");
    income->setCredit(true);
    income->setTaxForRate(QVDecimal(19), QVDecimal(19));
    DocumentEntity *expenseDoc = expense("50");
    expenseDoc->setTax(QVDecimal::fromString(u"7.98"));

    m_presenter.answers = {QStringLiteral("Decline")};
    EXPECT_EQ(VatHandOff::doTax({income, expenseDoc}, nullptr), QString());
    EXPECT_EQ(m_presenter.messages(), QStringList{QStringLiteral("Disclaimer of Liability")});
    EXPECT_FALSE(QVUserDefaults::standardUserDefaults().boolForKey(VatHandOff::kAcceptedKey));
    EXPECT_TRUE(QVUserDefaults::standardUserDefaults().objectForKey(VatHandOff::kAcceptedKey).isValid());

    m_presenter.alerts.clear();
    m_presenter.answers = {QStringLiteral("Accept")};
    const QString path = VatHandOff::doTax({income, expenseDoc}, nullptr);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(m_presenter.messages(), QStringList{QStringLiteral("Disclaimer of Liability")});
    // Accepting writes a ".steuerimport" property list and launches the tax application once with
    // its path.
    EXPECT_EQ(s_apps->launched(), QStringList{path});
    EXPECT_TRUE(path.endsWith(QStringLiteral(".steuerimport")));
    const QVariantMap figures = QVPropertyList::readFile(path)
                                    .toMap()
                                    .value(QStringLiteral("UStVA"))
                                    .toMap()
                                    .value(QStringLiteral("Kennziffern"))
                                    .toMap();
    EXPECT_EQ(figures.value(QStringLiteral("81")).toString(), QStringLiteral("100"));
    // The expense's tax of 7.98 is written with a decimal comma.
    EXPECT_EQ(figures.value(QStringLiteral("66")).toString(), QStringLiteral("7,98"));
    QVUserDefaults &defaults = QVUserDefaults::standardUserDefaults();
    EXPECT_TRUE(defaults.boolForKey(VatHandOff::kAcceptedKey));
    // Acceptance also stores the text accepted and the time of acceptance.
    EXPECT_TRUE(defaults.stringForKey(VatHandOff::kAcceptedTermKey).startsWith(QStringLiteral("Ordalo is trying")));
    EXPECT_TRUE(defaults.objectForKey(VatHandOff::kAcceptedDateKey).toDateTime().isValid());

    // Accepted once: not asked again. An undated set is refused; a document in dollars without a rate is named.
    m_presenter.alerts.clear();
    // Once accepted, the disclaimer is not shown again. Documents without dates bring only the
    // "VAT-Tax" alert and no file.
    income->setDate(QDateTime());
    expenseDoc->setDate(QDateTime());
    EXPECT_EQ(VatHandOff::doTax({income, expenseDoc}, nullptr), QString());
    EXPECT_EQ(m_presenter.messages(), QStringList{QStringLiteral("VAT-Tax")});

    m_presenter.alerts.clear();
    income->setDate(QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
    // With a date back on income, a document in US dollars brings one alert that names the
    // documents. Cancel returns no path.
    expenseDoc->setCurrencyCode(QStringLiteral("USD"));
    m_presenter.answers = {QStringLiteral("Cancel")};
    EXPECT_EQ(VatHandOff::doTax({income, expenseDoc}, nullptr), QString());
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_EQ(m_presenter.alerts.first().message, QStringLiteral("Some documents need a look"));
    EXPECT_TRUE(m_presenter.alerts.first().informativeText.contains(QStringLiteral("Stadtwerke")));
    EXPECT_TRUE(VatHandOff::showsTaxButton());
}
