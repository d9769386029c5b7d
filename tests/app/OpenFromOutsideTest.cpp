// What reaches the program from outside. Import lists of the invoicing application (the command line, a second
// start, the bus's Open): a good list lands in the open library; a list that is not a readable list of invoices,
// or one whose PDFs are missing, imports nothing and is shown in one alert; with no library open the list is
// shown as not imported; a list that comes with a library goes into that library. The clipboard offered by the
// desktop entry's action: its files are imported, an offer of nothing importable is shown.
#include "tests/support/ImportTestSupport.h"
#include "tests/support/LocalHttpServer.h"

#include "app/FirstLaunchWindow.h"
#include "app/QVAppDelegate.h"

#include "import/QVImport.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/plist/QVPropertyList.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHostInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <optional>

#include <sys/stat.h>

namespace {

using importtest::writeTextPDF;

class OpenFromOutsideTest : public librarytest::LibraryTest {
protected:
    static void SetUpTestSuite() { QVTypeIdentifier::installFileTypeRegistry(); }

    void SetUp() override
    {
        QVUserNotificationCenter::setDefaultCenter(&m_notifications);
        QVImport::registerService();
        QVUserDefaults::standardUserDefaults().registerDefaults(
            QVAppDelegate::registeredDefaults(QStringLiteral("1.0")));
        m_url = create();
        writeTextPDF(m_dir.filePath(QStringLiteral("gt.pdf")),
                     {QStringLiteral("Rechnung GT-17"), QStringLiteral("Gesamtbetrag 119,00 EUR")});
        writeTextPDF(m_elsewhere, {QStringLiteral("Kontoauszug"), QStringLiteral("Saldo 4.711,00 EUR")});
        m_delegate = std::make_unique<QVAppDelegate>();
        m_delegate->setLibraryPath(m_url.toLocalFile());
        m_delegate->setModifierReader([] { return Qt::NoModifier; });
        m_delegate->setupApplication();
        ASSERT_TRUE(library());
    }
    // The addresses an import package naming `urls` hands to the import, as the batch takes them before any item runs.
    // Recorded as it is handed over: the pending list it writes may be emptied again (its items refused and ended)
    // before a look at the file could see it.
    QStringList addressesTaken(const QVariantList &urls)
    {
        const QString package = m_dir.filePath(QStringLiteral("addresses.import2ordalo"));
        QDir(package).removeRecursively();
        EXPECT_TRUE(QDir().mkpath(package + QStringLiteral("/Files")));
        EXPECT_TRUE(QVPropertyList::writeFile(package + QStringLiteral("/Info.plist"),
                                              QVariantMap{{QStringLiteral("urls"), urls}},
                                              QVPropertyList::Format::Xml));
        auto *service = qobject_cast<QVImport *>(library()->importService());
        EXPECT_TRUE(service);
        if (!service)
            return {};
        std::optional<QStringList> taken;
        const QMetaObject::Connection recording =
            QObject::connect(service, &QVImport::batchTaken, [&](const QList<QUrl> &items) {
                taken.emplace();
                for (const QUrl &item : items)
                    taken->append(item.toString());
            });
        m_delegate->openFiles({package});
        EXPECT_TRUE(testsupport::waitUntil([&] { return taken.has_value(); }));
        QObject::disconnect(recording);
        return taken.value_or(QStringList());
    }
    void TearDown() override
    {
        closeAll();
        m_delegate.reset();
        LibraryServices::registerMaker(LibraryServices::Role::Import, {});
        QVUserNotificationCenter::setDefaultCenter(nullptr);
        LibraryTest::TearDown();
    }

