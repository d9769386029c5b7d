/*
 * Runs the export sheet and, through installPrompt, the whole export prompt. When the sheet window
 * loads, a column editor is embedded into it and the switches are bound to user defaults and
 * library settings. Every column change, Start and Cancel write the column set to the library
 * settings under "ExportColumns". runSheet shows the sheet as a modal sheet of a parent QVWindow
 * or in its own event loop, and it ends with 1 for Start and 0 for Cancel. The prompt then asks a
 * replaceable destination chooser for the target path and returns it together with the export
 * options.
 */
#include "gui/sheets/QVExportController.h"

#include "gui/sheets/QVColumnsConfigViewController.h"
#include "gui/sheets/SheetSwitches.h"

#include "export/service/ExportColumnCatalogue.h"
#include "export/service/ExportSettings.h"

#include "gui/widgets/QVActionRouter.h"
#include "gui/widgets/QVWindow.h"

#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"
#include "model/QVOrdaloSettings.h"

#include "platform/defaults/QVUserDefaults.h"

#include "kit/Log.h"
#include "kit/QVLocalize.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QUrl>

namespace {
// The user default holding the folder the last export went into.
const QString kLastFolderKey = QStringLiteral("ExportLastFolder");

// Where the destination dialog starts: the last export's folder while it is there, else the documents folder.
QString startFolder()
{
    const QString last = QVUserDefaults::standardUserDefaults().stringForKey(kLastFolderKey);
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A documents location that is not a folder falls back to the home folder.
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QVExportController::DestinationChooser &chooser()
{
    // This static is the one chooser for the process, and setDestinationChooser replaces it. The
    // default runs a save dialog whose typed name becomes the new folder or archive.
    static QVExportController::DestinationChooser s_chooser = [](bool zip, QWidget *parent) {
        // The name typed is the new folder (or archive) that holds the export's files.
        QFileDialog dialog(parent, zip ? qv::localize(QStringLiteral("Export as ZIP Archive"))
                                       : qv::localize(QStringLiteral("Export into a New Folder")));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Overwrite confirmation stays on, so choosing an existing name asks first.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
        dialog.setDirectory(startFolder());
        dialog.setLabelText(QFileDialog::Accept, qv::localize(QStringLiteral("Export")));
        if (zip) {
            dialog.setLabelText(QFileDialog::FileName, qv::localize(QStringLiteral("Archive name:")));
            dialog.setNameFilter(qv::localize(QStringLiteral("ZIP archives (*.zip)")));
            dialog.setDefaultSuffix(QStringLiteral("zip"));
            dialog.selectFile(QStringLiteral("Ordalo.zip"));
        } else {
            dialog.setLabelText(QFileDialog::FileName, qv::localize(QStringLiteral("Folder name:")));
            dialog.selectFile(QStringLiteral("Ordalo"));
        }
        // A cancelled dialog, or one with nothing selected, yields an empty string, which the
        // prompt treats as no export.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        const QString target = dialog.selectedFiles().first();
        // The parent folder of the chosen path is stored, not the new folder or archive itself, so
        // the next dialog opens beside it.
        QVUserDefaults::standardUserDefaults().setObjectForKey(QFileInfo(target).absolutePath(), kLastFolderKey);
        return target;
    };
    return s_chooser;
}
} // namespace

QVExportController::QVExportController(QObject *parent) : QVWindowController(parent) {}

QVExportController::~QVExportController()
{
    // The editor goes first: its view lives inside the sheet's window.
    m_colConfigController.reset();
}

void QVExportController::attach(QVOrdaloLibrary *library)
{
    setLibrary(library);
    // Before the window loads there is nothing to bind; windowDidLoad does the binding and the
    // filling with whatever library is set by then.
    if (windowIfLoaded()) {
        SheetSwitches::bindLibrarySettings(windowIfLoaded(), library ? library->settings() : nullptr);
        fillColumns();
    }
}

bool QVExportController::canExport() const
{
    return ExportOptions::fromUserDefaults().canExport();
}

void QVExportController::windowDidLoad()
{
    QVWindow *sheet = windowIfLoaded();
    m_colConfigController = std::make_unique<QVColumnsConfigViewController>();
    m_colConfigController->configure();
    m_colConfigController->embed(sheet->findChild<QWidget *>(QStringLiteral("colConfigContainer")),
                                 sheet->findChild<QWidget *>(QStringLiteral("signSwitch")));
    // Each edit in the editor is saved to the library settings at once.
    connect(m_colConfigController.get(), &QVColumnsConfigViewController::didChangeColConfig, this,
            [this] { update(); });
    // Every change of a user-default switch emits canExportChanged, which re-evaluates Start
    // below.
    SheetSwitches::bindUserDefaults(sheet, [this](const QString &) { emit canExportChanged(); });
    SheetSwitches::bindLibrarySettings(sheet, library() ? library()->settings() : nullptr);
    // Start follows canExport.
    if (auto *start = sheet->findChild<QAbstractButton *>(QStringLiteral("startButton"))) {
        start->setEnabled(canExport());
        connect(this, &QVExportController::canExportChanged, start, [this, start] { start->setEnabled(canExport()); });
    }
    fillColumns();
}

void QVExportController::fillColumns()
{
    if (!m_colConfigController)
        return;
    QVOrdaloSettings *settings = library() ? library()->settings() : nullptr;
    // Without a library, the stored set is null and the catalogue is built from default settings'
    // tax rates and currency.
    const ExportSettings values = settings ? ExportSettings::fromLibrarySettings(*settings) : ExportSettings();
    m_colConfigController->setColumns(settings ? settings->objectForKey(QStringLiteral("ExportColumns")) : QVariant(),
                                      ExportColumnCatalogue::catalogue(values.taxRates, values.currency));
}

void QVExportController::update()
{
    QVOrdaloSettings *settings = library() ? library()->settings() : nullptr;
    // Nothing is saved without a library or before the editor exists.
    if (!settings || !m_colConfigController)
        return;
    settings->setObjectForKey(m_colConfigController->columns(), QStringLiteral("ExportColumns"));
    settings->synchronize();
}

void QVExportController::doStartExport(QObject *)
{
    // Start does nothing while canExport is false, and the sheet stays open.
    if (!canExport())
        return;
    update();
    endSheetWithReturnCode(1);
}

void QVExportController::doCancel(QObject *)
{
    // Cancel keeps the column changes too: they are saved before the sheet ends with 0.
    update();
    endSheetWithReturnCode(0);
}

void QVExportController::doOpenSettings(QObject *)
{
    // Stores the export settings page name under "LastSetting" before the library is asked to show
    // its settings.
    QVUserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("QVSettingsExport"),
                                                           QStringLiteral("LastSetting"));
    if (library())
        library()->doShowSettings();
}

