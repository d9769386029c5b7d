#pragma once
// The debug pane (developer mode): the features by which the receipt parser weighed every amount it found, one
// row per amount and one column per feature, the document's sender-learning tokens, and buttons that analyse the
// document again, with or without forcing OCR.

#include "window/inspector/InfoPane.h"

class QPlainTextEdit;
class QTableWidget;

class QVInfoDebug : public InfoPane {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 100;

    void setRepresentedObject(const QVariant &object) override;

    QTableWidget *tableView() const;
    // The document's classifier token string; empty without a document.
    QString tokens() const;
    QFont defaultFont() const;

    Q_INVOKABLE void doRescan(QObject *sender = nullptr);
    Q_INVOKABLE void doForceOCR(QObject *sender = nullptr);

protected:
    void viewDidLoad() override;

private:
    void rebuildTable();
};
