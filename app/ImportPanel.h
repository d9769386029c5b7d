#pragma once
// The panel of File > Import Files…: files and folders, several at once, filtered to the types the import takes
// (with an "All Files" choice for the rest), starting in the home folder, its button saying "Import" whatever is
// chosen. A folder chosen goes to the import whole by that button; Return and a double click open it.

#include <QFileDialog>
#include <QStringList>

class QAbstractButton;

class ImportPanel : public QFileDialog {
    Q_OBJECT
public:
    explicit ImportPanel(QWidget *parent = nullptr);

    // The name filter of the importable types ("Documents (*.pdf *.png …)").
    static QString importableFilter();
    // Opens the panel on the window (window-modal); the completion gets the chosen paths in the panel's order,
    // none when it was cancelled.
    static void runForWindow(QWidget *window, std::function<void(const QStringList &paths)> completion);

    // The button that imports what is chosen.
    QAbstractButton *importButton() const;

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const QString m_importLabel;
};
