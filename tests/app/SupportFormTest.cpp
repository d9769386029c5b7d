// The support request: the bundle's entries and its masked log, and the form driven as a user would, saving the
// bundle or handing it to a stand-in mail program (xdg-email on PATH), with the alerts answered by the presenter.

#include "tests/support/LibraryTestSupport.h"

#include "app/QVCrashReporting.h"
#include "app/SupportForm.h"
#include "app/SupportRequest.h"
#include "kit/Log.h"
#include "platform/defaults/QVUserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The entries of a ZIP archive and the text of each, read with Python's zipfile.
QMap<QString, QByteArray> readZip(const QString &path)
{
    // For each entry Python prints one line: the name, a space, and the base64 of the entry's
    // bytes.
    QProcess python;
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, zipfile, base64\n"
                        "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                        "  print(i.filename, base64.b64encode(zipfile.ZipFile(sys.argv[1]).read(i)).decode())"),
         path});
    python.waitForFinished();
    QMap<QString, QByteArray> entries;
    for (const QByteArray &line : python.readAllStandardOutput().split('\n')) {
        // The split is at the last space because names can contain spaces, as in "bill 2.pdf",
        // while base64 never does. A folder entry has no bytes, so "Documents/ " splits into that
        // name and empty data. space > 0 skips blank lines.
        const qsizetype space = line.lastIndexOf(' ');
        if (space > 0)
            entries.insert(QString::fromUtf8(line.left(space)), QByteArray::fromBase64(line.mid(space + 1)));
    }
    // A QMap returns its keys sorted, which is why the expected entry lists below are in sorted
    // order.
    return entries;
}

// Holds the paths the form offers under "Attach Selected Documents" when it is built with this
// object.
class DocumentSource : public QObject {
    Q_OBJECT
public:
    QStringList paths;
    Q_INVOKABLE QStringList currentDocumentPaths() const { return paths; }
};

TEST(SupportRequest, BundleHoldsTheRequestItsAttachmentsAndAMaskedLog)
{
    // Logging is set up first so that the next line reaches the log the bundle includes.
    QVCrashReporting::setupLogging();
    // The line holds an account number and a mail address, and both must be masked in the bundle.
    QVLogInfo(QStringLiteral("Transfer to DE89 3704 0044 0532 0130 00 for anna.berg@example.org"));
    QTemporaryDir dir;
    const QString document = dir.filePath(QStringLiteral("bill.pdf"));
    QFile file(document);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4 bill");
    file.close();
    // A symbolic link to the document, then a copy with the same name in another folder.
    ASSERT_TRUE(QFile::link(document, dir.filePath(QStringLiteral("link.pdf"))));
    QDir(dir.path()).mkdir(QStringLiteral("other"));
    ASSERT_TRUE(QFile::copy(document, dir.filePath(QStringLiteral("other/bill.pdf"))));

    SupportRequest request;
    request.subject = SupportRequest::Subject::FeatureRequest;
    request.name = QStringLiteral("Anna Berg");
    request.mail = QStringLiteral("anna.berg@example.org");
    request.text = QStringLiteral("Please add a dark mode.");
    request.attach(SupportRequest::preferencesAttachment());
    request.attach(SupportRequest::logAttachment());
    // A link is left out; two documents of one name both arrive.
    request.attach(SupportRequest::documentAttachments(
        {document, dir.filePath(QStringLiteral("link.pdf")), dir.filePath(QStringLiteral("other/bill.pdf"))}));
    const QString bundle = dir.filePath(QStringLiteral("request.zip"));
    // The map given here ends up under "metadata" in Request.json.
    ASSERT_TRUE(request.writeBundle(bundle,
                                    {{QStringLiteral("Physical Memory"), QStringLiteral("8 GB")},
                                     {QStringLiteral("Running Apps"), QStringList{QStringLiteral("org.example.A")}}},
                                    nullptr));

    const QMap<QString, QByteArray> entries = readZip(bundle);
    // Besides the folder entry, the two same-named documents arrive as "bill.pdf" and "bill
    // 2.pdf", and the link adds nothing.
    EXPECT_EQ(entries.keys(), (QStringList{QStringLiteral("Documents/"), QStringLiteral("Documents/bill 2.pdf"),
                                           QStringLiteral("Documents/bill.pdf"), QStringLiteral("Preferences.plist"),
                                           QStringLiteral("Request.json"), QStringLiteral("app.log")}));
    EXPECT_EQ(entries.value(QStringLiteral("Documents/bill.pdf")), QByteArray("%PDF-1.4 bill"));
    const QByteArray log = entries.value(QStringLiteral("app.log"));
    // The account number and the mail address are replaced by bracketed labels.
    EXPECT_TRUE(log.contains("Transfer to [IBAN] for [mail address]")) << log.right(300).toStdString();
    EXPECT_FALSE(log.contains("anna.berg@example.org"));
    EXPECT_TRUE(entries.value(QStringLiteral("Preferences.plist")).startsWith("<?xml"));
    const QJsonObject json = QJsonDocument::fromJson(entries.value(QStringLiteral("Request.json"))).object();
    // The subject is written in lower-case words.
    EXPECT_EQ(json.value(QStringLiteral("subject")).toString(), QStringLiteral("feature request"));
    EXPECT_EQ(json.value(QStringLiteral("mail")).toString(), QStringLiteral("anna.berg@example.org"));
    EXPECT_EQ(json.value(QStringLiteral("metadata")).toObject().value(QStringLiteral("Physical Memory")).toString(),
              QStringLiteral("8 GB"));

    // A bundle that cannot be written leaves nothing behind and says why.
    QVError error;
    // The parent folder does not exist, so writing fails; the error must carry a description, and
    // no file may be left behind.
    EXPECT_FALSE(request.writeBundle(dir.filePath(QStringLiteral("missing/request.zip")), &error));
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing/request.zip"))));
}

