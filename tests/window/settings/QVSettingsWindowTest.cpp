// The library settings window on a library opened headless: the seven panes and "LastSetting", each reset
// writing only its own key, the VAT rates as typed, the currency change on EUR, CHF and USD documents against a
// local rate server, adding and removing a watched folder, and starting one that was not set up here.
#include "tests/support/LibraryTestSupport.h"

#include "window/settings/QVSettingsImport.h"
#include "window/settings/QVSettingsReminders.h"
#include "window/settings/QVSettingsTrackedFolders.h"
#include "window/settings/QVSourceTableCellView.h"
#include "window/settings/SettingsExportPane.h"

#include "import/QVSources.h"
#include "window/settings/QVSettingsViewController.h"
#include "window/settings/QVSettingsWindowController.h"

#include "app/ProgramExtensions.h"
#include "app/QVGlobal.h"
#include "app/ReminderScheduler.h"

#include "platform/usernotify/DBusNotificationCenter.h"
#include "platform/usernotify/QVUserNotificationCenter.h"

#include "values/templates/QVSettingsExport.h"
#include "values/templates/QVTokenDate.h"

#include "import/QVImport.h"

#include "model/CurrencyChange.h"
#include "model/DocumentEntity.h"
#include "model/LibraryExchangeRates.h"
#include "model/ManagedObjectContextKit.h"
#include "model/ManagedObjectKit.h"
#include "model/SourceEntity.h"

#include "recognition/QVExchangeRate.h"

#include "gui/widgets/QVWindow.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/plist/QVPropertyList.h"

#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestSupport.h"

#include "kit/Coercion.h"
#include "tests/support/TestValues.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLineParser>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

class SettingsWindow : public librarytest::LibraryTest {
protected:
    void SetUp() override
    {
        // Registration happens before open(create()), so the library is opened with the
        // exchange-rate, import and sources services already registered. The LastSetting default
        // is removed first so that a value left by an earlier test cannot choose the first pane
        // shown.
        QVSettingsWindowController::install();
        LibraryExchangeRates::registerService();
        QVImport::registerService();
        QVSources::registerService();
        QVUserDefaults::standardUserDefaults().removeObjectForKey(QVSettingsViewController::kLastSettingKey);
        m_library = open(create());
        ASSERT_TRUE(m_library);
    }
    void TearDown() override
    {
        // The controller is destroyed before LibraryTest::TearDown runs, so the window and its
        // panes go away while the library they were given is still open.
        m_controller.reset();
        LibraryTest::TearDown();
    }

    // Creates the controller on first use, calling configure() before setLibrary(). Later calls
    // return the same instance until m_controller is reset, which the VAT switch test does once
    // per locale to get panes built afresh.
    QVSettingsWindowController &controller()
    {
        if (!m_controller) {
            m_controller = std::make_unique<QVSettingsWindowController>();
            m_controller->configure();
            m_controller->setLibrary(m_library);
        }
        return *m_controller;
    }
    QVSettingsViewController &content() { return *controller().settingsViewController(); }
    // window() is called only for its effect: the panes are looked up only once the window has
    // been asked for. qobject_cast yields null when the named pane is missing or of another type,
    // which callers check with ASSERT_TRUE.
    template <class T> T *pane(const QString &name)
    {
        controller().window();
        return qobject_cast<T *>(content().paneController(name));
    }
    // Closing and then showing the window again makes the controller pick its pane anew, so the
    // returned name is the one chosen on opening rather than the one left selected.
    QString shownAfterOpening()
    {
        controller().close();
        controller().showWindow();
        return content().selectedPaneName();
    }

    // Set in SetUp from open(create()); the fixture only reads it and never deletes it.
    QVOrdaloLibrary *m_library = nullptr;
    std::unique_ptr<QVSettingsWindowController> m_controller;
};

// The titles are read row by row from the list widget, so they are checked in display order. The
// internal pane names must match defaultPaneNames(), with one view controller per row.
TEST_F(SettingsWindow, SevenPanesInOrder)
{
    controller().showWindow();
    QListWidget *table = content().tableView();
    ASSERT_TRUE(table);
    QStringList titles;
    for (int row = 0; row < table->count(); ++row)
        titles.append(table->item(row)->text());
    EXPECT_EQ(titles, (QStringList{u"Import"_s, u"Fields"_s, u"Watched Folders"_s, u"Export Templates"_s,
                                   u"Reminders"_s, u"Banking"_s, u"Updates"_s}));
    EXPECT_EQ(content().paneNames(), QVSettingsViewController::defaultPaneNames());
    EXPECT_EQ(content().viewControllers().size(), 7);
}

TEST_F(SettingsWindow, EscapeAndCtrlWCloseTheWindow)
{
    // The window is shown again at the start of each pass, because the key tried in the previous
    // pass is expected to have closed it.
    for (const QKeyCombination key : {QKeyCombination(Qt::Key_Escape), Qt::ControlModifier | Qt::Key_W}) {
        controller().showWindow();
        QWidget *window = controller().window();
        // The window is made active and the test waits for that, so a focus widget can exist. The
        // key goes to that widget when there is one and to the window otherwise, and the window
        // must be hidden afterwards.
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, key.key(),
                        key.keyboardModifiers());
        EXPECT_FALSE(window->isVisible()) << QKeySequence(key).toString().toStdString();
    }
}

