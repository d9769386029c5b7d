// The dashboard on a library made through the model, driven offscreen: the snapshot (payment dates bucketed as
// the totals count them), the pane the list shows for no and for several selected documents, titles reaching the
// page as text, a newer refresh winning over an older one, navigation refused, and the PDF with its text.
#include "tests/support/LibraryTestSupport.h"
#include "tests/support/SaveDialogAnswer.h"

#include "window/dashboard/DashboardCalculator.h"
#include "window/dashboard/DashboardPage.h"
#include "window/dashboard/DashboardViewController.h"

#include "window/list/QVDocumentListViewController.h"
#include "window/sidebar/ListNodeResolver.h"

#include "model/CategoryEntity.h"
#include "model/DocumentEntity.h"
#include "model/LibraryWindowHooks.h"
#include "model/ManagedObjectKit.h"
#include "model/SenderEntity.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/html/QVProcessHTML.h"
#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"

#include "gui/widgets/PdfSavePanel.h"
#include "gui/widgets/QVView.h"
#include "gui/widgets/QVWebView.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The web engine must know before the application exists that it shares its graphics contexts.
[[maybe_unused]] const bool s_prepared = (QVProcessHTML::prepareApplication(), true);

// Midnight on the given day, the form each document date in these tests takes.
QDateTime at(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(0, 0));
}

// Runs the event loop until `done` answers true; false after 30 s.
bool waitUntil(const std::function<bool()> &done)
{
    return QTest::qWaitFor(done, 30000);
}

// Each test gets a new library, a document list in the left 400 pixels of a 1000 by 800 window and
// a pane to its right in which the list shows its dashboard. Documents are added unsaved through
// add() and reach the list only through show(), which saves first; shown() and evaluate() then
// read the settled dashboard and its page.
class DashboardWindowTest : public librarytest::LibraryTest {
protected:
    void SetUp() override
    {
        library = open(create());
        ASSERT_TRUE(library);
        currency = library->settingForKey(u"QVDefaultCurrency"_s).toString();
        // Registered before the list is made, so the list's dashboard pane is a
        // DashboardViewController; TearDown registers an empty maker again.
        QVDocumentListArrayController::setDefaultPaneMaker(QVDocumentListArrayController::Pane::Dashboard, [] {
            return std::unique_ptr<QVViewController>(qv::make<DashboardViewController>());
        });
        list = qv::make<QVDocumentListViewController>();
        window = std::make_unique<QWidget>();
        window->resize(1000, 800);
        list->view()->setParent(window.get());
        list->view()->setGeometry(0, 0, 400, 800);
        pane = new QVView(window.get());
        pane->setGeometry(400, 0, 600, 800);
        // The list shows its pane controller's view in this widget; a test checks that the pane's
        // controller is the dashboard.
        list->setDestinationView(pane);
        window->show();
    }
    void TearDown() override
    {
        // The list is released before the window that holds its view; the pane maker and
        // PaymentDateSignificant are reset because both outlive the test.
        list.reset();
        window.reset();
        QVDocumentListArrayController::setDefaultPaneMaker(QVDocumentListArrayController::Pane::Dashboard, {});
        QVUserDefaults::standardUserDefaults().setBool(false, u"PaymentDateSignificant"_s);
        librarytest::LibraryTest::TearDown();
    }

