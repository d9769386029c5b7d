// The pick-up of found values: the click table (gross, tax by rate, plain tax, added tax, date) with the keys
// held, the highlight the pointer gives each field, one undo step per click, the save, and the developer tool's
// pickup command on a closed library.
#include "tests/support/LibraryTestSupport.h"

#include "model/DocumentEntity.h"
#include "model/DocumentInfo.h"
#include "model/ManagedObjectContextKit.h"
#include "model/ManagedObjectKit.h"
#include "model/QVOrdaloSettings.h"
#include "model/TaxValueEntity.h"
#include "model/ValuePickUp.h"

#include "recognition/QVFoundDate.h"
#include "recognition/QVFoundNumber.h"

#include "platform/store/QVBaseUndoManager.h"
#include "platform/store/QVManagedObjectContext.h"

#include "kit/Color.h"
#include "tests/support/TestValues.h"

#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

// A found number for the decimal text, built from dec's amountIntegerValue with 2 as the second
// argument. It is held in a shared_ptr because the highlight cases keep elements as
// QVFoundElementPtr and the tool test stores them through variantWithFoundElement.
std::shared_ptr<QVFoundNumber> amount(const char *text)
{
    return std::make_shared<QVFoundNumber>(dec(text).amountIntegerValue(), 2);
}

// An invalid QDateTime gives a date without a day, which apply refuses.
std::shared_ptr<QVFoundDate> day(const QDateTime &when)
{
    auto found = std::make_shared<QVFoundDate>();
    found->date = when;
    return found;
}

// "19:19.00" for each line, by rate.
QStringList linesOf(const DocumentEntity &document)
{
    // Lines are sorted so the comparison does not depend on the order of taxValues.
    QStringList lines;
    for (const TaxValueEntity *line : document.taxValues())
        lines.append(u"%1:%2"_s.arg(line->percent()->toString(), line->amount()->stringValueWithPeriod()));
    lines.sort();
    return lines;
}

class ValuePickUpTest : public librarytest::LibraryTest {
protected:
    // 19 and 7 are the library's known rates. The Alt cases match a computed rate against them.
    void SetUp() override
    {
        m_library = open(create());
        ASSERT_TRUE(m_library);
        m_library->settings()->setTaxRates({u"19"_s, u"7"_s});
    }
    // A null gross or tax leaves that field unset. The document is saved at once, so each case
    // starts with no pending changes, and the hasChanges check after apply depends on that.
    DocumentEntity *makeDocument(const char *gross, const char *tax = nullptr)
    {
        auto *document = qv::makeWithMOC<DocumentEntity>(*m_library->moc());
        document->setCurrencyCode(u"EUR"_s);
        if (gross)
            document->setGross(dec(gross));
        if (tax)
            document->setTax(dec(tax));
        qv::saveAndHandleError(*m_library->moc());
        return document;
    }
    QList<QVDecimal> rates() const { return m_library->settings()->taxRatesForAnalyze(); }

    QVOrdaloLibrary *m_library = nullptr;
};