// A missing key, an unknown pane name and an empty string all fall back to QVSettingsImport. Only
// a name that matches a pane, such as QVSettingsExport, chooses that pane.
TEST_F(SettingsWindow, LastSettingChoosesThePane)
{
    const struct {
        const char *lastSetting;
        const char *shown;
    } cases[] = {
        {nullptr, "QVSettingsImport"},
        {"QVSettingsExport", "QVSettingsExport"},
        {"QVSettingsNothing", "QVSettingsImport"},
        {"", "QVSettingsImport"},
    };
    for (const auto &c : cases) {
        if (c.lastSetting)
            QVUserDefaults::standardUserDefaults().setObjectForKey(QString::fromLatin1(c.lastSetting),
                                                                   QVSettingsViewController::kLastSettingKey);
        else
            QVUserDefaults::standardUserDefaults().removeObjectForKey(QVSettingsViewController::kLastSettingKey);
        EXPECT_EQ(shownAfterOpening(), QString::fromLatin1(c.shown)) << (c.lastSetting ? c.lastSetting : "(none)");
    }

    // A pane chosen in the list is remembered and shown again after reopening.
    content().selectRow(4);
    // Row 4, the fifth title "Reminders", is stored under LastSetting by its pane name as soon as
    // it is selected.
    EXPECT_EQ(QVUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("LastSetting")),
              QStringLiteral("QVSettingsReminders"));
    EXPECT_EQ(shownAfterOpening(), QStringLiteral("QVSettingsReminders"));
    // Written while the window is open, it waits for the next opening.
    QVUserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("QVSettingsBanking"),
                                                           QStringLiteral("LastSetting"));
    // LastSetting was rewritten to Banking while the window was open. showWindow on the open
    // window keeps Reminders, and only the next opening through close() then showWindow() reads
    // the new value.
    controller().showWindow();
    EXPECT_EQ(content().selectedPaneName(), QStringLiteral("QVSettingsReminders"));
    EXPECT_EQ(shownAfterOpening(), QStringLiteral("QVSettingsBanking"));
}

// Every template key and referencePattern is first set to one edited template and synchronized to
// disk. Then exactly one reset runs, and the test checks that nothing is left dirty, that the
// reset key changed and got its default, that every other key still holds the edit, and that the
// file matches memory for every key.
TEST_F(SettingsWindow, EachResetWritesOnlyItsKey)
{
    auto *exportPane = pane<SettingsExportPane>(QStringLiteral("QVSettingsExport"));
    auto *importPane = pane<QVSettingsImport>(QStringLiteral("QVSettingsImport"));
    ASSERT_TRUE(exportPane && importPane);
    // The views are loaded before any reset is called on the panes.
    exportPane->view();
    importPane->view();
    QVOrdaloSettings *settings = m_library->settings();
    // The edited value is the literal "edited " followed by a date token, so it differs from any
    // default. A reset is detected by its bytes no longer equalling this value.
    const QByteArray edited = QVToken::archivedTemplate(
        {QStringLiteral("edited "), QVToken::toVariant(QVToken::make<QVTokenDate>(
                                        QStringLiteral("Date"), QStringLiteral("date"), QStringLiteral("year")))});
    QStringList keys;
    for (const auto &entry : SettingsExportPane::templates())
        keys.append(entry.key);
    // referencePattern belongs to the import pane and has no entry in
    // SettingsExportPane::templates(). Its default is therefore not compared inside the loop;
    // after the loop it is evaluated with counter 7 and must give "7".
    keys.append(QStringLiteral("referencePattern"));

    const QList<std::pair<QString, std::function<void()>>> resets{
        {u"exportPattern"_s, [&] { exportPane->doResetFileTemplate(); }},
        {u"topLeftPattern"_s, [&] { exportPane->doResetTopLeftCorner(); }},
        {u"topRightPattern"_s, [&] { exportPane->doResetTopRightCorner(); }},
        {u"bottomLeftPattern"_s, [&] { exportPane->doResetBottomLeftCorner(); }},
        {u"bottomRightPattern"_s, [&] { exportPane->doResetBottomRightCorner(); }},
        {u"reasonPattern"_s, [&] { exportPane->doResetReason(); }},
        {u"referencePattern"_s, [&] { importPane->doResetReferencePattern(); }},
    };
    for (const auto &[key, reset] : resets) {
        for (const QString &each : keys)
            settings->setObjectForKey(edited, each);
        // Synchronizing first makes disk and memory agree on the edited values. Any difference
        // found afterwards can only have been written by the reset.
        settings->synchronize();
        reset();
        // isDirty() false means the reset wrote the settings file itself, rather than leaving the
        // change for a later synchronize.
        EXPECT_FALSE(settings->isDirty()) << key.toStdString() << ": written at once";
        for (const auto &entry : SettingsExportPane::templates()) {
            if (entry.key == key) {
                EXPECT_EQ(settings->objectForKey(key).toByteArray(), entry.defaultData()) << key.toStdString();
            }
        }
        const QVariantMap onDisk = QVPropertyList::readFile(settings->path()).toMap();
        for (const QString &each : keys) {
            // changed must be true for the reset key alone. For example, doResetReason may alter
            // reasonPattern but must leave exportPattern and referencePattern holding the edited
            // bytes.
            const bool changed = settings->objectForKey(each).toByteArray() != edited;
            EXPECT_EQ(changed, each == key) << "reset of " << key.toStdString() << ", key " << each.toStdString();
            EXPECT_EQ(onDisk.value(each).toByteArray(), settings->objectForKey(each).toByteArray())
                << each.toStdString();
        }
    }
    // The last reset wrote the plain counter.
    EXPECT_EQ(QVToken::stringForObject(TokenObject(QVariantMap{{QStringLiteral("counter"), 7}}),
                                       settings->objectForKey(QStringLiteral("referencePattern"))),
              QStringLiteral("7"));
}

