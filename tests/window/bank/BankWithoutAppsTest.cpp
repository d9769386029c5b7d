// Without any banking or tax application: the chooser holds SEPA alone and hides itself, a pay without a chosen
// way opens the banking help, and the VAT hand-off offers the application's homepage and writes nothing.
#include "BankTestSupport.h"

#include "window/bank/QVInfoBank.h"
#include "window/bank/VatHandOff.h"
#include "window/inspector/InspectedDocuments.h"

#include "kit/QVLocalize.h"

#include <QLocale>
#include <QScopeGuard>
#include <QToolButton>

using namespace banktest;

namespace {
class BankWithoutAppsTest : public BankLibraryTest {
protected:
    static void SetUpTestSuite()
    {
        s_apps = new StandInApps;
        QVInfoBank::registerClasses();
        QVInfoBank::forgetSupportedBankingApps();
    }
    static void TearDownTestSuite()
    {
        delete s_apps;
        s_apps = nullptr;
    }
    static inline StandInApps *s_apps = nullptr;
};
} // namespace

TEST_F(BankWithoutAppsTest, SepaIsTheOnlyWay)
{
    auto bank = qv::make<QVInfoBank>();
    bank->view()->show();
    InspectedDocuments shown(&moc(), {expense("10")->objectID()});
    bank->setRepresentedObject(QVariant::fromValue<QObject *>(&shown));
    EXPECT_EQ(bank->ways(), QStringList{QStringLiteral("sepa")});
    EXPECT_FALSE(bank->hasMenu());
    EXPECT_TRUE(bank->view()->findChild<QWidget *>(QStringLiteral("dropdownView"))->isHidden());
    EXPECT_EQ(QVUserDefaults::standardUserDefaults().stringForKey(QVInfoBank::kPayAppKey), QStringLiteral("sepa"));

    // No way chosen (the default went away after the chooser was built): the help page instead.
    QVUserDefaults::standardUserDefaults().removeObjectForKey(QVInfoBank::kPayAppKey);
    bank->paymentWithReason(QStringLiteral("x"));
    ASSERT_EQ(openedPages.size(), 1);
    EXPECT_TRUE(openedPages.first().toString().contains(QStringLiteral("banking")));
    bank->setRepresentedObject(QVariant());
}

TEST_F(BankWithoutAppsTest, VatHandOffOffersTheHomepage)
{
    EXPECT_FALSE(VatHandOff::isSteuererklaerungInstalled());
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_TRUE(VatHandOff::showsTaxButton());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_FALSE(VatHandOff::showsTaxButton());
    QLocale::setDefault(QLocale::c());

    m_presenter.answers = {QStringLiteral("Cancel")};
    EXPECT_EQ(VatHandOff::doTax({expense("10")}, nullptr), QString());
    EXPECT_TRUE(openedPages.isEmpty());
    // The question names what its button does, in either language.
    const struct {
        const char *language;
        QStringList buttons;
    } cases[] = {
        {"en", {QStringLiteral("Open Homepage"), QStringLiteral("Cancel")}},
        {"de_DE", {QStringLiteral("Homepage öffnen"), QStringLiteral("Abbrechen")}},
    };
    const auto english = qScopeGuard([] { qv::setLocalizationLanguage(QStringLiteral("en")); });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        // English has no table: its texts are the program's own.
        ASSERT_EQ(qv::setLocalizationLanguage(QString::fromLatin1(c.language)), qstrcmp(c.language, "en") != 0);
        openedPages.clear();
        m_presenter.alerts.clear();
        m_presenter.answers = {c.buttons.first()};
        EXPECT_EQ(VatHandOff::doTax({expense("10")}, nullptr), QString());
        EXPECT_EQ(openedPages.size(), 1);
        ASSERT_EQ(m_presenter.alerts.size(), 1);
        EXPECT_EQ(m_presenter.alerts.first().buttons, c.buttons);
    }

    EXPECT_FALSE(QVUserDefaults::standardUserDefaults().objectForKey(VatHandOff::kAcceptedKey).isValid())
        << "no disclaimer without the application";
}
