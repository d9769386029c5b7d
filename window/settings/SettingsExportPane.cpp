/*
 * Wires the export settings pane: a palette holding the default tokens, six template fields each
 * bound to one library setting, a preview label for each field, and reset actions. templates()
 * pairs each setting key with its field's object name and a function that yields its default
 * archive. Previews are drawn once when the view loads and again on each key the settings report
 * as changed. Resets only write and synchronize; the previews and bound fields update by following
 * the settings' change signal.
 */
#include "window/settings/SettingsExportPane.h"

#include "window/settings/QVTokenSettingsReadOnlyField.h"

#include "values/templates/QVSettingsExport.h"

#include "model/QVOrdaloLibrary.h"

#include "values/QVValueTransformer.h"
#include "window/settings/QVTokenTransformer.h"

#include "kit/Coercion.h"

#include <QLabel>

// Built once on first use; the six keys are distinct, so each lookup below stops at its first
// match.
const QList<SettingsExportPane::Template> &SettingsExportPane::templates()
{
    static const QList<Template> s_templates{
        {QStringLiteral("exportPattern"), QStringLiteral("exportPatternField"),
         &QVSettingsExport::defaultExportPatternForLibrary},
        {QStringLiteral("topLeftPattern"), QStringLiteral("topLeftPatternField"),
         &QVSettingsExport::defaultTopLeftPatternForLibrary},
        {QStringLiteral("topRightPattern"), QStringLiteral("topRightPatternField"),
         &QVSettingsExport::defaultTopRightPatternForLibrary},
        {QStringLiteral("bottomLeftPattern"), QStringLiteral("bottomLeftPatternField"),
         &QVSettingsExport::defaultBottomLeftPatternForLibrary},
        {QStringLiteral("bottomRightPattern"), QStringLiteral("bottomRightPatternField"),
         &QVSettingsExport::defaultBottomRightPatternForLibrary},
        {QStringLiteral("reasonPattern"), QStringLiteral("reasonPatternField"),
         &QVSettingsExport::defaultReasonPatternForLibrary},
    };
    return s_templates;
}

QVTokenSettingsReadOnlyField *SettingsExportPane::tokenTemplateField() const
{
    // Before the view loads there is no palette to find, so callers must handle nullptr.
    return viewIfLoaded()
               ? viewIfLoaded()->findChild<QVTokenSettingsReadOnlyField *>(QStringLiteral("tokenTemplateField"))
               : nullptr;
}

void SettingsExportPane::viewDidLoad()
{
    if (QVTokenSettingsReadOnlyField *palette = tokenTemplateField())
        palette->setObjectValue(QVSettingsExport::defaultToken());
    // Null when there is no library or it has no settings; the fields are still bound (which
    // unbinds them) and are disabled.
    QVOrdaloSettings *settings = library() ? library()->settings() : nullptr;
    for (const Template &entry : templates()) {
        if (auto *field = view()->findChild<QVTokenSettingsField *>(entry.fieldName)) {
            field->bindLibrarySetting(settings, entry.key);
            field->setEnabled(settings != nullptr);
        }
        // Each preview is drawn here because the change connection below only reports later
        // changes.
        updatePreview(entry.key);
    }
    // valueChanged passes its key straight to updatePreview, which ignores keys that are not in
    // templates().
    if (settings)
        connect(settings, &QVLibrarySettings::valueChanged, this, &SettingsExportPane::updatePreview);
}

void SettingsExportPane::updatePreview(const QString &key)
{
    for (const Template &entry : templates()) {
        if (entry.key != key)
            continue;
        // The label's name is the field's name plus "Preview", for example
        // "exportPatternFieldPreview".
        auto *preview = view()->findChild<QLabel *>(entry.fieldName + QStringLiteral("Preview"));
        QVOrdaloSettings *settings = library() ? library()->settings() : nullptr;
        if (!preview || !settings)
            return;
        // A value that isn't a readable template archive becomes an invalid QVariant before it is
        // converted to text.
        const QString text = qv::toString(
            QVValueTransformer::shared<QVTokenTransformer>().transformedValue(settings->objectForKey(key)));
        preview->setText(text);
        return;
    }
}

void SettingsExportPane::resetTemplate(const QString &key)
{
    QVOrdaloSettings *settings = library() ? library()->settings() : nullptr;
    if (!settings)
        return;
    for (const Template &entry : templates()) {
        if (entry.key != key)
            continue;
        const QByteArray data = entry.defaultData();
        // Empty default data clears the setting instead of storing empty bytes.
        settings->setObjectForKey(data.isEmpty() ? QVariant() : QVariant(data), key);
        settings->synchronize();
        return;
    }
}

// Each reset action ignores its sender and names a key taken from templates().
void SettingsExportPane::doResetFileTemplate(QObject *)
{
    resetTemplate(QStringLiteral("exportPattern"));
}

void SettingsExportPane::doResetTopLeftCorner(QObject *)
{
    resetTemplate(QStringLiteral("topLeftPattern"));
}

void SettingsExportPane::doResetTopRightCorner(QObject *)
{
    resetTemplate(QStringLiteral("topRightPattern"));
}

void SettingsExportPane::doResetBottomLeftCorner(QObject *)
{
    resetTemplate(QStringLiteral("bottomLeftPattern"));
}

void SettingsExportPane::doResetBottomRightCorner(QObject *)
{
    resetTemplate(QStringLiteral("bottomRightPattern"));
}

void SettingsExportPane::doResetReason(QObject *)
{
    resetTemplate(QStringLiteral("reasonPattern"));
}
