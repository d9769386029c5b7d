/*
 * A dialog that gathers a support request and then either saves it as a ZIP bundle or hands it to
 * a mail program. The fields feed request(), which both output paths serialise with writeBundle.
 * m_attachments is the one attachment list, and refreshAttachments rebuilds the list widget from
 * it after every change, so widget rows and list entries share indices. Selected documents come
 * from an object found by the action name "currentDocumentPaths" and called by that name. While a
 * hand-off to the mail program is pending, m_sending keeps Send, Save and Remove disabled.
 */
#include "app/SupportForm.h"

#include "ui_SupportForm.h"

#include "gui/widgets/QVActionRouter.h"
#include "kit/Log.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"
#include "model/LibraryPresenter.h"
#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/share/QVSharingService.h"

#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QRegularExpression>

namespace {

const QString kDocumentsAction = QStringLiteral("currentDocumentPaths");

bool looksLikeMailAddress(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(text.trimmed()).hasMatch();
}

// Wraps the presenter's alert with a single OK button, shown as a warning unless another style is
// given.
void tell(const QString &message, const QString &informative, QWidget *window,
          LibraryPresenter::Style style = LibraryPresenter::Style::Warning)
{
    LibraryPresenter::Alert alert;
    alert.style = style;
    alert.message = message;
    alert.informativeText = informative;
    alert.buttons = {qv::localize(QStringLiteral("OK"))};
    alert.window = window;
    LibraryPresenter::ask(alert);
}

} // namespace

SupportForm::SupportForm(QObject *documentSource, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::SupportForm>()), m_documentSource(documentSource)
{
    m_ui->setupUi(this);
    // The palette's quiet colour, which reads on a dark desktop as on a light one.
    m_ui->noteLabel->setForegroundRole(QPalette::PlaceholderText);
    // The order matters: request() maps index 1 to a feature request and any other index to a
    // problem.
    m_ui->subjectBox->addItem(SupportRequest::subjectTitle(SupportRequest::Subject::Problem));
    m_ui->subjectBox->addItem(SupportRequest::subjectTitle(SupportRequest::Subject::FeatureRequest));

    m_attachMenu = new QMenu(this);
    m_attachMenu->addAction(qv::localize(QStringLiteral("Attach Preferences")), this, &SupportForm::attachPreferences);
    // Offered only when a document source was found as the form was built.
    if (m_documentSource)
        m_attachMenu->addAction(qv::localize(QStringLiteral("Attach Selected Documents")), this,
                                &SupportForm::attachDocuments);
    m_attachMenu->addAction(qv::localize(QStringLiteral("Attach Log Files")), this, &SupportForm::attachConsoleLog);
    m_ui->attachButton->setMenu(m_attachMenu);

    // Without a support address, Send is hidden, Save becomes the default button, and the note
    // explains that case.
    const bool canSend = !SupportRequest::supportAddress().isEmpty();
    m_ui->sendButton->setVisible(canSend);
    m_ui->saveButton->setDefault(!canSend);
    m_ui->noteLabel->setText(
        canSend ? qv::localize(QStringLiteral("Send opens your mail program with the request and its attachments in "
                                              "one ZIP file; you send it from there."))
                : qv::localize(QStringLiteral("No support address is set: save the request with its attachments as "
                                              "one ZIP file and send it to the support yourself.")));

    connect(m_ui->nameField, &QLineEdit::textChanged, this, &SupportForm::updateButtons);
    connect(m_ui->mailField, &QLineEdit::textChanged, this, &SupportForm::updateButtons);
    connect(m_ui->textField, &QPlainTextEdit::textChanged, this, &SupportForm::updateButtons);
    connect(m_ui->attachmentList, &QListWidget::itemSelectionChanged, this, &SupportForm::updateButtons);
    connect(m_ui->removeButton, &QPushButton::clicked, this, [this] {
        const int row = m_ui->attachmentList->currentRow();
        // Rows mirror m_attachments one to one, so the current row indexes it directly; -1, with
        // nothing selected, is ignored.
        if (row >= 0 && row < m_attachments.size()) {
            m_attachments.removeAt(row);
            refreshAttachments();
        }
    });
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->saveButton, &QPushButton::clicked, this, &SupportForm::chooseSavePath);
    connect(m_ui->sendButton, &QPushButton::clicked, this, &SupportForm::send);
    // Sets the starting state: with the text and the address empty, Send and Save begin disabled.
    updateButtons();
}

