/*
 * Links the six export pattern settings of the library to their token fields, a read-only token
 * palette and one preview label per pattern. templates() is the single table that pairs each
 * settings key with its field's object name and its default. viewDidLoad binds each field, fills
 * its preview and connects the settings' valueChanged signal to updatePreview. From then on, any
 * stored change refreshes the matching preview, whether it was typed or made by a reset action.
 * The reset actions write a pattern's default through resetTemplate and rely on that same signal
 * to update the label.
 */
#include "window/settings/QVSettingsExportPane.h"

#include "window/settings/QVTokenSettingsReadOnlyField.h"

#include "export/QVSettingsExport.h"

#include "model/QVOrdaloLibrary.h"

#include "window/values/QVValueTransformer.h"

#include "kit/QVCoercion.h"

#include <QLabel>

const QList<QVSettingsExportPane::Template> &QVSettingsExportPane::templates()
{
    // Built once, on the first call. The keys must match the strings the reset actions pass to
    // resetTemplate, or a reset finds no entry and does nothing.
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

QVTokenSettingsReadOnlyField *QVSettingsExportPane::tokenTemplateField() const
{
    // Returns null until the view is loaded, so asking for the palette never loads the view.
    return viewIfLoaded()
               ? viewIfLoaded()->findChild<QVTokenSettingsReadOnlyField *>(QStringLiteral("tokenTemplateField"))
               : nullptr;
}

void QVSettingsExportPane::viewDidLoad()
{
    if (QVTokenSettingsReadOnlyField *palette = tokenTemplateField())
        palette->setObjectValue(QVSettingsExport::defaultToken());
    QVOrdaloSettings *settings = library() ? library()->settings() : nullptr;
    for (const Template &entry : templates()) {
        // A field missing from the view is skipped, but its preview is still filled.
        if (auto *field = view()->findChild<QVTokenSettingsField *>(entry.fieldName)) {
            field->bindLibrarySetting(settings, entry.key);
            field->setEnabled(settings != nullptr);
        }
        // Also called without settings; updatePreview then returns and leaves the label as it is.
        updatePreview(entry.key);
    }
    if (settings)
        connect(settings, &QVLibrarySettings::valueChanged, this, &QVSettingsExportPane::updatePreview);
}

void QVSettingsExportPane::updatePreview(const QString &key)
{
    for (const Template &entry : templates()) {
        if (entry.key != key)
            continue;
        // For example, the key "exportPattern" uses the label "exportPatternFieldPreview".
        auto *preview = view()->findChild<QLabel *>(entry.fieldName + QStringLiteral("Preview"));
        QVOrdaloSettings *settings = library() ? library()->settings() : nullptr;
        if (!preview || !settings)
            return;
        // Looked up by name on each call; if no transformer is registered under that name, the
        // preview is set to empty text.
        QVValueTransformer *transformer =
            QVValueTransformer::valueTransformerForName(QStringLiteral("QVTokenTransformer"));
        const QString text =
            transformer ? qv::toString(transformer->transformedValue(settings->objectForKey(key))) : QString();
        preview->setText(text);
        return;
    }
}

void QVSettingsExportPane::resetTemplate(const QString &key)
{
    QVOrdaloSettings *settings = library() ? library()->settings() : nullptr;
    if (!settings)
        return;
    for (const Template &entry : templates()) {
        if (entry.key != key)
            continue;
        const QByteArray data = entry.defaultData();
        // An empty default is stored as a null value, which clears the key instead of storing
        // empty data.
        settings->setObjectForKey(data.isEmpty() ? QVariant() : QVariant(data), key);
        // Synchronizing writes the change out, and the valueChanged connection made in viewDidLoad
        // refreshes the preview.
        settings->synchronize();
        return;
    }
}

// Each reset action ignores its sender and passes a fixed key from the table.
void QVSettingsExportPane::doResetFileTemplate(QObject *)
{
    resetTemplate(QStringLiteral("exportPattern"));
}

void QVSettingsExportPane::doResetTopLeftCorner(QObject *)
{
    resetTemplate(QStringLiteral("topLeftPattern"));
}

void QVSettingsExportPane::doResetTopRightCorner(QObject *)
{
    resetTemplate(QStringLiteral("topRightPattern"));
}

void QVSettingsExportPane::doResetBottomLeftCorner(QObject *)
{
    resetTemplate(QStringLiteral("bottomLeftPattern"));
}

void QVSettingsExportPane::doResetBottomRightCorner(QObject *)
{
    resetTemplate(QStringLiteral("bottomRightPattern"));
}

void QVSettingsExportPane::doResetReason(QObject *)
{
    resetTemplate(QStringLiteral("reasonPattern"));
}