class SupportFormUse : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The version appears in the mail subject, as in "… 1.0: Feature Request" in the send
        // test.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
        // An empty support address leaves the form with Save only. TearDown runs this again so the
        // address set by the send test does not reach other tests.
        QVUserDefaults::standardUserDefaults().setObjectForKey(QString(), SupportRequest::kAddressKey);
    }
    void TearDown() override { SetUp(); }

    // Fills the form: feature request, name, mail, text.
    static void fill(SupportForm &form)
    {
        auto *subject = form.findChild<QComboBox *>(QStringLiteral("subjectBox"));
        // Index 1 is the feature request, as the subject line in the send test confirms.
        subject->setCurrentIndex(1);
        QTest::keyClicks(form.findChild<QLineEdit *>(QStringLiteral("nameField")), QStringLiteral("Anna"));
        QTest::keyClicks(form.findChild<QLineEdit *>(QStringLiteral("mailField")), QStringLiteral("anna@example.org"));
        QTest::keyClicks(form.findChild<QPlainTextEdit *>(QStringLiteral("textField")), QStringLiteral("Dark mode"));
    }
    static void choose(SupportForm &form, const QString &title)
    {
        // Triggers every action whose text matches; an unknown title triggers nothing.
        for (QAction *action : form.attachMenu()->actions())
            if (action->text() == title)
                action->trigger();
    }
    // A stand-in for xdg-email that records its arguments, one a line, and ends with `status`.
    QString fakeMailProgram(int status)
    {
        const QString script = bin.filePath(QStringLiteral("xdg-email"));
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The script writes each argument on its own line to the args file, then exits with
        // status, so a test can make the mail program succeed or fail.
        file.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\nexit %2\n")
                       .arg(bin.filePath(QStringLiteral("args")))
                       .arg(status)
                       .toUtf8());
        file.close();
        // The owner needs execute permission for the shell to run the script by name.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Built from the PATH saved at construction, so repeated calls do not stack entries, and
        // the bin folder is searched before any other xdg-email.
        qputenv("PATH", (bin.path() + QStringLiteral(":") + QString::fromLocal8Bit(originalPath)).toLocal8Bit());
        return bin.filePath(QStringLiteral("args"));
    }

    QTemporaryDir bin;
    // Saved so the send test can restore PATH at its end.
    QByteArray originalPath = qgetenv("PATH");
};