// Accepted input may use percent signs, commas, semicolons or spaces as separators and a comma as
// the decimal mark, so "7,5" gives 7.5. -5 passes while -100 and -250% are refused, as are words,
// trailing letters and "inf". Empty text gives no rates rather than a refusal.
TEST_F(SettingsWindow, TypedVATRates)
{
    const struct {
        const char *typed;
        QList<QVDecimal> rates; // empty with `none` for nil
        bool none;
        bool refused;
    } cases[] = {
        {"19%, 7%", {dec("19"), dec("7")}, false, false},
        {"19 %; 7,5", {dec("19"), dec("7.5")}, false, false},
        {"8.1 2.6 3.8", {dec("8.1"), dec("2.6"), dec("3.8")}, false, false},
        {"-5", {dec("-5")}, false, false},
        {"", {}, true, false},
        {"-100", {}, false, true},
        {"-250%", {}, false, true},
        {"nineteen", {}, false, true},
        {"19, 7x", {}, false, true},
        {"inf", {}, false, true},
    };
    for (const auto &c : cases) {
        QString problem;
        const auto parsed = QVSettingsImport::parseTaxRates(QString::fromUtf8(c.typed), &problem);
        // An empty optional marks a refused text, and a refused text must also fill in the problem
        // string.
        ASSERT_EQ(parsed.has_value(), !c.refused) << c.typed;
        if (c.refused) {
            EXPECT_FALSE(problem.isEmpty()) << c.typed;
            continue;
        }
        // An accepted value is a QVariant whose invalid state stands for "no rates". Otherwise it
        // holds a list of QVDecimal values compared in the order typed.
        EXPECT_EQ(!parsed->isValid(), c.none) << c.typed;
        QList<QVDecimal> rates;
        for (const QVariant &rate : parsed->toList())
            rates.append(rate.value<QVDecimal>());
        EXPECT_EQ(rates, c.rates) << c.typed;
    }

    auto *importPane = pane<QVSettingsImport>(QStringLiteral("QVSettingsImport"));
    importPane->view();
    QLineEdit *field = importPane->taxRatesField();
    ASSERT_TRUE(field);
    QVOrdaloSettings *settings = m_library->settings();
    // Storing valid rates through doVAT also sets QVPrefSetupDone in the library settings.
    field->setText(QStringLiteral("19, 7"));
    importPane->doVAT();
    EXPECT_EQ(settings->taxRates(), (QList<QVDecimal>{dec("19"), dec("7")}));
    EXPECT_TRUE(qv::toBool(settings->objectForKey(QStringLiteral("QVPrefSetupDone"))));
    // A refused text stores nothing and says why.
    field->setText(QStringLiteral("-120"));
    // -120 is refused, so the rates stored before, 19 and 7, are kept, and the taxRatesProblem
    // label carries a message.
    importPane->doVAT();
    EXPECT_EQ(settings->taxRates(), (QList<QVDecimal>{dec("19"), dec("7")}));
    EXPECT_FALSE(importPane->view()->findChild<QLabel *>(QStringLiteral("taxRatesProblem"))->text().isEmpty());
    // No rates: the key goes and the country's rates apply.
    field->clear();
    // A cleared field removes the rates key, and isDirty() false shows that the removal is already
    // on disk.
    importPane->doVAT();
    EXPECT_FALSE(settings->taxRates().has_value());
    EXPECT_FALSE(settings->isDirty());

    // defaultTaxRatesString follows the default locale, so Germany gives "19%, 7%". The locale is
    // set back to C because QLocale::setDefault stays in effect for later code in this process.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(QVSettingsImport::defaultTaxRatesString(), QStringLiteral("19%, 7%"));
    QLocale::setDefault(QLocale::c());
}