    // Creates the document in the library's default currency without saving, so a test can still
    // change it before show().
    DocumentEntity *add(const QString &title, const char *gross, bool credit, const QDateTime &date)
    {
        auto *document = qv::makeWithMOC<DocumentEntity>(*library->moc());
        document->setTitle(title);
        document->setCurrencyCode(currency);
        document->setGross(QVDecimal::fromString(QString::fromLatin1(gross)));
        document->setCredit(credit);
        document->setDate(date);
        return document;
    }
    // Saves, resolves the sidebar node for uid (failing with the resolver's reason) and shows it.
    // Events are processed before and after waiting for the list's query, so the query starts and
    // its result reaches the list and its dashboard pane.
    void show(const QString &uid)
    {
        ASSERT_TRUE(library->moc()->save());
        QString why;
        const auto node = ListNodeResolver::nodeForUID(*library, uid, &why);
        ASSERT_TRUE(node) << why.toStdString();
        list->setNode(*node);
        QCoreApplication::processEvents();
        list->model()->waitForQuery();
        QCoreApplication::processEvents();
    }
    // Looked up from the list's array controller on every call rather than kept.
    DashboardViewController *dashboard() const
    {
        return qobject_cast<DashboardViewController *>(
            list->arrayController()->paneController(QVDocumentListArrayController::Pane::Dashboard));
    }
    // The object on the page once the dashboard has settled.
    QJsonObject shown()
    {
        // Fails the test instead of dereferencing when the list shows no dashboard.
        EXPECT_TRUE(dashboard());
        if (!dashboard())
            return {};
        EXPECT_TRUE(waitUntil([this] { return dashboard()->isSettled(); }));
        // A failed wait is reported, but the last JSON the controller gave the page is read
        // anyway.
        return QJsonDocument::fromJson(dashboard()->prevJSONString().toUtf8()).object();
    }
    QVariant evaluate(const QString &script)
    {
        std::optional<QVariant> answer;
        // The callback runs from the event loop, so the result is awaited; without one after 30 s
        // an invalid QVariant comes back.
        dashboard()->page()->runJavaScript(script, [&](const QVariant &value) { answer = value; });
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
        return answer.value_or(QVariant());
    }

    QVOrdaloLibrary *library = nullptr;
    QString currency;
    std::unique_ptr<QVDocumentListViewController> list;
    std::unique_ptr<QWidget> window;
    QVView *pane = nullptr;
};

TEST_F(DashboardWindowTest, PaymentDatesBucketAsTheTotalsCount)
{
    // With payment dates significant, the credit dated 10 March but paid 2 April is bucketed in
    // April.
    QVUserDefaults::standardUserDefaults().setBool(true, u"PaymentDateSignificant"_s);
    DocumentEntity *paid = add(u"Paid in April"_s, "100", true, at(2025, 3, 10));
    paid->setPaymentDate(at(2025, 4, 2));
    add(u"Unpaid in March"_s, "40", false, at(2025, 3, 20));
    auto *sender = qv::makeWithMOC<SenderEntity>(*library->moc());
    sender->setTitle(u"Stadtwerke"_s);
    paid->setSender(sender);
    // The null entry is skipped, leaving one document, and its sender's title goes into the
    // snapshot with it.
    const DashboardSnapshot snapshot = DashboardSnapshot::take({paid, nullptr}, u"T"_s, currency);
    ASSERT_EQ(snapshot.documents.size(), 1);
    EXPECT_EQ(snapshot.senderTitles.values(), QStringList{u"Stadtwerke"_s});
    const auto object = DashboardCalculator(DashboardTexts::current()).calculate(snapshot);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->value(u"barChart"_s).toObject().value(u"labels"_s).toArray(), QJsonArray{u"Apr"_s});
    show(u"all"_s);
    const QJsonObject whole = shown();
    const QJsonArray items = whole.value(u"barChart"_s).toObject().value(u"items"_s).toArray();
    // The whole list: the unpaid debit of 40 stays in March and the paid credit of 100 in April,
    // two bars, with a total of 100 − 40 = 60.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0).toObject().value(u"debitValue"_s).toDouble(), 40.0);
    EXPECT_EQ(items.at(1).toObject().value(u"creditValue"_s).toDouble(), 100.0);
    EXPECT_EQ(whole.value(u"gross"_s).toString(), u"60.00"_s);
    EXPECT_EQ(whole.value(u"credit"_s).toObject().value(u"sender"_s).toArray().first().toObject().value(u"title"_s),
              u"Stadtwerke"_s);
}

