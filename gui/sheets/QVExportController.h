#pragma once
// The export sheet: the switches that choose the outputs (user defaults), the choice between a folder and a zip
// archive, the PDF options, the library's signed-amounts switch and the column editor of the CSV file and the
// spreadsheet. The column set is stored in the library ("ExportColumns") at every change and when the sheet
// ends, with Start (code 1) or Cancel (code 0). Installed as the export service's prompt, it then asks for the
// destination. Main thread.

#include "export/service/QVExport.h"

#include "gui/widgets/QVWindow.h"
#include "gui/widgets/QVWindowController.h"

#include <functional>
#include <memory>

class QVColumnsConfigViewController;
class QWidget;

class QVExportController : public QVWindowController {
    Q_OBJECT
    Q_PROPERTY(bool canExport READ canExport NOTIFY canExportChanged)
public:
    explicit QVExportController(QObject *parent = nullptr);
    ~QVExportController() override;

    QVColumnsConfigViewController *colConfigController() const { return m_colConfigController.get(); }
    // Attaches to the library (or detaches with null); the column editor is filled when the window loads.
    void attach(QVOrdaloLibrary *library);

    // At least one output besides the originals is switched on.
    bool canExport() const;

    // Writes the column set into the library settings and has them written out.
    void update();

    Q_INVOKABLE void doStartExport(QObject *sender = nullptr);
    Q_INVOKABLE void doCancel(QObject *sender = nullptr);
    Q_INVOKABLE void doOpenSettings(QObject *sender = nullptr);
    Q_INVOKABLE void doHelp(QObject *sender = nullptr);

    // Shows the sheet on the parent window (application-modal without one) and waits: the return code.
    int runSheet(QWidget *parent);
    // What the sheet says it will write: how many documents, and whether they are the selection, the list or the
    // whole library.
    void setDocuments(qsizetype count, LibraryOutputService::Scope scope);
    static QString scopeText(qsizetype count, LibraryOutputService::Scope scope);

    // The destination: a folder to make, or with `zip` an archive's path; empty when cancelled. The dialog starts
    // in the folder of the last export, else the user's documents folder. Tests replace it.
    using DestinationChooser = std::function<QString(bool zip, QWidget *parent)>;
    static void setDestinationChooser(DestinationChooser chooser);
    // Makes this sheet the export service's prompt: one controller per library, made on first use.
    static void installPrompt();

signals:
    void canExportChanged();
    void sheetEnded(int returnCode);

protected:
    void windowDidLoad() override;

private:
    void endSheetWithReturnCode(int code);
    void fillColumns();

    std::unique_ptr<QVColumnsConfigViewController> m_colConfigController;
    bool m_ended = false;
    int m_returnCode = 0;
};
