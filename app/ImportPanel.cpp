#include "app/ImportPanel.h"

#include "app/QVGlobal.h"

#include "platform/types/QVTypeIdentifier.h"

#include "kit/QVLocalize.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>

ImportPanel::ImportPanel(QWidget *parent) : QFileDialog(parent), m_importLabel(qv::localize(QStringLiteral("Import")))
{
    // The desktop's own dialog cannot choose files and folders together.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    setWindowTitle(qv::localize(QStringLiteral("Import Files")));
    setLabelText(QFileDialog::Accept, m_importLabel);
    setDirectory(QDir::homePath());
    setNameFilters({importableFilter(), qv::localize(QStringLiteral("All Files (*)"))});
    // The dialog names its button "Open" while a folder is chosen; here the button imports the folder whole, and
    // says so. Set back as it is drawn, whichever of the dialog's changes renamed it.
    if (QAbstractButton *button = importButton())
        button->installEventFilter(this);
}

QAbstractButton *ImportPanel::importButton() const
{
    auto *box = findChild<QDialogButtonBox *>();
    return box ? box->button(QDialogButtonBox::Open) : nullptr;
}

bool ImportPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && watched == importButton()) {
        if (auto *button = importButton(); button->text() != m_importLabel)
            button->setText(m_importLabel);
    }
    return QFileDialog::eventFilter(watched, event);
}

QString ImportPanel::importableFilter()
{
    QStringList types = QVGlobal::supportedUTFileTypes();
    // An image is any of these; the general type names no extension of its own.
    types << QVTypeIdentifier::JPEG << QVTypeIdentifier::PNG << QVTypeIdentifier::TIFF << QVTypeIdentifier::GIF
          << QVTypeIdentifier::BMP << QVTypeIdentifier::HEIC << QVTypeIdentifier::WebP << QVTypeIdentifier::JPEG2000
          << QVTypeIdentifier::EmailMessage;
    QStringList patterns;
    for (const QString &type : std::as_const(types))
        for (const QString &extension : QVTypeIdentifier::filenameExtensions(type)) {
            const QString pattern = QStringLiteral("*.") + extension.toLower();
            if (!patterns.contains(pattern))
                patterns.append(pattern);
        }
    return QStringLiteral("%1 (%2)").arg(qv::localize(QStringLiteral("Documents")), patterns.join(u' '));
}

void ImportPanel::accept()
{
    // The Import button imports a folder chosen whole; Return in the name field or the list opens it, as in any
    // file dialog (a typed path is gone to).
    QAbstractButton *button = importButton();
    if (!button || QApplication::focusWidget() != button) {
        QFileDialog::accept();
        return;
    }
    const QStringList chosen = selectedFiles();
    const bool allThere = !chosen.isEmpty() && std::all_of(chosen.cbegin(), chosen.cend(),
                                                           [](const QString &path) { return QFileInfo::exists(path); });
    const bool anyFolder =
        std::any_of(chosen.cbegin(), chosen.cend(), [](const QString &path) { return QFileInfo(path).isDir(); });
    if (allThere && anyFolder) {
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
}

void ImportPanel::runForWindow(QWidget *window, std::function<void(const QStringList &paths)> completion)
{
    auto *panel = new ImportPanel(window);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    QPointer<ImportPanel> guard(panel);
    connect(panel, &QDialog::finished, panel, [guard, completion = std::move(completion)](int result) {
        if (guard && result == QDialog::Accepted)
            completion(guard->selectedFiles());
    });
    panel->open();
}