// "Recognise VAT in documents", clicked as the user clicks it, decides whether an import takes the VAT it finds: the
// switch changed nothing (nothing read it). A library that never set it shows what its import does: on where the
// country has rates (German), off where none are known (a locale without a country), and ticking it there says that
// the rates are missing.
TEST_F(SettingsWindow, TheVATSwitchDecidesWhetherAnImportTakesVAT)
{
    auto *import = qobject_cast<QVImport *>(m_library->importService());
    // The import service is configured and started before any file is handed to importFiles.
    ASSERT_TRUE(import);
    import->configure();
    import->kickOffImports();
    QTemporaryDir folder;
    int invoices = 0;
    // An invoice of 119.00 with 19.00 of VAT at 19 %; each one of its own, so that none is a duplicate.
    const auto imported = [&]() -> DocumentEntity * {
        // Each call writes a new PDF with its own number, 2024-1, 2024-2 and so on, so no import
        // is taken for a duplicate. The imported document is found by searching the stored content
        // for "Rechnung " plus that number.
        const QString reference = QStringLiteral("2024-%1").arg(++invoices);
        const QString path = folder.filePath(reference + QStringLiteral(".pdf"));
        {
            QPdfWriter writer(path);
            // At 72 dots per inch the painter's units are points. The lines start at y = 80 and
            // move down 24 each.
            writer.setResolution(72);
            QPainter painter(&writer);
            painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
            int y = 80;
            for (const QString &line : {QStringLiteral("Rechnung ") + reference, QStringLiteral("Datum: 12.03.2024"),
                                        QStringLiteral("Netto 100,00 EUR"), QStringLiteral("MwSt 19% 19,00 EUR"),
                                        QStringLiteral("Gesamtbetrag 119,00 EUR")}) {
                painter.drawText(60, y, line);
                y += 24;
            }
        }
        // importFiles reports completion through the callback. The wait allows up to 60 seconds
        // before the search runs.
        bool done = false;
        import->importFiles(QVariantList{path}, {}, [&] { done = true; });
    EXPECT_TRUE(testsupport::waitUntil([&] { return done; }, 60000));
    const auto all = m_library->moc()->fetch(QVFetchRequest(DocumentEntity::entityName()));
    for (QVManagedObject *object : all.value_or(QList<QVManagedObject *>()))
        if (object->value(QStringLiteral("content")).toString().contains(QStringLiteral("Rechnung ") + reference))
            return static_cast<DocumentEntity *>(object);
    // nullptr when no stored document contains the reference; tax() then reports "none".
    return nullptr;
};
// Gives "none" both for a missing document and for one without tax, so the expectations need only
// compare strings.
const auto tax = [](const DocumentEntity *document) {
    return document && document->tax() ? document->tax()->toString() : QStringLiteral("none");
};
QVOrdaloSettings *settings = m_library->settings();
// The German locale has known rates and C has none. Each pass clears the stored switch so the box
// must show the default import behaviour for that locale.
for (const char *locale : {"de_DE", "C"}) {
    SCOPED_TRACE(locale);
    const bool german = QByteArray(locale) == "de_DE";
    QLocale::setDefault(german ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
    settings->setObjectForKey(QVariant(), QVOrdaloSettings::kRecognizeTaxKey);
    // Resetting the controller drops the old window, so pane() builds an import pane that reads
    // the switch and locale set just above.
    m_controller.reset();
    auto *importPane = pane<QVSettingsImport>(QStringLiteral("QVSettingsImport"));
    importPane->view();
    controller().showWindow();
    QAbstractButton *box = importPane->taxRecognitionSwitch();
    // On the box itself: the row is wider than its text.
    const auto click = [&box] { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); };
    auto *missing = importPane->view()->findChild<QLabel *>(QStringLiteral("taxRecognitionProblem"));
    ASSERT_TRUE(box && missing);
    // With the key unset, the box reflects the locale: checked for German, unchecked for C. No
    // message shows yet, and the first import agrees: "19" for German, "none" for C.
    EXPECT_EQ(box->isChecked(), german) << "what the import does";
    EXPECT_FALSE(missing->isVisibleTo(importPane->view()));
    EXPECT_EQ(tax(imported()), german ? QStringLiteral("19") : QStringLiteral("none"));

    // One click flips the box, stores the new boolean under kRecognizeTaxKey and writes it
    // straight to disk.
    click();
    EXPECT_EQ(box->isChecked(), !german);
    EXPECT_EQ(settings->objectForKey(QVOrdaloSettings::kRecognizeTaxKey), QVariant(!german)) << "stored";
    EXPECT_FALSE(settings->isDirty()) << "and written";
    // On without a rate to recognise with: the pane says what is missing, and the import finds no VAT.
    EXPECT_EQ(missing->isVisibleTo(importPane->view()), !german);
    // After the click, German has recognition off, and C has it on but no rates. Either way the
    // next import finds no VAT, and only C shows the missing-rates label.
    EXPECT_EQ(tax(imported()), QStringLiteral("none"));

    // Under C, typing "19, 7" and pressing Return stores the rates, which hides the label and lets
    // the next import find 19. The rates key is then cleared so the following pass starts without
    // it.
    if (!german) {
        // The rates typed in: the message goes and the VAT is found.
        QLineEdit *field = importPane->taxRatesField();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("19, 7"));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_FALSE(missing->isVisibleTo(importPane->view()));
        EXPECT_EQ(tax(imported()), QStringLiteral("19"));
        settings->setObjectForKey(QVariant(), QVOrdaloSettings::kRatesKey);
    } else {
        // Under German, a second click turns recognition on again and VAT is found once more.
        click();
        EXPECT_TRUE(box->isChecked());
        EXPECT_EQ(tax(imported()), QStringLiteral("19"));
    }
}
QLocale::setDefault(QLocale::c());
}

// Both exchange-rate caches are emptied and the service pointed at the local server before the
// base SetUp. The server answers only the 5th and 6th of March 2024, one tab-separated rate per
// currency. After SetUp the library's default currency is EUR.
class CurrencyChangeTest : public SettingsWindow {
protected:
    void SetUp() override
    {
        QVExchangeRate::clearMemoryCache();
        QDir(QVExchangeRate::cacheFolder()).removeRecursively();
        QVExchangeRate::setServiceAddress(m_server.address());
        m_server.answers.insert(QStringLiteral("/rates/2024-03-05"), {200, "USD\t1.10\nCHF\t0.95\n"});
        m_server.answers.insert(QStringLiteral("/rates/2024-03-06"), {200, "USD\t1.20\nCHF\t0.90\n"});
        SettingsWindow::SetUp();
        m_library->settings()->setObjectForKey(QStringLiteral("EUR"), QStringLiteral("QVDefaultCurrency"));
    }
    void TearDown() override
    {
        SettingsWindow::TearDown();
        // The service address is cleared after the base teardown, so no later test reaches the
        // local server.
        QVExchangeRate::setServiceAddress({});
    }

