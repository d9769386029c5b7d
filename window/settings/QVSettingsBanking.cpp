/*
 * Ties the banking pane's controls to the library settings and checks the IBAN typed into
 * "ibanField". viewDidLoad binds the pane's controls, fills the field from the stored
 * "SepaDebitorIBAN" and connects the end of editing to commitIBAN. commitIBAN passes the typed
 * text through the IBAN transformer's reverse transform, then either stores the result or clears
 * the key, or shows a message in "ibanProblem" and stores nothing.
 */
#include "window/settings/QVSettingsBanking.h"

#include "window/settings/SettingsControls.h"

#include "model/QVOrdaloLibrary.h"

#include "values/QVIBANTransformer.h"
#include "values/QVValueTransformer.h"

#include "kit/Coercion.h"
#include "kit/QVLocalize.h"

#include <QLabel>
#include <QLineEdit>

namespace {
const QString kIBANKey = QStringLiteral("SepaDebitorIBAN");
}

void QVSettingsBanking::viewDidLoad()
{
    QVOrdaloSettings *settings = library() ? library()->settings() : nullptr;
    SettingsControls::bind(view(), settings);
    auto *field = view()->findChild<QLineEdit *>(QStringLiteral("ibanField"));
    if (!field)
        return;
    // Without a library the field stays empty and cannot be edited.
    field->setEnabled(settings != nullptr);
    if (settings)
        field->setText(qv::toString(settings->objectForKey(kIBANKey)));
    connect(field, &QLineEdit::editingFinished, this, &QVSettingsBanking::commitIBAN);
}

void QVSettingsBanking::commitIBAN()
{
    auto *field = view()->findChild<QLineEdit *>(QStringLiteral("ibanField"));
    auto *problem = view()->findChild<QLabel *>(QStringLiteral("ibanProblem"));
    QVOrdaloSettings *settings = library() ? library()->settings() : nullptr;
    if (!field || !settings)
        return;
    const QString typed = field->text().trimmed();
    // An empty entry skips the transformer and clears the stored IBAN; a non-empty entry whose
    // reverse transform gives an empty string counts as invalid.
    const QString iban =
        typed.isEmpty() ? typed
                        : qv::toString(QVValueTransformer::shared<QVIBANTransformer>().reverseTransformedValue(typed));
    if (!typed.isEmpty() && iban.isEmpty()) {
        // The typed text stays in the field to be mended; the stored IBAN is left as it was.
        if (problem)
            problem->setText(qv::localize(QStringLiteral("This is not a valid IBAN.")));
        return;
    }
    if (problem)
        problem->clear();
    // The field shows the transformer's form, the same text that is stored.
    field->setText(iban);
    settings->setObjectForKey(iban.isEmpty() ? QVariant() : QVariant(iban), kIBANKey);
    settings->synchronize();
}