SupportForm::~SupportForm() = default;

SupportForm *SupportForm::showForWindow(QWidget *window)
{
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldTrackEvent, QStringLiteral("open_support"));
    // Without a parent window there is no document source, so the documents entry is left out of
    // the menu.
    QObject *source = window ? QVActionRouter::targetForAction(kDocumentsAction, window) : nullptr;
    auto *form = new SupportForm(source, window);
    // The form deletes itself once closed, so the returned pointer is only good while it is open.
    form->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once; the form is modal to its window when there is one, and to the whole
    // application otherwise.
    form->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    form->open();
    return form;
}

SupportRequest SupportForm::request() const
{
    SupportRequest request;
    // Fields are trimmed, so text of only spaces counts as empty.
    request.subject = m_ui->subjectBox->currentIndex() == 1 ? SupportRequest::Subject::FeatureRequest
                                                            : SupportRequest::Subject::Problem;
    request.name = m_ui->nameField->text().trimmed();
    request.mail = m_ui->mailField->text().trimmed();
    request.text = m_ui->textField->toPlainText().trimmed();
    request.attachments = m_attachments;
    return request;
}

void SupportForm::attachPreferences()
{
    m_attachments.append(SupportRequest::preferencesAttachment());
    refreshAttachments();
}

void SupportForm::attachConsoleLog()
{
    m_attachments.append(SupportRequest::logAttachment());
    refreshAttachments();
}

void SupportForm::attachDocuments()
{
    // The document list may have gone meanwhile: then nothing is attached.
    if (!m_documentSource)
        return;
    QStringList paths;
    // Called by name for its returned path list; if the call fails, nothing is attached.
    if (!QMetaObject::invokeMethod(m_documentSource, kDocumentsAction.toLatin1().constData(),
                                   Q_RETURN_ARG(QStringList, paths)))
        return;
    // Names stay unique across the documents attached before and now.
    QStringList documents;
    // Paths already attached come first, then new paths that are not yet present.
    for (const SupportRequest::Attachment &attachment : m_attachments)
        if (!attachment.path.isEmpty())
            documents.append(attachment.path);
    for (const QString &path : paths)
        if (!documents.contains(path))
            documents.append(path);
    // Every entry with a path is replaced through one documentAttachments call over the merged
    // list; entries with an empty path stay.
    m_attachments.removeIf([](const SupportRequest::Attachment &attachment) { return !attachment.path.isEmpty(); });
    m_attachments.append(SupportRequest::documentAttachments(documents));
    refreshAttachments();
}

void SupportForm::refreshAttachments()
{
    // One of each: a second "Attach Log Files" takes the newer log.
    SupportRequest unique;
    unique.attach(m_attachments);
    m_attachments = unique.attachments;
    // Rebuilding the widget also clears its selection, so updateButtons turns Remove off again.
    m_ui->attachmentList->clear();
    for (const SupportRequest::Attachment &attachment : m_attachments)
        m_ui->attachmentList->addItem(attachment.name);
    updateButtons();
}

void SupportForm::updateButtons()
{
    // The name is optional; only the text and a plausible mail address are required.
    const bool complete =
        !m_ui->textField->toPlainText().trimmed().isEmpty() && looksLikeMailAddress(m_ui->mailField->text());
    m_ui->sendButton->setEnabled(complete && !m_sending);
    m_ui->saveButton->setEnabled(complete && !m_sending);
    m_ui->removeButton->setEnabled(m_ui->attachmentList->currentRow() >= 0 && !m_sending);
}