void QVExportController::doHelp(QObject *)
{
    QDesktopServices::openUrl(QUrl(qv::localize(QStringLiteral("https://www.morvask.com/ordalo/help/export.html"))));
}

void QVExportController::endSheetWithReturnCode(int code)
{
    QVWindow *sheet = windowIfLoaded();
    if (!sheet)
        return;
    // A sheet with a parent is ended by that parent. A free-standing sheet records the code, sets
    // m_ended to stop runSheet's loop and hides itself.
    if (QVWindow *parent = sheet->sheetParent()) {
        parent->endSheet(sheet, code);
    } else {
        m_returnCode = code;
        m_ended = true;
        sheet->hide();
    }
    // Emitted on both paths.
    emit sheetEnded(code);
}

int QVExportController::runSheet(QWidget *parent)
{
    QVWindow *sheet = window();
    if (auto *parentWindow = qobject_cast<QVWindow *>(parent))
        return parentWindow->runModalSheet(sheet);
    // Both fields are reset on each run because installPrompt reuses the controller and its window
    // for later prompts.
    m_ended = false;
    m_returnCode = 0;
    sheet->setWindowModality(Qt::ApplicationModal);
    sheet->show();
    QEventLoop loop;
    // Closing the window is a cancel.
    while (!m_ended && sheet->isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    // Reached when the window was hidden without an end. doCancel saves the columns and, through
    // endSheetWithReturnCode, records 0.
    if (!m_ended)
        doCancel();
    return m_returnCode;
}

QString QVExportController::scopeText(qsizetype count, LibraryOutputService::Scope scope)
{
    using Scope = LibraryOutputService::Scope;
    // Library, and any scope value not listed, falls through to the library wording.
    switch (scope) {
    case Scope::Selection:
        return qv::localizeCount(QStringLiteral("The selected document will be exported."),
                                 QStringLiteral("The %n selected documents will be exported."), count);
    case Scope::Row:
        return qv::localizeCount(QStringLiteral("The chosen document will be exported."),
                                 QStringLiteral("The %n chosen documents will be exported."), count);
    case Scope::List:
        return qv::localizeCount(QStringLiteral("The one document of the list will be exported."),
                                 QStringLiteral("All %n documents of the list will be exported."), count);
    case Scope::Library:
        break;
    }
    return qv::localizeCount(QStringLiteral("The one document of the library will be exported."),
                             QStringLiteral("All %n documents of the library will be exported."), count);
}

void QVExportController::setDocuments(qsizetype count, LibraryOutputService::Scope scope)
{
    // The text is HTML-escaped before it is wrapped in bold, so a translated string cannot add
    // markup; without the label nothing is set.
    if (auto *label = window()->findChild<QLabel *>(QStringLiteral("scopeLabel")))
        label->setText(QStringLiteral("<b>%1</b>").arg(scopeText(count, scope).toHtmlEscaped()));
}

void QVExportController::setDestinationChooser(DestinationChooser newChooser)
{
    // Takes effect for every later prompt, since the chooser is a single function-level static.
    chooser() = std::move(newChooser);
}

void QVExportController::installPrompt()
{
    QVExport::setPrompt([](const QList<DocumentEntity *> &documents,
                           LibraryOutputService::Scope scope) -> std::optional<QVExport::Destination> {
        QVOrdaloLibrary *library = QVLibraryController::sharedController()->currentLibrary();
        if (!library)
            return std::nullopt;
        // There is one controller per library, found as a direct child by type. It is created and
        // attached on the first export, reused after that, and destroyed with the library as its
        // parent.
        auto *controller = library->findChild<QVExportController *>(QString(), Qt::FindDirectChildrenOnly);
        if (!controller) {
            controller = new QVExportController(library);
            controller->configure();
            controller->attach(library);
        }
        QWidget *parent = QVActionRouter::windowOfItem(nullptr);
        controller->setDocuments(documents.size(), scope);
        // Anything but Start (1) ends the prompt with no destination.
        if (controller->runSheet(parent) != 1)
            return std::nullopt;
        // The options are read after the sheet closes, so switches changed in it apply.
        const ExportOptions options = ExportOptions::fromUserDefaults();
        const QString target = chooser()(options.zip, parent);
        if (target.isEmpty())
            return std::nullopt;
        return QVExport::Destination{options, target};
    });
}