TEST_F(SupportFormUse, WithoutAnAddressTheFormSavesTheBundle)
{
    librarytest::ScriptedPresenter presenter;
    DocumentSource documents;
    QTemporaryDir dir;
    documents.paths = {dir.filePath(QStringLiteral("a.pdf"))};
    // Creates the empty document so it can be attached.
    QFile(documents.paths.first()).open(QIODevice::WriteOnly);
    SupportForm form(&documents);
    form.show();
    auto *save = form.findChild<QPushButton *>(QStringLiteral("saveButton"));
    // With no address the Send button stays hidden, and Save stays disabled until the form is
    // filled.
    EXPECT_FALSE(form.findChild<QPushButton *>(QStringLiteral("sendButton"))->isVisible());
    EXPECT_FALSE(save->isEnabled());
    fill(form);
    EXPECT_TRUE(save->isEnabled());

    QStringList titles;
    for (QAction *action : form.attachMenu()->actions())
        titles.append(action->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Attach Preferences"), QStringLiteral("Attach Selected Documents"),
                                   QStringLiteral("Attach Log Files")}));
    // Every item is chosen once and the log item a second time. The list still holds three
    // entries, so attaching the same kind twice adds nothing.
    for (const QString &title : titles + QStringList{QStringLiteral("Attach Log Files")})
        choose(form, title);
    auto *list = form.findChild<QListWidget *>(QStringLiteral("attachmentList"));
    ASSERT_EQ(list->count(), 3);
    // The selected document appears at index 1, under the Documents folder.
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Documents/a.pdf"));

    const QString bundle = dir.filePath(QStringLiteral("out.zip"));
    // Saving shows one message and accepts the dialog.
    ASSERT_TRUE(form.saveTo(bundle));
    EXPECT_EQ(presenter.messages(), QStringList{QStringLiteral("The support request is saved.")});
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(readZip(bundle).keys(), (QStringList{QStringLiteral("Documents/"), QStringLiteral("Documents/a.pdf"),
                                                   QStringLiteral("Preferences.plist"), QStringLiteral("Request.json"),
                                                   QStringLiteral("app.log")}));

    // Without a document list the menu has no document item.
    SupportForm alone;
    // Without a document source only the preferences and log items are offered.
    EXPECT_EQ(alone.attachMenu()->actions().size(), 2);
}

TEST_F(SupportFormUse, TabLeavesTheTextForTheNextControl)
{
    SupportForm form;
    form.show();
    // The window must be active for the key events to reach the text field.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto *text = form.findChild<QPlainTextEdit *>(QStringLiteral("textField"));
    text->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(text, QStringLiteral("It broke"));
    QTest::keyClick(text, Qt::Key_Tab);
    // Tab must move focus on rather than insert a tab character.
    EXPECT_EQ(text->toPlainText(), QStringLiteral("It broke"));
    EXPECT_NE(QApplication::focusWidget(), text);
}

TEST_F(SupportFormUse, SendHandsTheBundleToTheMailProgramAndNeverClaimsItSent)
{
    // Setting an address makes the form offer Send.
    QVUserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("help@example.org"),
                                                           SupportRequest::kAddressKey);
    struct Case {
        const char *name;
        int status;
        const char *message;
        bool closes;
    };
    // Exit status 0 counts as handed over and closes the form; status 3 makes the form report
    // failure and stay open.
    for (const Case &c : {Case{"taken", 0, "Your request is ready in your mail program.", true},
                          Case{"no mail program", 3, "The mail program could not be opened.", false}}) {
        librarytest::ScriptedPresenter presenter;
        const QString argsFile = fakeMailProgram(c.status);
        SupportForm form;
        form.show();
        fill(form);
        // The spy exists before the click because sending ends later, with sendFinished.
        QSignalSpy finished(&form, &SupportForm::sendFinished);
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("sendButton")), Qt::LeftButton);
        ASSERT_TRUE(finished.wait(20000)) << c.name;
        ASSERT_EQ(presenter.alerts.size(), 1) << c.name;
        EXPECT_EQ(presenter.alerts.first().message.toStdString(), c.message) << c.name;
        EXPECT_EQ(form.isVisible(), !c.closes) << c.name;

        QFile args(argsFile);
        ASSERT_TRUE(args.open(QIODevice::ReadOnly)) << c.name;
        const QStringList lines = QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'));
        EXPECT_EQ(lines.value(lines.indexOf(QStringLiteral("--subject")) + 1),
                  QStringLiteral("Ordalo 1.0: Feature Request"));
        // Whatever the outcome, the script received the subject, the bundle path after --attach,
        // and the address.
        const QString bundle = lines.value(lines.indexOf(QStringLiteral("--attach")) + 1);
        EXPECT_TRUE(readZip(bundle).contains(QStringLiteral("Request.json"))) << c.name;
        EXPECT_TRUE(lines.contains(QStringLiteral("help@example.org"))) << c.name;
        if (c.closes) {
            // Only a request that was handed over shows the notice about how feature requests are
            // handled.
            EXPECT_TRUE(presenter.alerts.first().informativeText.contains(
                QStringLiteral("feature request are collected and reviewed but not answered individually")));
        }
    }
    // Restores PATH so later tests no longer find the script named xdg-email.
    qputenv("PATH", originalPath);
}

} // namespace

#include "SupportFormTest.moc"