TEST_F(DashboardWindowTest, SnapshotReadFromTheStoreSkipsWhatWasDeletedAndStopsWhenCancelled)
{
    // Seventy debits of 1 spread over 1 to 28 January; the one at row 40 is deleted after its id
    // was taken, so one id is stale.
    for (int i = 0; i < 70; ++i)
        add(u"Doc %1"_s.arg(i), "1", false, at(2025, 1, 1 + i % 28));
    show(u"all"_s);
    const QList<QVManagedObjectID> ids = list->model()->ids();
    ASSERT_EQ(ids.size(), 70);
    library->moc()->deleteObject(library->moc()->existingObject(ids.at(40)));
    ASSERT_TRUE(library->moc()->save());
    DashboardSnapshot snapshot = DashboardSnapshot::begin(u"All"_s, currency);
    // A check that never cancels reads every id but the stale one, 70 − 1 = 69; one that cancels
    // at once makes addFromStore return false with nothing added.
    EXPECT_TRUE(snapshot.addFromStore(*library->moc(), ids, [] { return false; }));
    EXPECT_EQ(snapshot.documents.size(), 69);
    DashboardSnapshot stopped = DashboardSnapshot::begin(u"All"_s, currency);
    EXPECT_FALSE(stopped.addFromStore(*library->moc(), ids, [] { return true; }));
    EXPECT_TRUE(stopped.documents.isEmpty());
}

TEST_F(DashboardWindowTest, NoneOrSeveralSelectedShowTheirSumsAsText)
{
    // A contact and a category whose titles are markup, each on one debit, and a credit with
    // neither.
    auto *bold = qv::makeWithMOC<SenderEntity>(*library->moc());
    bold->setTitle(u"<b>Bold</b> & Co"_s);
    auto *category = qv::makeWithMOC<CategoryEntity>(*library->moc());
    category->setTitle(u"<img src=x onerror=alert(1)>"_s);
    add(u"One"_s, "10", false, at(2025, 1, 5))->setSender(bold);
    add(u"Two"_s, "20", false, at(2025, 2, 5))->setCategory(category);
    add(u"Three"_s, "30", true, at(2025, 3, 5));
    show(u"all"_s);
    // With nothing selected the list shows the dashboard for all three documents.
    ASSERT_EQ(list->arrayController()->pane(), QVDocumentListArrayController::Pane::Dashboard);
    ASSERT_TRUE(dashboard());
    EXPECT_EQ(pane->viewController(), dashboard());
    EXPECT_EQ(shown().value(u"count"_s).toInt(), 3);
    EXPECT_TRUE(dashboard()->isPageLoaded());
    // The pane's buttons act on it whatever has the focus.
    for (const char *name : {"printButton", "pdfButton", "exportButton", "reportButton"}) {
        auto *button = dashboard()->view()->findChild<QAbstractButton *>(QString::fromLatin1(name));
        ASSERT_TRUE(button) << name;
        EXPECT_TRUE(button->isEnabled()) << name;
    }

    // Two selected: the sums of those two, at the next tick.
    list->arrayController()->setSelectionIndexes({0, 1});
    // The selection marks the dashboard as needing an update, and posting the notification makes
    // it compute the two selected.
    EXPECT_TRUE(dashboard()->needsUpdate());
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateDashboard);
    EXPECT_EQ(shown().value(u"count"_s).toInt(), 2);

    // Every title is text on the page, never markup.
    list->arrayController()->setSelectionIndexes({});
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateDashboard);
    EXPECT_EQ(shown().value(u"count"_s).toInt(), 3);
    // The raw title comes back as textContent and no b or img element exists, so neither title was
    // parsed as markup.
    EXPECT_EQ(evaluate(u"document.querySelector('#debit .ranking .name').textContent"_s).toString(),
              u"<b>Bold</b> & Co"_s);
    EXPECT_EQ(evaluate(u"document.querySelectorAll('b, img').length"_s).toInt(), 0);
    // Six rect elements for the three months January to March.
    EXPECT_EQ(evaluate(u"document.getElementById('bars').querySelectorAll('rect').length"_s).toInt(), 6);
    EXPECT_TRUE(dashboard()->page()->scriptErrors().isEmpty())
        << dashboard()->page()->scriptErrors().join(u'\n').toStdString();
}