    // Makes a document dated noon Berlin time on the given March 2024 day, stored as UTC. With a
    // rate it also records the rate, dates the rate to the document and sets amount = gross ×
    // rate; for example CHF 95 at 1.0526 gives 99.997.
    DocumentEntity *document(const char *currency, const char *gross, int day, const char *rate = nullptr)
    {
        auto *document = qv::makeWithMOC<DocumentEntity>(*m_library->moc());
        document->setCurrencyCode(QString::fromLatin1(currency));
        document->setGross(dec(gross));
        document->setDate(QDateTime(QDate(2024, 3, day), QTime(12, 0), QTimeZone("Europe/Berlin")).toUTC());
        if (rate) {
            document->setExchangeRate(dec(rate));
            document->setExchangeRateDate(document->date());
            document->setAmount(dec(gross) * dec(rate));
        }
        return document;
    }

    testsupport::LocalHttpServer m_server;
};

// Switching EUR to USD clears all four documents and converts three. Only the USD one keeps
// neither rate nor amount. For example the franc gets (1/0.95) × 1.10 ≈ 1.1579, and 95 × 1.1579 =
// 110.
TEST_F(CurrencyChangeTest, ReratesEveryDocumentNotInTheNewCurrency)
{
    DocumentEntity *euro = document("EUR", "100", 5);
    DocumentEntity *franc = document("CHF", "95", 5, "1.0526");
    DocumentEntity *dollar = document("USD", "110", 6, "0.8333");
    DocumentEntity *euroLater = document("EUR", "50", 6);
    ASSERT_TRUE(qv::saveAndHandleError(*m_library->moc()));

    auto *importPane = pane<QVSettingsImport>(QStringLiteral("QVSettingsImport"));
    importPane->view();
    // The same currency asks nothing; Cancel puts the chooser back and changes nothing.
    importPane->setCurrencyCode(QStringLiteral("EUR"));
    // Choosing the currency already set shows no alert.
    importPane->doCurrency();
    EXPECT_TRUE(m_presenter.alerts.isEmpty());
    // Cancel is the scripted answer, so after the confirmation alert both the stored code and the
    // chooser return to EUR, and the franc's old rate 1.0526 is untouched.
    m_presenter.answers = {QStringLiteral("Cancel")};
    importPane->setCurrencyCode(QStringLiteral("USD"));
    importPane->currencyChooser()->setCurrentIndex(importPane->currencyChooser()->findData(QStringLiteral("USD")));
    importPane->doCurrency();
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_EQ(m_presenter.alerts[0].message,
              QStringLiteral("Do you really want to change the default currency of this library?"));
    EXPECT_EQ(importPane->currencyCode(), QStringLiteral("EUR"));
    EXPECT_EQ(importPane->currencyChooser()->currentData().toString(), QStringLiteral("EUR"));
    EXPECT_EQ(franc->exchangeRate(), dec("1.0526"));

    m_presenter.answers = {QStringLiteral("OK")};
    importPane->setCurrencyCode(QStringLiteral("USD"));
    // The spy is attached before doCurrency, so a finished signal sent during the change is not
    // missed.
    QSignalSpy finished(importPane, &QVSettingsImport::currencyChangeFinished);
    importPane->doCurrency();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !finished.isEmpty(); }));
    const auto result = finished.first().first().value<CurrencyChangeResult>();
    EXPECT_EQ(result.cleared, 4);
    EXPECT_EQ(result.converted, 3);
    EXPECT_EQ(result.daysFailed, 0);
    // The new currency is both the shared current code and the value written to the settings file
    // on disk.
    EXPECT_EQ(QVGlobal::sharedObject()->currentCurrencyCode(), QStringLiteral("USD"));
    EXPECT_EQ(QVPropertyList::readFile(m_library->settings()->path())
                  .toMap()
                  .value(QStringLiteral("QVDefaultCurrency"))
                  .toString(),
              QStringLiteral("USD"));

    // EUR documents take the day's USD rate directly: 100 × 1.10 = 110 on the 5th and 50 × 1.20 =
    // 60 on the 6th. A document left without a rate must also lack its rate date.
    const struct {
        const char *name;
        DocumentEntity *document;
        std::optional<QVDecimal> rate;
        std::optional<QVDecimal> amount;
    } expected[] = {
        {"EUR on the 5th", euro, dec("1.1"), dec("110")},
        {"CHF on the 5th, once in EUR", franc, (dec("1") / dec("0.95")) * dec("1.10"), dec("110")},
        {"USD, the new default", dollar, std::nullopt, std::nullopt},
        {"EUR on the 6th", euroLater, dec("1.2"), dec("60")},
    };
    for (const auto &e : expected) {
        EXPECT_EQ(e.document->exchangeRate(), e.rate) << e.name;
        EXPECT_EQ(e.document->amount(), e.amount) << e.name;
        EXPECT_EQ(e.document->exchangeRateDate().isValid(), e.rate.has_value()) << e.name;
    }
    // The change leaves no unsaved edits in the context. The two server requests match the two
    // distinct document days.
    EXPECT_FALSE(m_library->moc()->hasChanges());
    // One request per day.
    EXPECT_EQ(m_server.requests.size(), 2);
}