    static QVOrdaloLibrary *library() { return QVLibraryController::sharedController()->currentLibrary(); }
    static qsizetype documentCount()
    {
        QVOrdaloLibrary *open = library();
        return open ? qv::fetchWithMOC<DocumentEntity>(*open->moc()).value_or(QList<DocumentEntity *>()).size() : -1;
    }
    // Until the open library's import queue is idle and its changes are saved.
    static void drain()
    {
        auto *service = library() ? qobject_cast<QVImport *>(library()->importService()) : nullptr;
        if (!service)
            return;
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return !service->importQueue().isSuspended() && service->importQueue().operationCount() == 0; },
            300000));
        testsupport::waitUntil([] { return !library()->moc()->hasChanges(); });
    }
    QVariantMap record(const QString &uid, const QString &pdf) const
    {
        return {{QStringLiteral("uid"), uid},
                {QStringLiteral("url"), QUrl::fromLocalFile(m_dir.filePath(pdf)).toString()},
                {QStringLiteral("name"), QStringLiteral("Invoice %1").arg(uid)},
                {QStringLiteral("grossAsString"), QStringLiteral("119.00")},
                {QStringLiteral("currency"), QStringLiteral("EUR")}};
    }
    QString writeList(const QString &name, const QVariant &root) const
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(QVPropertyList::writeFile(path, root, QVPropertyList::Format::Xml));
        return path;
    }

    importtest::RecordingNotificationCenter m_notifications;
    std::unique_ptr<QVAppDelegate> m_delegate;
    QUrl m_url;
    QTemporaryDir m_outside;
    QString m_elsewhere = m_outside.filePath(QStringLiteral("private.pdf"));
};