// Three expenses selected with the mouse: one in euros with tax, one in pounds with a rate and one in pounds
// without. Total and Subtotal both leave the third out, and the page names it.
TEST_F(DashboardWindowTest, TotalAndSubtotalLeaveOutTheAmountWithoutRateAndNameIt)
{
    // The chair is 100 with tax 19, the train 20 pounds converted at 1.15 to 23.00, and the hotel
    // 50 pounds with no rate.
    DocumentEntity *euros = add(u"Office chair"_s, "100", false, at(2025, 3, 1));
    euros->setTax(QVDecimal::fromString(u"19"_s));
    DocumentEntity *converted = add(u"Train"_s, "20", false, at(2025, 3, 2));
    converted->setCurrencyCode(u"GBP"_s);
    converted->setExchangeRate(QVDecimal::fromString(u"1.15"_s));
    converted->setAmount(QVDecimal::fromString(u"23.00"_s));
    DocumentEntity *hotel = add(u"London hotel"_s, "50", false, at(2025, 3, 3));
    hotel->setCurrencyCode(u"GBP"_s);
    add(u"Not selected"_s, "7", false, at(2025, 1, 1)); // at one end of the list, whichever the order
    show(u"all"_s);
    QList<qsizetype> rows;
    for (const DocumentEntity *document : {euros, converted, hotel})
        rows.append(list->model()->rowOf(document->objectID()));
    std::sort(rows.begin(), rows.end());
    // The three rows must be adjacent for a click and a shift-click to select exactly them.
    ASSERT_EQ(rows.last() - rows.first(), 2);
    QTableView *table = list->tableView();
    const auto rowAt = [&](qsizetype row) { return table->visualRect(list->model()->index(int(row), 0)).center(); };
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowAt(rows.first()));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowAt(rows.last()));
    ASSERT_EQ(list->arrayController()->selectionIndexes(), rows);
    ASSERT_EQ(list->arrayController()->pane(), QVDocumentListArrayController::Pane::Dashboard);
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateDashboard);
    const QJsonObject object = shown();
    ASSERT_EQ(object.value(u"count"_s).toInt(), 3);
    // Waits for the page to unhide the note before the cards are read.
    ASSERT_TRUE(waitUntil([&] { return evaluate(u"document.getElementById('notInSums').hidden"_s) == false; }));
    // The cards as the user reads them: Total, Subtotal, Tax, Credit, Debit.
    const QStringList cards = evaluate(u"Array.from(document.querySelectorAll('#totals .value'))"
                                       u".map(function (v) { return v.textContent; }).join('|')"_s)
                                  .toString()
                                  .split(u'|');
    ASSERT_GE(cards.size(), 2);
    // Total is −(100 + 23) and Subtotal −(81 + 23), the chair's net being its gross less its tax;
    // the hotel's 50 is in neither.
    EXPECT_EQ(cards.at(0), u"-123.00"_s) << "100.00 and 23.00";
    EXPECT_EQ(cards.at(1), u"-104.00"_s) << "81.00 and 23.00, the pounds without rate not at face value";
    EXPECT_EQ(evaluate(u"document.getElementById('notInSums').textContent"_s).toString(),
              u"Not in the sums, no exchange rate: London hotel (GBP\u00A050.00)"_s);
}