TEST_F(CurrencyChangeTest, ADayWithoutAnswerLeavesItsDocumentsCleared)
{
    DocumentEntity *euro = document("EUR", "100", 7, "1");
    ASSERT_TRUE(qv::saveAndHandleError(*m_library->moc()));
    // The change is built directly rather than through the pane, with the current code already
    // USD.
    QVGlobal::sharedObject()->setCurrentCurrencyCode(QStringLiteral("USD"));
    CurrencyChange change(m_library, QStringLiteral("USD"));
    QSignalSpy finished(&change, &CurrencyChange::finished);
    QSignalSpy progress(&change, &CurrencyChange::progressChanged);
    change.start();
    // The server has no answer for the 7th, so that day counts as failed. Its document stays
    // cleared with no rate or amount, and no document counts as converted.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !finished.isEmpty(); }));
    const auto result = finished.first().first().value<CurrencyChangeResult>();
    EXPECT_EQ(result.daysFailed, 1);
    EXPECT_EQ(result.converted, 0);
    EXPECT_FALSE(euro->exchangeRate().has_value());
    EXPECT_FALSE(euro->amount().has_value());
    ASSERT_FALSE(progress.isEmpty());
    // Progress must have been reported, and its last report carries two equal values.
    EXPECT_EQ(progress.last().at(0), progress.last().at(1));
}

TEST_F(SettingsWindow, AddingAFolderImportsAndListsItRemovingDropsIt)
{
    // The PDF exists before the folder is added, so adding the folder imports a file that was
    // already there.
    QTemporaryDir folder;
    {
        QPdfWriter writer(folder.filePath(QStringLiteral("invoice.pdf")));
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("Invoice 42 Total 19.99 EUR"));
    }
    m_library->importService()->configure();
    m_library->importService()->kickOffImports();
    controller().showWindow();
    content().selectRow(2);
    auto *folders = pane<QVSettingsTrackedFolders>(QStringLiteral("QVSettingsTrackedFolders"));
    ASSERT_TRUE(folders && folders->moc());
    // The folder dialog is replaced by a chooser returning the temporary folder's path, so
    // doAddSource runs without user input.
    QVSettingsTrackedFolders::setFolderChooser([&](QWidget *) { return folder.path(); });
    folders->doAddSource();
    ASSERT_EQ(folders->arrayController()->count(), 1);
    EXPECT_EQ(folders->tableView()->model()->index(0, 0).data().toString(), folder.path());
    const auto documents = [&] {
        return m_library->moc()->count(QVFetchRequest(DocumentEntity::entityName())).value_or(-1);
    };
    // The first file must arrive within 30 seconds. Then the row's state data must read "Watching"
    // before the second file is written.
    EXPECT_TRUE(testsupport::waitUntil([&] { return documents() == 1; }, 30000));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return folders->tableView()->model()->index(0, 0).data(Qt::UserRole + 40).toString() ==
               QLatin1String("Watching");
    }));
    const auto writeInvoice = [&](const QString &name, const QString &text) {
        QPdfWriter writer(folder.filePath(name));
        QPainter painter(&writer);
        painter.drawText(100, 100, text);
    };
    // A file created after watching began is imported too, which shows the folder is actually
    // watched.
    writeInvoice(QStringLiteral("second.pdf"), QStringLiteral("Invoice 43 Total 29.99 EUR"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return documents() == 2; }, 30000)) << "the folder is watched";

    // Adding it again keeps one source; the dialog's Cancel adds nothing.
    folders->doAddSource();
    // Adding the same folder again keeps a single source. A chooser returning an empty string acts
    // as Cancel and adds nothing.
    QVSettingsTrackedFolders::setFolderChooser([](QWidget *) { return QString(); });
    folders->doAddSource();
    EXPECT_EQ(folders->arrayController()->count(), 1);

    // Removing the row deletes the source from the store and saves it. A third file then must not
    // be imported within 3 seconds.
    folders->removeRows({0});
    EXPECT_EQ(folders->arrayController()->count(), 0);
    EXPECT_EQ(m_library->moc()->count(SourceEntity::fetchRequest()).value_or(-1), 0);
    EXPECT_FALSE(m_library->moc()->hasChanges());
    writeInvoice(QStringLiteral("third.pdf"), QStringLiteral("Invoice 44 Total 39.99 EUR"));
    EXPECT_FALSE(testsupport::waitUntil([&] { return documents() == 3; }, 3000)) << "removing stops the watching";

    // Off screen the pane holds no context.
    content().selectRow(0);
    // After another pane is selected and the window is closed, the folders pane no longer holds a
    // context.
    controller().close();
    EXPECT_FALSE(folders->moc());
}