TEST_F(OpenFromOutsideTest, AListIsImportedWholeOrNotAtAllAndABadOneIsShown)
{
    QFile text(m_dir.filePath(QStringLiteral("text.ordaloimport")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just some words, no property list");
    text.close();
    struct Case {
        const char *name;
        QString path;
        qsizetype newDocuments;
        QString details; // what the alert's text holds; empty: no alert
    };
    const Case cases[] = {
        {"good list",
         writeList(QStringLiteral("good.ordaloimport"),
                   QVariantList{record(QStringLiteral("GT-1"), QStringLiteral("gt.pdf")),
                                record(QStringLiteral("GT-2"), QStringLiteral("gt.pdf"))}),
         2,
         {}},
        {"list with a missing file",
         writeList(QStringLiteral("missing.ordaloimport"),
                   QVariantList{record(QStringLiteral("GT-3"), QStringLiteral("gt.pdf")),
                                record(QStringLiteral("GT-4"), QStringLiteral("gone.pdf"))}),
         0, QStringLiteral("Entry 2: the PDF %1 is missing.").arg(m_dir.filePath(QStringLiteral("gone.pdf")))},
        {"malformed list",
         writeList(QStringLiteral("malformed.ordaloimport"),
                   QVariantList{record(QStringLiteral("GT-5"), QStringLiteral("gt.pdf")), qlonglong(42)}),
         0, QStringLiteral("Entry 2 is no invoice.")},
        {"not a list",
         writeList(QStringLiteral("record.ordaloimport"), record(QStringLiteral("GT-6"), QStringLiteral("gt.pdf"))), 0,
         QStringLiteral("no list of invoices")},
        {"no property list", text.fileName(), 0, QStringLiteral("text.ordaloimport")},
        // A list can come from anywhere: it names PDFs beside it, never any file the user can read.
        {"list naming a PDF outside its folder",
         writeList(QStringLiteral("outside.ordaloimport"),
                   QVariantList{record(QStringLiteral("GT-7"), QStringLiteral("gt.pdf")),
                                QVariantMap{{QStringLiteral("uid"), QStringLiteral("GT-8")},
                                            {QStringLiteral("url"), QUrl::fromLocalFile(m_elsewhere).toString()}}}),
         0, QStringLiteral("Entry 2: the PDF %1 lies outside the folder of the list.").arg(m_elsewhere)},
    };
    for (const Case &c : cases) {
        m_presenter.alerts.clear();
        const qsizetype before = documentCount();
        m_delegate->openFiles({c.path});
        drain();
        EXPECT_EQ(documentCount() - before, c.newDocuments) << c.name;
        if (c.details.isEmpty()) {
            EXPECT_TRUE(m_presenter.alerts.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(m_presenter.alerts.size(), 1) << c.name;
        EXPECT_EQ(m_presenter.alerts[0].message,
                  QStringLiteral("The import list “%1” could not be imported.").arg(QFileInfo(c.path).fileName()))
            << c.name;
        EXPECT_TRUE((m_presenter.alerts[0].message + m_presenter.alerts[0].informativeText).contains(c.details))
            << c.name << ": " << qPrintable(m_presenter.alerts[0].informativeText);
    }
}

// An import package from elsewhere: its Info.plist a FIFO (it blocked the program for ever) and its Files a link to a
// folder the user never chose; and the addresses a package may name.
TEST_F(OpenFromOutsideTest, APackageBringsOnlyItsOwnRegularFilesAndAddressesOutsideThisMachine)
{
    const QString hostile = m_dir.filePath(QStringLiteral("hostile.import2ordalo"));
    ASSERT_TRUE(QDir().mkpath(hostile));
    ASSERT_EQ(::mkfifo(QFile::encodeName(hostile + QStringLiteral("/Info.plist")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(m_outside.path(), hostile + QStringLiteral("/Files")));
    auto *service = qobject_cast<QVImport *>(library()->importService());
    ASSERT_TRUE(service);
    const qint64 queued = service->importQueue().operationCount();
    m_delegate->openFiles({hostile});
    // Returned at all; and nothing was handed to the import, once the hops it would take have run.
    testsupport::waitUntil([] { return false; }, 1000);
    EXPECT_EQ(service->importQueue().operationCount(), queued);
    EXPECT_EQ(documentCount(), 0);
    // The user is told what was left out (the link was left out without a word).
    testsupport::waitUntil([&] { return !m_presenter.alerts.isEmpty(); });
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_EQ(m_presenter.alerts[0].message,
              QStringLiteral("Not everything in the import package “hostile.import2ordalo” could be taken."));
    EXPECT_TRUE(m_presenter.alerts[0].informativeText.contains(QStringLiteral("“Files” is a link")))
        << qPrintable(m_presenter.alerts[0].informativeText);
    // Its Info.plist, which could not be read, with the note and addresses it would hold.
    EXPECT_TRUE(m_presenter.alerts[0].informativeText.contains(QStringLiteral("“Info.plist” could not be read")))
        << qPrintable(m_presenter.alerts[0].informativeText);

    // Entries of Files that are no regular files are named, each.
    const QString odd = m_dir.filePath(QStringLiteral("odd.import2ordalo"));
    ASSERT_TRUE(QDir().mkpath(odd + QStringLiteral("/Files/folder")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(odd + QStringLiteral("/Files/pipe.pdf")).constData(), 0600), 0);
    m_presenter.alerts.clear();
    m_delegate->openFiles({odd});
    testsupport::waitUntil([&] { return !m_presenter.alerts.isEmpty(); });
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    for (const char *name : {"“folder” is not a regular file", "“pipe.pdf” is not a regular file"})
        EXPECT_TRUE(m_presenter.alerts[0].informativeText.contains(QString::fromUtf8(name)))
            << qPrintable(m_presenter.alerts[0].informativeText);
    EXPECT_EQ(service->importQueue().operationCount(), queued);
}

// 100,000 addresses in one package started thousands of requests: the first 100 outside this machine are taken.
TEST_F(OpenFromOutsideTest, APackageBringsAtMostTheFirstHundredAddresses)
{
    QVariantList urls{QStringLiteral("http://127.0.0.1/first")};
    for (int i = 0; i < 150; ++i)
        urls.append(QStringLiteral("https://example.org/%1.pdf").arg(i));
    const QStringList taken = addressesTaken(urls);
    // The loopback address counts among the first 100 and is left out: 99 remain, each once.
    EXPECT_EQ(taken.size(), 99);
    EXPECT_EQ(QSet<QString>(taken.cbegin(), taken.cend()).size(), 99);
    EXPECT_TRUE(taken.contains(QStringLiteral("https://example.org/98.pdf")));
    EXPECT_FALSE(taken.contains(QStringLiteral("https://example.org/99.pdf")));
    EXPECT_FALSE(taken.contains(QStringLiteral("http://127.0.0.1/first")));
    // The user is told of both, where only the log knew.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m_presenter.alerts.isEmpty(); }));
    const QString told = m_presenter.alerts[0].informativeText;
    EXPECT_TRUE(told.contains(QStringLiteral("51 web addresses after the first 100 are left out.")))
        << qPrintable(told);
    EXPECT_TRUE(told.contains(QStringLiteral("“http://127.0.0.1/first” is left out"))) << qPrintable(told);
    auto *service = qobject_cast<QVImport *>(library()->importService());
    ASSERT_TRUE(service);
    std::atomic<bool> stopped{false};
    service->stopAllWithCompletionBlock([&] { stopped = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return stopped.load(); }, 60000));
}

// A package names addresses of this machine and its network, by a name that resolves to this machine or by the
// address itself: none of them is ever asked for. The names pass the spelling and are refused once resolved, for
// the download; the addresses never reach the batch.
TEST_F(OpenFromOutsideTest, APackageNeverMakesTheProgramCallThisMachineOrItsNetwork)
{
    const QString name = QHostInfo::localHostName();
    const QHostInfo resolved = QHostInfo::fromName(name);
    if (resolved.addresses().isEmpty() || !resolved.addresses().constFirst().isLoopback())
        GTEST_SKIP() << "this machine's name does not resolve to a loopback address here";
    testsupport::LocalHttpServer server;
    server.answers.insert(QStringLiteral("/x.pdf"), {200, "%PDF-1.4 secret"});
    const QString byName = QStringLiteral("http://%1:%2/x.pdf").arg(name).arg(server.address().port());
    const QStringList byAddress{QStringLiteral("http://10.1.2.3/x.pdf"),
                                QStringLiteral("http://192.168.0.1/x.pdf"),
                                QStringLiteral("http://172.16.5.4/x.pdf"),
                                QStringLiteral("http://172.31.255.1/x.pdf"),
                                QStringLiteral("http://[fd00::1]/x.pdf"),
                                QStringLiteral("http://[fe80::1]/x.pdf"),
                                QStringLiteral("http://localhost./x.pdf"),
                                QStringLiteral("http://[::ffff:127.0.0.1]:%1/x.pdf").arg(server.address().port()),
                                server.address().toString() + QStringLiteral("/x.pdf")};
    QVariantList urls{byName, QStringLiteral("https://user:secret@example.org/x.pdf")};
    for (const QString &address : byAddress)
        urls.append(address);
    EXPECT_EQ(addressesTaken(urls), QStringList{byName}) << "the addresses themselves are left out at once";
    // Each is named to the user, the password of none.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m_presenter.alerts.isEmpty(); }));
    // The first few are named in the text, every one in the details.
    const QString told = m_presenter.alerts[0].informativeText + m_presenter.alerts[0].details;
    for (const QString &address : byAddress)
        EXPECT_TRUE(told.contains(QStringLiteral("“%1” is left out").arg(QUrl(address).toDisplayString())))
            << qPrintable(address) << " in " << qPrintable(told);
    EXPECT_TRUE(told.contains(QStringLiteral("“https://example.org/x.pdf” is left out"))) << qPrintable(told);
    EXPECT_FALSE(told.contains(QStringLiteral("secret"))) << qPrintable(told);
    const QString pending = QDir(library()->packagePath()).filePath(QStringLiteral("PendingImports.json"));
    auto *service = qobject_cast<QVImport *>(library()->importService());
    ASSERT_TRUE(service);
    service->kickOffImports();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !QFileInfo::exists(pending); }, 60000)) << "the item ended";
    EXPECT_TRUE(server.requests.isEmpty()) << server.requests.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(documentCount(), 0);
}

TEST_F(OpenFromOutsideTest, AListGoesToTheLibraryOfItsRequestAndIsShownWhenNoneIsOpen)
{
    const QString list = writeList(QStringLiteral("one.ordaloimport"),
                                   QVariantList{record(QStringLiteral("GT-1"), QStringLiteral("gt.pdf"))});
    const QUrl other = create(QStringLiteral("Other.ordalo"));
    m_delegate->openFiles({other.toLocalFile(), list});
    drain();
    ASSERT_TRUE(library());
    EXPECT_EQ(library()->fileURL().toLocalFile(), other.toLocalFile());
    EXPECT_EQ(documentCount(), 1);
    EXPECT_TRUE(m_presenter.alerts.isEmpty());

    closeAll();
    m_delegate->openFiles({list});
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_EQ(m_presenter.alerts[0].informativeText, QStringLiteral("No library is open."));
    EXPECT_FALSE(library());
}

// File > Open closes the open library before it tries the chosen one: one that cannot be opened leaves no library,
// and the first-launch window comes back saying why (before, no window was left at all); its buttons open a recent
// library or ask for one.
TEST_F(OpenFromOutsideTest, AChosenLibraryThatCannotBeOpenedBringsBackTheFirstLaunchWindow)
{
    const QString linked = m_dir.filePath(QStringLiteral("Linked.ordalo"));
    ASSERT_TRUE(QDir().mkpath(linked));
    ASSERT_TRUE(QFile::link(m_elsewhere, linked + QStringLiteral("/Database.sqlite")));
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->selectFile(linked);
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
    });
    m_delegate->doOpenDocument();
    EXPECT_FALSE(library());
    ASSERT_TRUE(m_delegate->firstLaunchWindow());
    EXPECT_TRUE(m_delegate->firstLaunchWindow()->isVisible());
    EXPECT_TRUE(m_delegate->openFailure().contains(QStringLiteral("symbolic link")))
        << m_delegate->openFailure().toStdString();

    // Its buttons reach the delegate: the library opened before, chosen among the recent ones, opens again...
    FirstLaunchWindow *window = m_delegate->firstLaunchWindow();
    auto *recent = window->findChild<QListWidget *>(QStringLiteral("recentList"));
    ASSERT_TRUE(recent);
    const auto listed = recent->findItems(QStringLiteral("*"), Qt::MatchWildcard);
    const auto before = std::find_if(listed.begin(), listed.end(),
                                     [&](QListWidgetItem *item) { return item->toolTip() == m_url.toLocalFile(); });
    ASSERT_NE(before, listed.end());
    recent->setCurrentItem(*before);
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("openRecentButton")), Qt::LeftButton);
    // The window's requests run once its click is done.
    ASSERT_TRUE(testsupport::waitUntil([] { return library() != nullptr; }));
    EXPECT_EQ(library()->fileURL().toLocalFile(), m_url.toLocalFile());
    EXPECT_FALSE(window->isVisible());
    // ...and Open asks for one.
    m_delegate->openRecentDocument(QUrl::fromLocalFile(linked));
    ASSERT_TRUE(window->isVisible());
    // The dialog comes once the click is done.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        answer.stop();
        // The library's path typed into the name field, its completions closed, then Return.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        // Typed into the field with the focus, as the user types: without it, the dialog writes the entry it
        // selects for the text typed so far over the field.
        QApplication::setActiveWindow(dialog);
        name->setFocus();
        ASSERT_TRUE(testsupport::waitUntil([name] { return name->hasFocus(); }));
        name->clear();
        QTest::keyClicks(name, m_url.toLocalFile());
        if (QWidget *completions = QApplication::activePopupWidget())
            QTest::keyClick(completions, Qt::Key_Escape);
        QTest::keyClick(name, Qt::Key_Return);
    });
    answer.start();
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("openButton")), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([] { return library() != nullptr; }));
    EXPECT_EQ(library()->fileURL().toLocalFile(), m_url.toLocalFile());
}

TEST_F(OpenFromOutsideTest, TheClipboardActionImportsItsFilesAndShowsAnOfferOfNothing)
{
    auto *files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("gt.pdf")))});
    QGuiApplication::clipboard()->setMimeData(files);
    ASSERT_TRUE(m_delegate->activateAction(QStringLiteral("import-clipboard")));
    ASSERT_TRUE(testsupport::waitUntil([] { return documentCount() == 1; }, 300000));
    drain();
    EXPECT_TRUE(m_presenter.alerts.isEmpty());

    QGuiApplication::clipboard()->setText(QStringLiteral("just words"));
    m_delegate->activateAction(QStringLiteral("import-clipboard"));
    drain();
    ASSERT_EQ(m_presenter.messages(), QStringList{QStringLiteral("Nothing to import")});
    EXPECT_EQ(documentCount(), 1);
}

} // namespace
