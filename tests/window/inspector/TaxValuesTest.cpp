// The tax pane: the plausibility check's table of cases, the rows per library rate and the pane's height,
// quick set taxing the whole gross, and an emptied rate field removing that rate's detail.
#include "InspectorFixture.h"
#include "tests/support/LocaleScope.h"

#include "window/inspector/QVInfoTaxValues.h"
#include "window/inspector/TaxPlausibility.h"

#include "gui/widgets/QVTextField.h"

#include "model/QVOrdaloSettings.h"
#include "model/TaxValueEntity.h"

#include "kit/QVLocalize.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;
using inspectortest::dec;
using inspectortest::InspectorTest;

namespace {

TEST(TaxPlausibility, TableOfCases)
{
    using Detail = TaxPlausibility::Detail;
    // The library's rates, 19 and 7, used by every case in the table; the check after the loop
    // passes none.
    const QList<QVDecimal> rates{dec("19"), dec("7")};
    // Each case lists the gross, the entered total and the details as (tax amount, rate), with the
    // hint it expects; an empty hint means the values pass.
    struct Case {
        const char *name;
        std::optional<QVDecimal> gross;
        std::optional<QVDecimal> total;
        QList<Detail> details;
        QString hint;
    };
    // The biggest-rate bound is the tax the gross holds at that rate: a gross of 119 at 19% holds
    // 19.00, so a total of 20 is too much. A gross of 10 holds 10×19/119 ≈ 1.597, so 1.60 passes.
    const Case cases[] = {
        {"no details, no total", dec("100"), std::nullopt, {}, {}},
        {"no details, total 0", dec("100"), dec("0"), {}, {}},
        {"no details, total 5", dec("100"), dec("5"), {}, u"Detailed tax info is missing!"_s},
        {"details above the total",
         dec("119"),
         dec("10"),
         {{dec("12"), dec("19")}},
         u"Sum of details (12.00) is bigger than the sum entered!"_s},
        {"details below the total pass", dec("119"), dec("10"), {{dec("8"), dec("19")}}, {}},
        {"total above the biggest rate's tax",
         dec("119"),
         dec("20"),
         {{dec("20"), dec("19")}},
         u"Sum (20.00) is bigger than the tax value of the biggest tax rate (19.00)!"_s},
        {"a rate the library does not have",
         dec("116"),
         dec("16"),
         {{dec("16"), dec("16")}},
         u"Detail with invalid rate (16) has been found!"_s},
        {"gross 0 skips the biggest-rate check",
         dec("0"),
         dec("1"),
         {{dec("1"), dec("19")}},
         u"Sum (1.00) is bigger than the tax value of the tax rate of 19% (0.00)!"_s},
        {"a cent of rounding passes", dec("10"), dec("1.60"), {{dec("1.60"), dec("19")}}, {}},
        {"both rates right", dec("226"), dec("26"), {{dec("19"), dec("19")}, {dec("7"), dec("7")}}, {}},
    };
    // A failed case is reported with its name, so one bad row does not hide the others.
    for (const Case &c : cases) {
        TaxPlausibility check{c.gross, c.total, c.details, rates};
        EXPECT_EQ(check.hint(), c.hint) << c.name;
    }
    // Without rates every detail is one with an invalid rate.
    EXPECT_EQ((TaxPlausibility{dec("119"), dec("19"), {{dec("19"), dec("19")}}, {}}).hint(),
              u"Detail with invalid rate (19) has been found!"_s);
}

// Shows the inspector on one document and hands back its tax pane.
class TaxPane : public InspectorTest {
protected:
    QVInfoTaxValues *showTax(DocumentEntity *document)
    {
        // The rates must be stored before the pane is shown, because the pane builds one row per
        // rate.
        m_library->settings()->setTaxRates(QVariantList{u"19"_s, u"7"_s});
        show({document});
        // The pane is looked up by object name and can be null, so callers assert on it before
        // use.
        return pane<QVInfoTaxValues>("QVInfoTaxValues");
    }
};

TEST_F(TaxPane, RowsPerRateQuickSetAndClearing)
{
    // The gross of 119 is chosen so that its whole tax at 19% is exactly 19.
    DocumentEntity *document = makeDocument(u"Dinner"_s, "119");
    QVInfoTaxValues *tax = showTax(document);
    ASSERT_TRUE(tax);
    ASSERT_EQ(tax->rates(), (QList<QVDecimal>{dec("19"), dec("7")}));
    ASSERT_EQ(tax->rows().size(), 2);
    EXPECT_EQ(tax->rateButton(0)->text(), u"19%"_s);
    EXPECT_EQ(tax->rateButton(1)->text(), u"7%"_s);
    // The pane's height is one row height per rate plus 63; with rows of 28 that is 2×28+63 = 119.
    EXPECT_GE(tax->rowHeight(), 28);
    EXPECT_EQ(tax->view()->height(), 2 * tax->rowHeight() + 63);

    // Quick set on the 19% row taxes the whole gross at that rate, giving 119×19/119 = 19. That
    // becomes the only detail, and the total follows it.
    QTest::mouseClick(tax->rateButton(0), Qt::LeftButton);
    ASSERT_EQ(document->taxValues().size(), 1);
    EXPECT_EQ(document->taxForRate(dec("19")), dec("19"));
    EXPECT_EQ(document->tax(), dec("19"));
    EXPECT_EQ(tax->rateField(0)->text(), u"19.00"_s);
    EXPECT_TRUE(tax->isPlausible());

    // Another rate typed in: the total is the sum of the details.
    QVTextField *seven = tax->rateField(1);
    // The field takes the keys only with focus, and Return commits what was typed.
    seven->setFocus();
    QTest::keyClicks(seven, u"2"_s);
    QTest::keyClick(seven, Qt::Key_Return);
    // The total becomes 19+2 = 21, which is above the 19.00 that a gross of 119 holds at the
    // biggest rate, so the pane reports it as implausible.
    EXPECT_EQ(document->tax(), dec("21"));
    EXPECT_FALSE(tax->isPlausible());

    // Emptied: that rate's detail goes, and the total with it.
    QVTextField *nineteen = tax->rateField(0);
    nineteen->setFocus();
    // Selecting all and pressing Backspace leaves the field empty; Return then commits the empty
    // value.
    nineteen->selectAll();
    QTest::keyClick(nineteen, Qt::Key_Backspace);
    QTest::keyClick(nineteen, Qt::Key_Return);
    EXPECT_EQ(document->taxForRate(dec("19")), std::nullopt);
    EXPECT_EQ(document->tax(), dec("2"));
    EXPECT_FALSE(moc().hasChanges());
}

// A total that cannot be right is red with the reason written under it, and the rates of details no row shows stand
// beside it; a library without rates says where they are set.
TEST_F(TaxPane, ARedTotalSaysWhyAndShowsTheRatesNoRowShows)
{
    const struct {
        const char *name;
        QVariantList rates;
        const char *detailRate;
        QString beside;
        QString reason;
    } cases[] = {
        {"a rate the library lacks",
         {u"19"_s, u"7"_s},
         "16",
         u"16%"_s,
         u"Detail with invalid rate (16) has been found!"_s},
        {"a library without rates",
         {},
         "19",
         u"19%"_s,
         u"Detail with invalid rate (19) has been found! This library has no VAT rates: they are set in the library "
         "settings, under Import."_s},
        {"a right tax", {u"19"_s, u"7"_s}, "19", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DocumentEntity *document = makeDocument(u"Lunch"_s, "116");
        // The one detail is a tax of 16 on a gross of 116, at the case's rate. With 16 the library
        // lacks that rate; with 19 the library has a row for it.
        document->setTaxForRate(dec("16"), dec(c.detailRate));
        // The rates are set after the document is made but before the pane is shown, which builds
        // the rows from them.
        m_library->settings()->setTaxRates(c.rates);
        show({document});
        auto *tax = pane<QVInfoTaxValues>("QVInfoTaxValues");
        ASSERT_TRUE(tax);
        auto *beside = tax->view()->findChild<QLabel *>(u"detailRatesLabel"_s);
        auto *reason = tax->view()->findChild<QLabel *>(u"plausibleHintLabel"_s);
        ASSERT_TRUE(beside && reason);
        // Visibility is tested relative to the view, so the result holds even when the view is not
        // on screen.
        EXPECT_EQ(beside->isVisibleTo(tax->view()), !c.beside.isEmpty());
        EXPECT_EQ(beside->text(), c.beside);
        EXPECT_EQ(reason->isVisibleTo(tax->view()), !c.reason.isEmpty());
        EXPECT_EQ(reason->text(), c.reason);
        // This is the same height rule as above, without a reason: rows times row height, plus 63.
        const int rows = int(tax->rows().size()) * tax->rowHeight() + 63;
        // With a reason the pane must grow by at least the label's height at the view's width less
        // 24.
        if (c.reason.isEmpty())
            EXPECT_EQ(tax->view()->height(), rows);
        else
            EXPECT_GE(tax->view()->height(), rows + reason->heightForWidth(tax->view()->width() - 24))
                << "the pane makes room for the reason";
    }
}

// The pane writes its numbers as the user's locale does: the rates on their buttons and beside the total, the
// amounts and rates in the reason a total cannot be right.
TEST_F(TaxPane, NumbersAreWrittenAsTheUsersLocaleWritesThem)
{
    const struct {
        const char *language;
        const char *locale;
        QString button, beside, detailsAbove, aboveBiggest, invalidRate;
    } cases[] = {
        {"en", "en_US", u"7.5%"_s, u"16.5%"_s, u"Sum of details (1,234.50) is bigger than the sum entered!"_s,
         u"Sum (28.50) is bigger than the tax value of the biggest tax rate (19.00)!"_s,
         u"Detail with invalid rate (16.5) has been found!"_s},
        {"de_DE", "de_DE", u"7,5%"_s, u"16,5%"_s,
         u"Die Summe der Einzelwerte (1.234,50) ist größer als die eingegebene Summe!"_s,
         u"Die Summe (28,50) ist größer als die Steuer zum höchsten Steuersatz (19,00)!"_s,
         u"Ein Einzelwert mit ungültigem Steuersatz (16,5) wurde gefunden!"_s},
    };
    // The guard sets English again when the test leaves, also through a failed assertion.
    const auto english = qScopeGuard([] { qv::setLocalizationLanguage(u"en"_s); });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        // English has no table: its texts are the program's own.
        ASSERT_EQ(qv::setLocalizationLanguage(QString::fromLatin1(c.language)), qstrcmp(c.language, "en") != 0);
        // The locale lives for one pass of the loop.
        testsupport::LocaleScope locale(c.locale);
        // The rate of 7.5 makes the decimal separator show on the second rate button.
        m_library->settings()->setTaxRates(QVariantList{u"19"_s, u"7.5"_s});
        // The details of 1234.5 exceed the entered total of 1000, so the reason writes the amount
        // with the locale's group and decimal separators.
        DocumentEntity *above = makeDocument(u"Above"_s, "10000");
        above->setTaxForRate(dec("1234.5"), dec("19"));
        above->setTax(dec("1000"));
        // A tax of 28.5 is above the 19.00 that a gross of 119 holds at 19%.
        DocumentEntity *biggest = makeDocument(u"Biggest"_s, "119");
        biggest->setTaxForRate(dec("28.5"), dec("19"));
        // The rate of 16.5 is not among the library's rates, so the detail's rate is invalid.
        DocumentEntity *invalid = makeDocument(u"Invalid"_s, "116.5");
        invalid->setTaxForRate(dec("16.5"), dec("16.5"));
        // Shows one document and returns the reason text only while the label is visible,
        // otherwise an empty string.
        const auto reasonShown = [&](DocumentEntity *document) {
            show({document});
            auto *tax = pane<QVInfoTaxValues>("QVInfoTaxValues");
            auto *reason = tax ? tax->view()->findChild<QLabel *>(u"plausibleHintLabel"_s) : nullptr;
            return reason && reason->isVisibleTo(tax->view()) ? reason->text() : QString();
        };
        EXPECT_EQ(reasonShown(above), c.detailsAbove);
        EXPECT_EQ(reasonShown(biggest), c.aboveBiggest);
        EXPECT_EQ(reasonShown(invalid), c.invalidRate);
        // The pane now shows the last document, whose 16.5% detail has no row of its own and so is
        // named beside the total.
        auto *tax = pane<QVInfoTaxValues>("QVInfoTaxValues");
        ASSERT_TRUE(tax);
        EXPECT_EQ(tax->rateButton(1)->text(), c.button);
        EXPECT_EQ(tax->view()->findChild<QLabel *>(u"detailRatesLabel"_s)->text(), c.beside);
    }
}

TEST_F(TaxPane, QuickSetWithoutGrossRemovesTheDetailsOnly)
{
    // The document is made without a gross.
    DocumentEntity *document = makeDocument(u"Unknown"_s);
    document->setTaxForRate(dec("5"), dec("7"));
    // The detail is saved before the pane opens, so quick set acts on stored values.
    qv::saveAndHandleError(moc());
    QVInfoTaxValues *tax = showTax(document);
    ASSERT_TRUE(tax);
    // With no gross, quick set removes the details but leaves the total of 5 as it was.
    tax->doQuickSet(0);
    EXPECT_TRUE(document->taxValues().isEmpty());
    EXPECT_EQ(document->tax(), dec("5"));
}

} // namespace
