#pragma once
// The export templates pane (class name "QVSettingsExport"): the templates of exported file names, the four
// corner stamps of formatted PDFs and the reason of transfers, each a field bound to its library setting with a
// preview of sample values and a reset to its default; beside them the palette of tokens to drag in.

#include "gui/widgets/QVViewController.h"

#include <QWidget>

#include <QByteArray>
#include <QList>

class QVTokenSettingsReadOnlyField;

class SettingsExportPane : public QVViewController {
    Q_OBJECT
public:
    struct Template {
        QString key;       // the library setting
        QString fieldName; // the field's objectName; its preview is "<fieldName>Preview"
        QByteArray (*defaultData)();
    };
    static const QList<Template> &templates();

    QString layoutName() const override { return QStringLiteral("QVSettingsExport"); }
    QVTokenSettingsReadOnlyField *tokenTemplateField() const;

    Q_INVOKABLE void doResetFileTemplate(QObject *sender = nullptr);
    Q_INVOKABLE void doResetTopLeftCorner(QObject *sender = nullptr);
    Q_INVOKABLE void doResetTopRightCorner(QObject *sender = nullptr);
    Q_INVOKABLE void doResetBottomLeftCorner(QObject *sender = nullptr);
    Q_INVOKABLE void doResetBottomRightCorner(QObject *sender = nullptr);
    Q_INVOKABLE void doResetReason(QObject *sender = nullptr);

    // Stores the key's default template and writes the settings file; only that key changes. A default that
    // cannot be archived removes the key.
    void resetTemplate(const QString &key);

protected:
    void viewDidLoad() override;

private:
    void updatePreview(const QString &key);
};