TEST_F(ValuePickUpTest, ClickTable)
{
    struct Case {
        const char *name;
        const char *gross;
        const char *tax;
        const char *clicked;
        Qt::KeyboardModifiers keys;
        const char *focus;
        const char *wantGross;
        const char *wantTax;
        QStringList wantLines;
    };
    // The rows show the rate as tax / (gross − tax). 19 on 119 gives 19/100 = 19 %. 16 on 100
    // gives 16/84 ≈ 19.05 %, which rounds to 19. 10 on 100 gives 11.1 %, which is unknown, so it
    // becomes plain tax. With Alt+Shift, 7.00 + 3.50 = 10.50 on 160.50 gives 10.5/150 = 7 %. A
    // click on the gross itself divides by zero, so the rate is -1.
    const Case cases[] = {
        {"a click sets the gross", "50.00", nullptr, "119.00", {}, "", "119.00", nullptr, {}},
        {"Shift without Alt adds nothing: the gross is set",
         "50.00",
         "7.00",
         "3.50",
         Qt::ShiftModifier,
         "",
         "3.50",
         "7.00",
         {}},
        {"Ctrl without Alt adds nothing either",
         "50.00",
         nullptr,
         "3.50",
         Qt::ControlModifier,
         "",
         "3.50",
         nullptr,
         {}},
        {"Alt: the tax of a known rate becomes that line",
         "119.00",
         "5.00",
         "19.00",
         Qt::AltModifier,
         "",
         "119.00",
         "19.00",
         {u"19:19.00"_s}},
        {"Alt: 16 of 100 is 19.0476 %, rounded to 19.0",
         "100.00",
         nullptr,
         "16.00",
         Qt::AltModifier,
         "",
         "100.00",
         "16.00",
         {u"19:16.00"_s}},
        {"Alt: a rate not among the library's is the plain tax",
         "100.00",
         nullptr,
         "10.00",
         Qt::AltModifier,
         "",
         "100.00",
         "10.00",
         {}},
        {"Alt+Shift adds to the tax set, rate from the sum",
         "160.50",
         "7.00",
         "3.50",
         Qt::AltModifier | Qt::ShiftModifier,
         "",
         "160.50",
         "10.50",
         {u"7:10.50"_s}},
        {"Alt+Ctrl adds as Shift does",
         "160.50",
         "7.00",
         "3.50",
         Qt::AltModifier | Qt::ControlModifier,
         "",
         "160.50",
         "10.50",
         {u"7:10.50"_s}},
        {"Alt on the gross itself: rate -1, plain tax",
         "119.00",
         nullptr,
         "119.00",
         Qt::AltModifier,
         "",
         "119.00",
         "119.00",
         {}},
        {"Alt without a gross: no rate, plain tax",
         nullptr,
         nullptr,
         "19.00",
         Qt::AltModifier,
         "",
         nullptr,
         "19.00",
         {}},
        {"the focused tax field is tax mode without Alt",
         "107.00",
         nullptr,
         "7.00",
         {},
         "tax",
         "107.00",
         "7.00",
         {u"7:7.00"_s}},
        {"a focused gross field leaves amounts to the gross",
         "107.00",
         nullptr,
         "7.00",
         {},
         "gross",
         "7.00",
         nullptr,
         {}},
    };
    // Every case gets a fresh document, so one case cannot affect the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DocumentEntity *document = makeDocument(c.gross, c.tax);
        // The modes come from the held keys and the focused field's name, so a focus of "tax"
        // alone gives tax mode and "gross" sends amounts to the gross.
        const PickUpModes modes = PickUpModes::from(c.keys, QString::fromLatin1(c.focus));
        ASSERT_TRUE(ValuePickUp::apply(*document, *amount(c.clicked), modes, rates()));
        EXPECT_EQ(document->gross(), c.wantGross ? std::optional(dec(c.wantGross)) : std::nullopt);
        EXPECT_EQ(document->tax(), c.wantTax ? std::optional(dec(c.wantTax)) : std::nullopt);
        EXPECT_EQ(linesOf(*document), c.wantLines);
        EXPECT_FALSE(m_library->moc()->hasChanges()) << "saved at once";
    }
}

TEST_F(ValuePickUpTest, DateIsTheStartOfTheDayAndOneUndoStepTakesEachClickBack)
{
    // The document starts with 19.00 as a 19 % line. The undo stack is then cleared so that only
    // the two clicks are counted.
    DocumentEntity *document = makeDocument("119.00", "19.00");
    document->setTaxForRate(dec("19.00"), dec("19"));
    qv::saveAndHandleError(*m_library->moc());
    QVBaseUndoManager *undo = m_library->moc()->undoManager();
    ASSERT_TRUE(undo);
    undo->removeAllActions();

    // 23:59 on the last day of the year is stored as that day's midnight and does not roll into
    // the next year.
    const QDateTime lateNight(QDate(2017, 12, 31), QTime(23, 59));
    ASSERT_TRUE(ValuePickUp::apply(*document, *day(lateNight), {}, rates()));
    EXPECT_EQ(document->date(), QDateTime(QDate(2017, 12, 31), QTime(0, 0)));
    // {true, false} is tax mode without adding, as in the highlight cases. 7 of 119 gives 7/112 =
    // 6.25 %, which is no known rate, so the line goes.
    ASSERT_TRUE(ValuePickUp::apply(*document, *amount("7.00"), {true, false}, rates()));
    EXPECT_EQ(document->tax(), dec("7.00"));
    EXPECT_EQ(linesOf(*document), QStringList()) << "7 of 119 is 6.3 %: the plain tax";
    EXPECT_EQ(undo->undoCount(), 2);
    EXPECT_EQ(undo->undoActionName(), u"Tax"_s);

    // A single undo restores both the tax and its 19 % line, so one click's changes to both are
    // one step, and the date stays.
    undo->undo();
    EXPECT_EQ(document->tax(), dec("19.00"));
    EXPECT_EQ(linesOf(*document), QStringList{u"19:19.00"_s});
    EXPECT_EQ(document->date(), QDateTime(QDate(2017, 12, 31), QTime(0, 0)));
    undo->undo();
    EXPECT_FALSE(document->date().isValid());

    // apply returns false when nothing can be picked from the element.
    EXPECT_FALSE(ValuePickUp::apply(*document, *day(QDateTime()), {}, rates())) << "a date without a day";
    EXPECT_FALSE(ValuePickUp::apply(*document, QVFoundElement(), {}, rates())) << "a currency mention";
}