void SupportForm::chooseSavePath()
{
    const QString path = QFileDialog::getSaveFileName(
        this, qv::localize(QStringLiteral("Save Support Request")),
        QDir(qv::qvDocumentFolder())
            .filePath(qv::localize(QStringLiteral("%1 support request.zip")).arg(QStringLiteral(ORDALO_PRODUCT_NAME))),
        qv::localize(QStringLiteral("ZIP archives (*.zip)")), nullptr, QFileDialog::DontUseNativeDialog);
    // An empty path means the save dialog was cancelled; the form stays open.
    if (!path.isEmpty())
        saveTo(path);
}

bool SupportForm::saveTo(const QString &path)
{
    QVError error;
    // On failure the alert shows the error's description and the form stays open for another try.
    if (!request().writeBundle(path, &error)) {
        tell(qv::localize(QStringLiteral("The support request could not be saved.")), error.localizedDescription(),
             this);
        return false;
    }
    QVLogInfo(QStringLiteral("Support request saved to %1").arg(path));
    // Recorded only after the bundle has been written.
    m_bundlePath = path;
    tell(qv::localize(QStringLiteral("The support request is saved.")),
         qv::localize(QStringLiteral("Send %1 to the support yourself; nothing has been sent.")).arg(path), this,
         LibraryPresenter::Style::Informational);
    accept();
    return true;
}

void SupportForm::send()
{
    const QString address = SupportRequest::supportAddress();
    // Guards against a second click while a hand-off is pending, and against a call with no
    // support address.
    if (address.isEmpty() || m_sending)
        return;
    const SupportRequest request = this->request();
    // The bundle goes to a path SupportRequest picks, not the user; the mail body is built with
    // that path.
    const QString path = SupportRequest::outgoingBundlePath();
    QVError error;
    if (!request.writeBundle(path, &error)) {
        tell(qv::localize(QStringLiteral("The support request could not be prepared.")), error.localizedDescription(),
             this);
        return;
    }
    // An empty service list means no mail program; the user gets an alert and listeners get
    // sendFinished with a reason.
    QList<QVSharingService> services = QVSharingService::sharingServicesForItems(QStringList{path});
    if (services.isEmpty()) {
        tell(qv::localize(QStringLiteral("The mail program could not be opened.")),
             qv::localize(QStringLiteral("No mail program is set up (xdg-email is missing). Save the request instead "
                                         "and send it yourself.")),
             this);
        emit sendFinished(QStringLiteral("no mail program"));
        return;
    }
    // The first service offered is used.
    QVSharingService mail = services.first();
    mail.recipients = {address};
    mail.subject = request.mailSubject();
    mail.body = request.mailBody(path);
    // Set before the hand-off starts, so the buttons stay off until the callback clears the flag.
    m_sending = true;
    updateButtons();
    const bool featureRequest = request.subject == SupportRequest::Subject::FeatureRequest;
    QVLogInfo(QStringLiteral("Handing the support request to the mail program"));
    // The request is a local, so the callback captures only the path and whether it was a feature
    // request.
    mail.performWithItems({QUrl::fromLocalFile(path)}, this, [this, path, featureRequest](const QString &problem) {
        m_sending = false;
        updateButtons();
        // On failure the form stays open with its contents, so the user can still save instead.
        if (!problem.isEmpty()) {
            QVLogWarn(QStringLiteral("Support request not handed over: %1").arg(problem));
            tell(qv::localize(QStringLiteral("The mail program could not be opened.")),
                 problem + u' ' + qv::localize(QStringLiteral("Save the request instead and send it yourself.")), this);
            emit sendFinished(problem);
            return;
        }
        m_bundlePath = path;
        QString informative =
            qv::localize(QStringLiteral("Check it and send it from there. The attachments are in %1.")).arg(path);
        if (featureRequest)
            informative += QStringLiteral("\n\n") +
                           qv::localize(QStringLiteral("Please note that feature request are collected and reviewed "
                                                       "but not answered individually."));
        tell(qv::localize(QStringLiteral("Your request is ready in your mail program.")), informative, this,
             LibraryPresenter::Style::Informational);
        // sendFinished carries an empty string on success and the problem text otherwise.
        emit sendFinished({});
        // Closes the form only after the success alert has been shown.
        accept();
    });
}
