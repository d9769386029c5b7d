#pragma once
// The support form: subject type (problem or feature request), name, mail address, text and attachments chosen
// from its menu ("Attach Preferences", "Attach Selected Documents" while a document list answers
// `currentDocumentPaths`, "Attach Log Files"). With a support address set, Send hands the bundle to the mail
// program and the user sends it from there; Save writes the bundle where the user chooses.

#include "app/SupportRequest.h"

#include <QDialog>
#include <QPointer>
#include <memory>

namespace Ui {
class SupportForm;
}
class QMenu;

class SupportForm : public QDialog {
    Q_OBJECT
public:
    // `documentSource`: the object whose invokable `QStringList currentDocumentPaths()` names the selected
    // documents (kept weakly); none: documents cannot be attached.
    explicit SupportForm(QObject *documentSource = nullptr, QWidget *parent = nullptr);
    ~SupportForm() override;

    // Opens a form for the window's document list (found along the window's responder chain).
    static SupportForm *showForWindow(QWidget *window);

    SupportRequest request() const;
    QMenu *attachMenu() const { return m_attachMenu; }

    // The two ends of the form (the buttons ask for the file first); true when it closed.
    bool saveTo(const QString &path);
    void send();

    // Set after the request left the form ("" while none did): the bundle saved or handed to the mail program.
    QString bundlePath() const { return m_bundlePath; }

signals:
    // Send ended: the mail program took the request (problem "") or not.
    void sendFinished(const QString &problem);

private:
    void attachPreferences();
    void attachConsoleLog();
    void attachDocuments();
    void refreshAttachments();
    void updateButtons();
    void chooseSavePath();

    std::unique_ptr<Ui::SupportForm> m_ui;
    QPointer<QObject> m_documentSource;
    QMenu *m_attachMenu = nullptr;
    QList<SupportRequest::Attachment> m_attachments;
    QString m_bundlePath;
    bool m_sending = false;
};