// A folder the store names that was not set up here (a package from elsewhere) and one set up here but paused in the
// store are not read at the open: the pane shows both paused with their paths, and a click on a Start button starts
// one, the question before delete-after-import answered: files kept stay where they are, files confirmed go.
TEST_F(SettingsWindow, FoldersNotSetUpHereOrPausedShowPausedAndStartFromTheirButtons)
{
    QTemporaryDir foreign;
    QTemporaryDir own;
    const auto writeInvoice = [](const QString &path, const QString &text) {
        QPdfWriter writer(path);
        QPainter painter(&writer);
        painter.drawText(100, 100, text);
    };
    writeInvoice(foreign.filePath(QStringLiteral("invoice.pdf")), QStringLiteral("Invoice 42 Total 19.99 EUR"));
    writeInvoice(own.filePath(QStringLiteral("scan.pdf")), QStringLiteral("Invoice 43 Total 29.99 EUR"));
    // This source is written straight into the store, active and set to delete after import,
    // without going through QVSources.
    auto *stranger = qv::makeWithMOC<SourceEntity>(*m_library->moc());
    stranger->setFolderPath(foreign.path());
    stranger->setActive(true);
    stranger->setDeleteAfterImport(true);
    auto *sources = qobject_cast<QVSources *>(m_library->service(LibraryServices::Role::Sources));
    ASSERT_TRUE(sources);
    // This folder is added through QVSources with delete-after-import confirmed there, then marked
    // inactive. Both sources are saved before the import service starts.
    SourceEntity *mine = sources->addTrackedFolder(own.path(), false);
    ASSERT_TRUE(mine);
    sources->setDeleteAfterImport(mine, true);
    mine->setActive(false);
    ASSERT_TRUE(m_library->moc()->save());
    auto *import = qobject_cast<QVImport *>(m_library->importService());
    import->configure();
    import->kickOffImports();
    // The queue's maximum concurrency reaching 8 is what this test waits for as the sign that
    // start-up has run.
    ASSERT_TRUE(testsupport::waitUntil([&] { return import->importQueue().maxConcurrentOperationCount() == 8; }));
    const auto documents = [&] {
        return m_library->moc()->count(QVFetchRequest(DocumentEntity::entityName())).value_or(-1);
    };
    // The start-up step has started the watched folders: a folder read would have its import queued by now.
    EXPECT_EQ(import->importQueue().operationCount(), 0) << "a folder was read";
    EXPECT_EQ(documents(), 0);

    controller().showWindow();
    content().selectRow(2);
    auto *folders = pane<QVSettingsTrackedFolders>(QStringLiteral("QVSettingsTrackedFolders"));
    ASSERT_TRUE(folders && folders->tableView());
    QTableView *table = folders->tableView();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(table->window()));
    // Both folders get a row, and each row's StateRole reads "Paused".
    ASSERT_EQ(table->model()->rowCount(), 2);
    const auto rowOf = [&](const QTemporaryDir &folder) {
        for (int row = 0; row < table->model()->rowCount(); ++row)
            if (table->model()->index(row, 0).data().toString() == folder.path())
                return table->model()->index(row, 0);
        return QModelIndex();
    };
    const auto stateOf = [&](const QTemporaryDir &folder) {
        return rowOf(folder).data(QVSourceTableCellView::StateRole).toString();
    };
    EXPECT_EQ(stateOf(foreign), QStringLiteral("Paused"));
    EXPECT_EQ(stateOf(own), QStringLiteral("Paused"));

    // The click lands on the centre of the rectangle that the item delegate reports for the Start
    // button in the folder's row.
    auto *cell = qobject_cast<QVSourceTableCellView *>(table->itemDelegate());
    ASSERT_TRUE(cell);
    const auto clickStart = [&](const QTemporaryDir &folder) {
        QStyleOptionViewItem option;
        option.initFrom(table->viewport());
        option.rect = table->visualRect(rowOf(folder));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell->startButtonRect(option).center());
    };
    // "Keep Files" answers the trash question. The foreign folder is imported and becomes
    // "Watching", its file stays, and the other folder stays paused.
    m_presenter.answers = {QStringLiteral("Keep Files")};
    clickStart(foreign);
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_EQ(m_presenter.alerts[0].message, QStringLiteral("Move imported files to the Trash?"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return documents() == 1; }, 30000));
    EXPECT_TRUE(testsupport::waitUntil([&] { return stateOf(foreign) == QStringLiteral("Watching"); }));
    EXPECT_EQ(stateOf(own), QStringLiteral("Paused"));

    m_presenter.answers = {QStringLiteral("Move to Trash")};
    clickStart(own);
    // The question is asked a second time for the folder confirmed through QVSources before it was
    // paused. "Move to Trash" lets its scan be imported and then removed from the folder.
    EXPECT_EQ(m_presenter.alerts.size(), 2) << "asked again, though confirmed here before the pause";
    EXPECT_TRUE(testsupport::waitUntil([&] { return documents() == 2; }, 30000));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !QFileInfo::exists(own.filePath(QStringLiteral("scan.pdf"))); }))
        << "confirmed, the file goes to the Trash";
    EXPECT_EQ(stateOf(own), QStringLiteral("Watching"));
    EXPECT_TRUE(QFileInfo::exists(foreign.filePath(QStringLiteral("invoice.pdf")))) << "kept, the file stays";
}