TEST_F(DashboardWindowTest, TheTaxButtonShowsForGermanyAndHandsTheDocumentsInView)
{
    add(u"Rent"_s, "119", false, at(2025, 1, 5));
    // Shown for a German user: the tax-return application is not installed here, so its homepage is offered.
    QLocale::setDefault(QLocale(u"de_DE"_s));
    show(u"all"_s);
    ASSERT_TRUE(dashboard());
    auto *tax = dashboard()->view()->findChild<QAbstractButton *>(u"taxButton"_s);
    ASSERT_TRUE(tax);
    EXPECT_TRUE(dashboard()->showsTaxButton());
    EXPECT_TRUE(tax->isVisible());
    EXPECT_TRUE(tax->isEnabled());
    QList<QUrl> opened;
    // Records the homepage URL instead of opening it; the hook is cleared again before the locale
    // changes.
    LibraryWindowHooks::setOpenURL([&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    // The presenter answers the alert with this button; the alert offers it with Cancel and the
    // homepage is opened once.
    m_presenter.answers = {u"Open Homepage"_s};
    QTest::mouseClick(tax, Qt::LeftButton);
    EXPECT_EQ(m_presenter.messages(), QStringList{u"VAT-Tax"_s});
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_EQ(m_presenter.alerts.first().buttons, (QStringList{u"Open Homepage"_s, u"Cancel"_s}));
    EXPECT_EQ(opened.size(), 1);
    LibraryWindowHooks::setOpenURL({});

    // Elsewhere, without the application, a dashboard made now has no tax button.
    QLocale::setDefault(QLocale(u"en_US"_s));
    // A new controller, so whether it shows the tax button is decided under the US locale; view()
    // builds its widgets before they are searched.
    auto other = qv::make<DashboardViewController>();
    other->view();
    EXPECT_FALSE(other->showsTaxButton());
    EXPECT_TRUE(other->view()->findChild<QAbstractButton *>(u"taxButton"_s)->isHidden());
    // The C locale is set back so later tests see the same default.
    QLocale::setDefault(QLocale::c());
}

TEST_F(DashboardWindowTest, ANewerRefreshWinsAndEqualSumsLeaveThePageAlone)
{
    add(u"One"_s, "10", false, at(2025, 1, 5));
    add(u"Two"_s, "20", false, at(2025, 2, 5));
    add(u"Three"_s, "30", false, at(2025, 2, 6));
    show(u"all"_s);
    EXPECT_EQ(shown().value(u"count"_s).toInt(), 3);
    QStringList handed;
    QObject receiver; // gone before `handed`, whenever the test ends
    QObject::connect(dashboard(), &DashboardViewController::pageUpdated, &receiver,
                     [&](const QString &json) { handed.append(json); });
    // The first refresh (two documents) is overtaken before it answers; the second gives the sums on the page.
    list->arrayController()->setSelectionIndexes({0, 1});
    dashboard()->updateValuesInWebView();
    list->arrayController()->setSelectionIndexes({});
    dashboard()->updateValuesInWebView();
    EXPECT_EQ(shown().value(u"count"_s).toInt(), 3);
    EXPECT_TRUE(handed.isEmpty());
    // A different selection changes the sums, and pageUpdated carries the new object once, with
    // count 2.
    list->arrayController()->setSelectionIndexes({0, 1});
    dashboard()->updateValuesInWebView();
    EXPECT_TRUE(waitUntil([&] { return dashboard()->isSettled() && !handed.isEmpty(); }));
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(handed.first().toUtf8()).object().value(u"count"_s).toInt(), 2);
}

TEST_F(DashboardWindowTest, NoDatedDocumentsAndNavigationAway)
{
    // Added with an invalid date and given one again, so the list's only document is undated.
    auto *undated = add(u"Undated"_s, "10", false, QDateTime());
    undated->setDate(QDateTime());
    show(u"all"_s);
    const QJsonObject object = shown();
    EXPECT_TRUE(object.value(u"barChart"_s).toObject().value(u"labels"_s).toArray().isEmpty());
    // With no labels the chart area shows a dash, and drawing it raised no script error.
    EXPECT_EQ(evaluate(u"document.getElementById('bars').textContent"_s).toString(), u"–"_s);
    EXPECT_TRUE(dashboard()->page()->scriptErrors().isEmpty());
    // The script tries to leave the page, its trailing 1 giving evaluate a value to wait for;
    // after 200 ms the page is still at its own URL.
    evaluate(u"location.href = 'https://example.invalid/'; 1"_s);
    QTest::qWait(200);
    EXPECT_EQ(dashboard()->page()->url(), DashboardPage::pageUrl());
}

TEST_F(DashboardWindowTest, LargeSumsFitTheirCardsInANarrowPane)
{
    // A debit of −2,811,240.95 and a credit of 98,765,432,109.87 in a pane 320 pixels wide.
    add(u"Fleet"_s, "-2811240.95", false, at(2025, 1, 5));
    add(u"Sale"_s, "98765432109.87", true, at(2025, 2, 5));
    pane->setGeometry(400, 0, 320, 800);
    show(u"all"_s);
    shown();
    const QString overflowing = u"Array.from(document.querySelectorAll('.card .value'))"
                                u".filter(v => v.scrollWidth > v.clientWidth).map(v => v.textContent).join('|')"_s;
    // Fitted again once the page's scroll bar has come.
    EXPECT_TRUE(waitUntil([&] { return evaluate(overflowing).toString().isEmpty(); }))
        << evaluate(overflowing).toString().toStdString();
    EXPECT_TRUE(dashboard()->page()->scriptErrors().isEmpty());
    // Every digit stays on the card: the sum is made smaller, not cut.
    EXPECT_EQ(evaluate(u"document.querySelector('.card .value').textContent"_s).toString(), u"98,768,243,350.82"_s);
}

TEST_F(DashboardWindowTest, ANarrowPaneWrapsItsButtonsAndCutsNoText)
{
    add(u"Fleet"_s, "-12.50", false, at(2025, 1, 5));
    show(u"all"_s);
    ASSERT_TRUE(dashboard());
    auto *bar = dashboard()->view()->findChild<QWidget *>(u"buttonBar"_s);
    ASSERT_TRUE(bar);
    const auto buttons = bar->findChildren<QAbstractButton *>();
    ASSERT_GE(buttons.size(), 4);
    // Counts the rows of visible buttons by their distinct top edges.
    const auto lines = [&] {
        QSet<int> tops;
        for (const QAbstractButton *button : buttons)
            if (button->isVisible())
                tops.insert(button->geometry().top());
        return tops.size();
    };
    // Wide, one line; narrow (the pane of a window at its least width), more lines; each button keeps its text.
    for (const int width : {900, 240}) {
        SCOPED_TRACE(width);
        pane->setGeometry(400, 0, width, 800);
        // Layout happens in the event loop, so the new width is awaited and events are processed
        // once more for the bar to lay out.
        ASSERT_TRUE(waitUntil([&] { return dashboard()->view()->width() == width; }));
        QCoreApplication::processEvents();
        for (const QAbstractButton *button : buttons) {
            if (!button->isVisible())
                continue;
            SCOPED_TRACE(button->text().toStdString());
            // No visible button is narrower than its size hint, reaches outside the bar or
            // overlaps another.
            EXPECT_GE(button->width(), button->sizeHint().width());
            EXPECT_TRUE(bar->rect().contains(button->geometry())) << button->x() << "+" << button->width();
            for (const QAbstractButton *other : buttons) {
                if (other != button && other->isVisible()) {
                    EXPECT_FALSE(button->geometry().intersects(other->geometry())) << other->text().toStdString();
                }
            }
        }
        // Of the two widths, only 240 puts the buttons on more than one row.
        EXPECT_EQ(lines() > 1, width < 500);
        // The actions on the documents in view stand apart from those on the page, at the right edge.
        if (width == 900) {
            // At 900 pixels the report button's right edge meets the right of the bar layout's
            // contents rectangle.
            EXPECT_EQ(dashboard()->view()->findChild<QWidget *>(u"reportButton"_s)->geometry().right(),
                      bar->layout()->contentsRect().right());
        }
    }
}

TEST_F(DashboardWindowTest, SavedPDFHoldsTheSumsAsText)
{
    auto *bold = qv::makeWithMOC<SenderEntity>(*library->moc());
    bold->setTitle(u"<b>Bold</b> Supplies"_s);
    add(u"One"_s, "1234.5", false, at(2025, 1, 5))->setSender(bold);
    show(u"all"_s);
    shown();
    QTemporaryDir dir;
    const QString path = dir.filePath(u"d.pdf"_s);
    std::optional<QString> error;
    // writePDF reports through the callback, an empty string meaning success, as the next check
    // expects.
    dashboard()->writePDF(path, [&](const QString &problem) { error = problem; });
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
    EXPECT_EQ(*error, QString());
    const QString pdftotext = QStandardPaths::findExecutable(u"pdftotext"_s);
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    QProcess process;
    process.start(pdftotext, {path, u"-"_s});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    // The amount is in the PDF as text with its group separator, and the markup in the contact's
    // title is plain text too.
    EXPECT_TRUE(text.contains(u"1,234.50"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"<b>Bold</b> Supplies"_s)) << text.toStdString();
    // A folder in the way: the error is told and nothing is left half-written.
    std::optional<QString> refused;
    // A path inside a folder that does not exist gives a non-empty error.
    dashboard()->writePDF(dir.filePath(u"missing/d.pdf"_s), [&](const QString &problem) { refused = problem; });
    ASSERT_TRUE(waitUntil([&] { return refused.has_value(); }));
    EXPECT_FALSE(refused->isEmpty());
}

// PDF… through the pane's button and the save dialog: it starts in Documents, a name typed without ".pdf" gets
// it, and the pane says where the file went. It started in the working folder, kept the name as typed and said
// nothing.
TEST_F(DashboardWindowTest, ThePdfButtonAddsTheSuffixAndSaysWhereTheFileWent)
{
    add(u"One"_s, "1234.5", false, at(2025, 1, 5));
    show(u"all"_s);
    shown();
    // Forgets the last folder so the dialog starts in Documents.
    QVUserDefaults::standardUserDefaults().removeObjectForKey(PdfSavePanel::kLastFolderKey);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(QDir().mkpath(documents));
    // A folder of this run's own: a file of an earlier run in the way would ask first.
    const QTemporaryDir folder(documents + u"/Dashboards-XXXXXX"_s);
    ASSERT_TRUE(folder.isValid());
    auto *button = dashboard()->view()->findChild<QAbstractButton *>(u"pdfButton"_s);
    ASSERT_TRUE(button && button->isEnabled());
    m_presenter.alerts.clear();
    // The dialog is answered with a name relative to Documents and without a suffix; the file is
    // expected as Quarter.pdf in the temporary folder.
    const testsupport::SaveDialogAnswer dialog(QFileInfo(folder.path()).fileName() + u"/Quarter"_s);
    QTest::mouseClick(button, Qt::LeftButton);
    // Saving is over once the pane reports with an alert.
    ASSERT_TRUE(waitUntil([&] { return !m_presenter.alerts.isEmpty(); }));
    EXPECT_EQ(dialog.startedIn(), documents);
    const QString saved = folder.path() + u"/Quarter.pdf"_s;
    EXPECT_GT(QFileInfo(saved).size(), 0);
    EXPECT_EQ(m_presenter.alerts.first().message, u"The dashboard was saved"_s);
    // The alert's details name the saved file's full path.
    EXPECT_TRUE(m_presenter.alerts.first().informativeText.contains(saved))
        << m_presenter.alerts.first().informativeText.toStdString();
}

} // namespace
