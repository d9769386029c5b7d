#pragma once
// The panel of File > Import Files…: files and folders, several at once, filtered to the types the import takes
// (with an "All Files" choice for the rest), starting in the home folder, its button saying "Import". A folder
// chosen goes to the import whole; a double click still opens it.

#include <QFileDialog>
#include <QStringList>

class ImportPanel : public QFileDialog {
    Q_OBJECT
public:
    explicit ImportPanel(QWidget *parent = nullptr);

    // The name filter of the importable types ("Documents (*.pdf *.png …)").
    static QString importableFilter();
    // Opens the panel on the window (window-modal); the completion gets the chosen paths in the panel's order,
    // none when it was cancelled.
    static void runForWindow(QWidget *window, std::function<void(const QStringList &paths)> completion);

public slots:
    void accept() override;
};