TEST_F(ValuePickUpTest, HighlightNamesTheFieldTheValueWouldGoTo)
{
    const QColor background(Qt::white);
    // The tint is the field's color at alpha 0.25, and the background comes back unchanged as
    // defaultColor.
    const auto tinted = [](QColor color) {
        color.setAlphaF(0.25f);
        return color;
    };
    struct Case {
        const char *name;
        QVFoundElementPtr element;
        PickUpModes modes;
        QString wantName;
        QColor wantColor;
        QVariant wantAction;
    };
    const Case cases[] = {
        {"an amount lights the gross", amount("1.00"), {}, u"gross"_s, tinted(qv::amountColor()), {}},
        {"in tax mode the tax, to be set", amount("1.00"), {true, false}, u"tax"_s, tinted(qv::taxColor()), u"set"_s},
        {"in tax and add mode, to be added", amount("1.00"), {true, true}, u"tax"_s, tinted(qv::taxColor()), u"add"_s},
        {"add mode alone is no tax", amount("1.00"), {false, true}, u"gross"_s, tinted(qv::amountColor()), {}},
        {"a date lights the date",
         day(QDateTime::currentDateTime()),
         {true, true},
         u"date"_s,
         tinted(qv::dateColor()),
         {}},
        {"leaving resets every field", nullptr, {}, u""_s, background, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap info = ValuePickUp::highlightFor(c.element.get(), c.modes, background);
        EXPECT_EQ(info.value(u"name"_s).toString(), c.wantName);
        EXPECT_EQ(info.value(u"color"_s).value<QColor>(), c.wantColor);
        EXPECT_EQ(info.value(u"defaultColor"_s).value<QColor>(), background);
        // Only tax highlights carry an action, "set" or "add". Every other case gives an invalid
        // QVariant.
        EXPECT_EQ(info.value(u"action"_s), c.wantAction);
    }
}

TEST_F(ValuePickUpTest, ToolClicksAFoundAmountOfAClosedLibrary)
{
    DocumentEntity *document = makeDocument("119.00");
    QVariantList numbers;
    for (const char *found : {"119.00", "19.00", "100.00"})
        numbers.append(qv::variantWithFoundElement(amount(found)));
    // The found numbers are stored under info/numbers. The tool picks the clicked amount from
    // them, so 12.34, which is not among them, ends with exit status 3.
    DocumentInfo::setInfoObject(*document, QVariantMap{{u"info"_s, QVariantMap{{u"numbers"_s, numbers}}}});
    qv::saveAndHandleError(*m_library->moc());
    const QString uid = document->uid();
    // The tool runs as a separate process and opens the package itself, so the library is closed
    // first.
    QVLibraryController::sharedController()->closeAllDocuments();

    const auto tool = [&](const QStringList &extra, int *status = nullptr) {
        QProcess process;
        // The tool's path comes from the environment variable read here. Each run prints the
        // gross, the tax, any lines and the date, with "-" when there is no date.
        process.start(qEnvironmentVariable("ORDALO_TOOL"),
                      QStringList{u"pickup"_s, u"--library"_s, packagePath(), u"--uid"_s, uid} + extra);
        EXPECT_TRUE(process.waitForFinished(60000));
        if (status)
            *status = process.exitCode();
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    int status = -1;
    EXPECT_EQ(tool({u"--amount"_s, u"19.00"_s, u"--alt"_s}, &status),
              u"gross 119.00\ntax 19.00\nline 19% 19.00\ndate -\n"_s);
    EXPECT_EQ(status, 0);
    // This run starts from the saved 19.00, so adding 19.00 gives 38.00. 38 on 119 is 38/81 ≈ 46.9
    // %, which is unknown, so the line is dropped.
    EXPECT_EQ(tool({u"--amount"_s, u"19.00"_s, u"--alt"_s, u"--shift"_s}), u"gross 119.00\ntax 38.00\ndate -\n"_s)
        << "the added tax was read back from the store: 38 of 119 is 46.9 %, the plain tax";
    // With no keys, the amount goes to the gross and the stored tax of 38.00 stays.
    EXPECT_EQ(tool({u"--amount"_s, u"100.00"_s}), u"gross 100.00\ntax 38.00\ndate -\n"_s);
    tool({u"--amount"_s, u"12.34"_s}, &status);
    EXPECT_EQ(status, 3) << "no such found amount";
}

} // namespace