// The program installs its reminders as the pane's actions: Schedule Again schedules them anew from the settings
// (none while they are off, which the switch itself reinstalls), and Test shows one reminder seconds later even
// then.
TEST_F(SettingsWindow, RemindersPaneReinstallsAndTestsTheProgramsReminders)
{
    // Records every delivered notification and counts how often all delivered notifications are
    // removed. It stays the default centre until it is reset to null at the end.
    class Recording : public QVUserNotificationCenter {
    public:
        void deliverNotification(const QVUserNotification &notification) override { delivered.append(notification); }
        void removeAllDeliveredNotifications() override { ++removals; }
        QList<QVUserNotification> delivered;
        int removals = 0;
    } center;
    QVUserNotificationCenter::setDefaultCenter(&center);
    // The parser sees only the program name, so ProgramExtensions is installed with default
    // options.
    QCommandLineParser parser;
    ProgramExtensions::addOptions(parser);
    ASSERT_TRUE(parser.parse({QStringLiteral("Ordalo")}));
    ProgramExtensions::install(parser);
    auto &defaults = QVUserDefaults::standardUserDefaults();
    // The period and end-of values written here, 2 and 0, are the same ones passed to
    // reminderDates below, so the expected dates are computed from these settings.
    defaults.setObjectForKey(true, QStringLiteral("ReminderActive"));
    defaults.setObjectForKey(qlonglong(0), QStringLiteral("ReminderEndOf"));
    defaults.setObjectForKey(qlonglong(2), QStringLiteral("ReminderPeriod"));

    controller().showWindow();
    content().selectRow(4);
    auto *reminders = pane<QVSettingsReminders>(QStringLiteral("QVSettingsReminders"));
    ASSERT_TRUE(reminders);
    auto *again = reminders->view()->findChild<QPushButton *>(QStringLiteral("reinstallButton"));
    auto *test = reminders->view()->findChild<QPushButton *>(QStringLiteral("testButton"));
    auto *active = reminders->view()->findChild<QCheckBox *>(QStringLiteral("reminderActiveSwitch"));
    ASSERT_TRUE(again && test && active);
    ReminderScheduler *scheduler = ReminderScheduler::shared();

    // Schedule Again removes delivered notifications once and then schedules exactly the dates
    // reminderDates gives for the current time.
    QTest::mouseClick(again, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return center.removals == 1; }));
    const QList<QDateTime> quarterly = ReminderScheduler::reminderDates(QDateTime::currentDateTime(), 0, 2);
    EXPECT_EQ(scheduler->scheduledDates(), quarterly);
    // The first working day of a quarter, at 10:00.
    const QDateTime first = quarterly.constFirst().toLocalTime();
    EXPECT_EQ(first.date().month() % 3, 1);
    EXPECT_LE(first.date().day(), 3);
    EXPECT_EQ(first.time(), QTime(10, 0));

    // Turning the switch off removes notifications a second time, stores false and leaves nothing
    // scheduled.
    active->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return center.removals == 2; }));
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("ReminderActive")));
    EXPECT_TRUE(scheduler->scheduledDates().isEmpty());

    // Test schedules a single date even while reminders are off. Its notification carries reminder
    // = true in userInfo and arrives within 30 seconds, after which the schedule is empty again.
    QTest::mouseClick(test, Qt::LeftButton);
    EXPECT_EQ(scheduler->scheduledDates().size(), 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return center.delivered.size() == 1; }, 30000));
    EXPECT_EQ(center.delivered.constFirst().userInfo.value(QStringLiteral("reminder")), QVariant(true));
    EXPECT_TRUE(scheduler->scheduledDates().isEmpty());
    QVUserNotificationCenter::setDefaultCenter(nullptr);
}

// A test reminder that no notification server shows came to nothing without a word: the pane says so under the
// button (the desktop's centre without a session bus here), and says nothing once a centre delivers.
TEST_F(SettingsWindow, ATestReminderNobodyShowsIsToldInThePane)
{
    // No bus to be had, whatever the machine running the test offers.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ordalo-test-bus");
    // With the session bus pointed at a path that does not exist, this desktop centre has no
    // server to deliver to. The Delivering centre accepts every notification without doing
    // anything.
    DBusNotificationCenter desktop;
    class Delivering : public QVUserNotificationCenter {
    public:
        void deliverNotification(const QVUserNotification &) override {}
    } delivering;
    QCommandLineParser parser;
    ProgramExtensions::addOptions(parser);
    ASSERT_TRUE(parser.parse({QStringLiteral("Ordalo")}));
    ProgramExtensions::install(parser);

    controller().showWindow();
    content().selectRow(4);
    auto *reminders = pane<QVSettingsReminders>(QStringLiteral("QVSettingsReminders"));
    ASSERT_TRUE(reminders);
    auto *test = reminders->view()->findChild<QPushButton *>(QStringLiteral("testButton"));
    auto *note = reminders->view()->findChild<QLabel *>(QStringLiteral("noDeliveryNote"));
    ASSERT_TRUE(test && note);
    EXPECT_FALSE(note->isVisible()) << "nothing said before a test";
    // Each case installs its centre and clicks Test. The note must end up shown after the
    // undelivered test and hidden after the delivered one.
    struct Case {
        const char *name;
        QVUserNotificationCenter *center;
        bool told;
    };
    for (const Case &c :
         {Case{"no notification server", &desktop, true}, Case{"a centre that delivers", &delivering, false}}) {
        SCOPED_TRACE(c.name);
        QVUserNotificationCenter::setDefaultCenter(c.center);
        QTest::mouseClick(test, Qt::LeftButton);
        EXPECT_TRUE(testsupport::waitUntil([&] { return note->isVisible() == c.told; }));
    }
    // The note keeps its text about a notification server after it is hidden again. The default
    // centre is reset to null so no later code uses a centre that lives on this stack.
    EXPECT_TRUE(note->text().contains(QStringLiteral("notification server")));
    QVUserNotificationCenter::setDefaultCenter(nullptr);
}

} // namespace
